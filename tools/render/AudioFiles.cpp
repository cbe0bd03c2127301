// Reading the inputs and writing the rendered output files (see AudioFiles.h).
#include "AudioFiles.h"

#include "RenderErrors.h"
#include "SndfileCodecs.h"
#include "UnitConversion.h"
#include "WriterStreams.h"

#include <climits>
#include <cmath>
#include <optional>

namespace KestroRender
{

namespace
{
[[noreturn]] void Fail (const juce::String& message)
{
    throw RenderError (message.toStdString());
}

constexpr const char* supportedInputs =
    "16, 24 or 32-bit integer, 32 or 64-bit float, mu-law or A-law WAV or AIFF; 16 or 24-bit FLAC; Ogg Vorbis; "
    "Opus; MP3";

std::unique_ptr<juce::AudioFormat> MakeFormat (FileFormat format)
{
    if (format == FileFormat::Aiff)
        return std::make_unique<juce::AiffAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

// Passes a file's bytes to a format reader and notes where the reader last moved to: before it
// reads samples, a reader goes to the first byte of the sample data it wants.
class PositionNotingStream : public juce::InputStream
{
public:
    explicit PositionNotingStream (std::unique_ptr<juce::InputStream> source) : inner (std::move (source)) {}

    juce::int64 getTotalLength() override { return inner->getTotalLength(); }
    bool isExhausted() override { return inner->isExhausted(); }
    int read (void* destination, int size) override { return inner->read (destination, size); }
    juce::int64 getPosition() override { return inner->getPosition(); }

    bool setPosition (juce::int64 newPosition) override
    {
        lastMove = newPosition;
        return inner->setPosition (newPosition);
    }

    juce::int64 lastMove = -1;

private:
    std::unique_ptr<juce::InputStream> inner;
};

struct OpenedReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    PositionNotingStream* stream = nullptr; // owned by the reader
    FileFormat format = FileFormat::Wav;
};

// Tries both formats on the file's bytes, whatever its name says.
OpenedReader OpenReader (const juce::File& file)
{
    for (const auto candidate : { FileFormat::Wav, FileFormat::Aiff })
    {
        auto fileStream = std::make_unique<juce::FileInputStream> (file);
        if (! fileStream->openedOk())
            return {};

        auto stream = std::make_unique<PositionNotingStream> (std::move (fileStream));
        if (auto reader = std::unique_ptr<juce::AudioFormatReader> (
                MakeFormat (candidate)->createReaderFor (stream.get(), false)))
            return { std::move (reader), stream.release(), candidate }; // the reader owns the stream now
    }
    return {};
}

// The depths JUCE's readers turn into floats: 16, 24 and 32-bit integers, 32-bit floats.
bool ReadsDepth (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    return reader.usesFloatingPointData ? bits == 32 : (bits == 16 || bits == 24 || bits == 32);
}

// The frames the file holds, at most as many as its header declares.
juce::int64 PresentLength (juce::AudioFormatReader& reader, PositionNotingStream& stream)
{
    const auto declared = reader.lengthInSamples;
    if (declared <= 0)
        return 0;

    // Reading the first frame shows where the sample data start.
    juce::AudioBuffer<float> frame ((int) reader.numChannels, 1);
    stream.lastMove = -1;
    reader.read (&frame, 0, 1, 0, true, true);
    const auto dataStart = stream.lastMove;
    if (dataStart < 0)
        return declared;

    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    const auto present = std::max ((juce::int64) 0, (stream.getTotalLength() - dataStart) / bytesPerFrame);
    return std::min (declared, present);
}

//==============================================================================
// A sample as JUCE's writers hand it to an integer format: rounded to 32 bits, clipping at full scale.
int FullScaleInteger (float sample) noexcept
{
    const double value = sample;
    return value <= -1.0 ? INT_MIN : value >= 1.0 ? INT_MAX
                                                  : juce::roundToInt (INT_MAX * value);
}

// A sample as an integer file of the given depth holds it, read back: the top bits of the 32.
float StoredValue (float sample, int bitsPerSample) noexcept
{
    const int full = FullScaleInteger (sample);
    return (float) ((double) (full >> (32 - bitsPerSample)) / std::ldexp (1.0, bitsPerSample - 1));
}

// How the bytes reach an output that cannot seek (see OutputFile in AudioFiles.h).
enum class Streaming
{
    HeaderFirst,
    AsEncoded,
    WholeFile
};

Streaming StreamingOf (const SampleFormat& format) noexcept
{
    switch (format.format)
    {
        case FileFormat::Wav:
        case FileFormat::Aiff: return Streaming::HeaderFirst;
        case FileFormat::Flac:
        case FileFormat::OggVorbis:
        case FileFormat::OggOpus: return Streaming::AsEncoded;
        case FileFormat::Mp3: return Streaming::WholeFile;
    }
    return Streaming::HeaderFirst;
}

std::unique_ptr<juce::AudioFormatWriter> CreateWriter (const SampleFormat& format, std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels)
{
    if (WrittenBySndfile (format))
        return CreateSndfileWriter (format, std::move (stream), sampleRate, numChannels);

    std::unique_ptr<juce::AudioFormatWriter> writer (MakeFormat (format.format)->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, format.bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

} // namespace

//==============================================================================
InputFile::InputFile (const juce::File& fileToRead) : file (fileToRead)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        Fail ("cannot read " + name + ": no such file");

    auto opened = OpenReader (file);
    if (opened.reader != nullptr && ReadsDepth (*opened.reader))
    {
        reader = std::move (opened.reader);
        sampleFormat = { opened.format, (int) reader->bitsPerSample, reader->usesFloatingPointData, Companding::None };
        declaredLength = reader->lengthInSamples;
        length = PresentLength (*reader, *opened.stream);
    }
    else
    {
        auto decoded = OpenWithSndfile (file);
        if (decoded.reader == nullptr)
        {
            if (opened.reader != nullptr)
                Fail (name + ": " + Describe ({ opened.format, (int) opened.reader->bitsPerSample, opened.reader->usesFloatingPointData, Companding::None })
                      + " is not supported (" + supportedInputs + ")");
            if (decoded.unsupported.isNotEmpty())
                Fail (name + ": " + decoded.unsupported + " is not supported (" + supportedInputs + ")");
            Fail ("cannot read " + name + ": not a WAV or AIFF file, nor FLAC, Ogg Vorbis, Opus or MP3, or not readable");
        }
        reader = std::move (decoded.reader);
        sampleFormat = decoded.format;
        declaredLength = decoded.declaredLength;
        length = decoded.presentLength;
    }

    if (reader->numChannels != 1 && reader->numChannels != 2)
        Fail (name + " has " + juce::String (reader->numChannels) + " channels: only mono and stereo are supported");

    if (! (reader->sampleRate >= MinimumSampleRate && reader->sampleRate <= MaximumSampleRate))
        Fail (name + ": sample rate " + FormatNumber (reader->sampleRate) + " Hz is outside 8000 to 384000 Hz");
}

void InputFile::ReadNext (juce::AudioBuffer<float>& buffer, int count)
{
    if (! reader->read (&buffer, 0, count, position, true, true))
        Fail ("cannot read " + file.getFullPathName() + " at sample " + juce::String (position));
    position += count;
}

//==============================================================================
OutputFile::OutputFile (const OutputTarget& target, const SampleFormat& outputFormat, double sampleRate,
                        int numChannels, juce::int64 length, bool withhold)
    : channel (target), format (outputFormat), withholdClipped (withhold)
{
    std::unique_ptr<juce::OutputStream> stream;
    if (channel.CanSeek())
        stream = SeekingStream (channel);
    else if (StreamingOf (format) == Streaming::AsEncoded)
        stream = AsEncodedStreamInto (channel);
    else if (StreamingOf (format) == Streaming::WholeFile)
        stream = WholeFileStreamInto (channel);
    else
    {
        const auto createWriter = [&] (std::unique_ptr<juce::OutputStream> capture) { return CreateWriter (format, std::move (capture), sampleRate, numChannels); };
        auto header = FinalHeader (createWriter, numChannels, length);
        if (header.isEmpty())
            Fail ("cannot write " + channel.GetName() + ": " + Describe (format) + " cannot hold "
                  + juce::String (length) + " samples");
        stream = HeaderFirstStreamInto (channel, std::move (header));
    }

    writer = CreateWriter (format, std::move (stream), sampleRate, numChannels);
    if (writer == nullptr)
        Fail ("cannot write " + channel.GetName() + " as " + Describe (format));
    if (channel.HasFailed())
        channel.ThrowFailure();
}

OutputFile::~OutputFile()
{
    writer.reset(); // finishes the file before the channel drops it
}

void OutputFile::Measure (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    const bool keepsEverySample = KeepsSamplesBeyondFullScale (format);
    const bool companded = format.companding != Companding::None;
    for (int channelIndex = 0; channelIndex < buffer.getNumChannels(); ++channelIndex)
    {
        const float* samples = buffer.getReadPointer (channelIndex, startSample);
        for (int i = 0; i < count; ++i)
        {
            if (! keepsEverySample && std::abs (samples[i]) > 1.0f)
                ++written.clippedSamples;
            if (companded)
            {
                highestSample = std::max (highestSample, samples[i]);
                lowestSample = std::min (lowestSample, samples[i]);
                continue;
            }
            const float stored = keepsEverySample ? samples[i] : StoredValue (samples[i], format.bitsPerSample);
            written.peak = std::max (written.peak, std::abs (stored));
        }
    }
}

WrittenLevels OutputFile::GetWrittenLevels() const
{
    if (format.companding == Companding::None)
        return written;

    // Companding keeps the order of the samples: the extremes hold the peak.
    auto levels = written;
    for (const float extreme : { highestSample, lowestSample })
        levels.peak = std::max (levels.peak,
                                std::abs (StoredCompandedValue (format.companding, FullScaleInteger (extreme))));
    return levels;
}

void OutputFile::Write (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    Measure (buffer, startSample, count);
    if (withholdClipped && written.clippedSamples > 0)
        return;
    if (! writer->writeFromAudioSampleBuffer (buffer, startSample, count))
        channel.ThrowFailure();
}

void OutputFile::Commit()
{
    writer.reset(); // writes the final header
    channel.Commit();
}

void WriteAudioFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, const SampleFormat& format,
                     double sampleRate)
{
    OutputFile output ({ target, false }, format, sampleRate, buffer.getNumChannels(), buffer.getNumSamples());
    output.Write (buffer, 0, buffer.getNumSamples());
    output.Commit();
}

} // namespace KestroRender
