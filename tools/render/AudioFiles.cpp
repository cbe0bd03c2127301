// Reading WAV and AIFF inputs and writing the rendered output files (see AudioFiles.h).
#include "AudioFiles.h"

#include "RenderErrors.h"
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

std::optional<FileFormat> FormatOfExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".wav" || extension == ".wave")
        return FileFormat::Wav;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return FileFormat::Aiff;
    return std::nullopt;
}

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
// A sample as an integer file of the given depth holds it, read back: the writer rounds it to
// 32 bits, clipping at full scale, and keeps the top bits.
float StoredValue (float sample, int bitsPerSample) noexcept
{
    const double value = sample;
    const int full = value <= -1.0 ? INT_MIN : value >= 1.0 ? INT_MAX : juce::roundToInt (INT_MAX * value);
    return (float) ((double) (full >> (32 - bitsPerSample)) / std::ldexp (1.0, bitsPerSample - 1));
}

std::unique_ptr<juce::AudioFormatWriter> CreateWriter (const SampleFormat& format, std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (MakeFormat (format.format)->createWriterFor (
        stream.get(), sampleRate, (unsigned int) numChannels, format.bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}

} // namespace

juce::String Describe (const SampleFormat& format)
{
    return juce::String (format.bitsPerSample) + "-bit " + (format.isFloat ? "float " : "")
           + (format.format == FileFormat::Aiff ? "AIFF" : "WAV");
}

//==============================================================================
InputFile::InputFile (const juce::File& fileToRead) : file (fileToRead)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        Fail ("cannot read " + name + ": no such file");

    auto opened = OpenReader (file);
    if (opened.reader == nullptr)
        Fail ("cannot read " + name + ": not a WAV or AIFF file, or not readable");
    reader = std::move (opened.reader);
    sampleFormat.format = opened.format;

    sampleFormat.bitsPerSample = (int) reader->bitsPerSample;
    sampleFormat.isFloat = reader->usesFloatingPointData;

    const bool supportedDepth = sampleFormat.isFloat ? sampleFormat.bitsPerSample == 32
                                                     : (sampleFormat.bitsPerSample == 16
                                                        || sampleFormat.bitsPerSample == 24
                                                        || sampleFormat.bitsPerSample == 32);
    if (! supportedDepth)
        Fail (name + ": " + Describe (sampleFormat)
              + " is not supported (16, 24 or 32-bit integer, or 32-bit float)");

    if (reader->numChannels != 1 && reader->numChannels != 2)
        Fail (name + " has " + juce::String (reader->numChannels) + " channels: only mono and stereo are supported");

    if (! (reader->sampleRate >= MinimumSampleRate && reader->sampleRate <= MaximumSampleRate))
        Fail (name + ": sample rate " + FormatNumber (reader->sampleRate) + " Hz is outside 8000 to 384000 Hz");

    length = PresentLength (*reader, *opened.stream);
}

void InputFile::ReadNext (juce::AudioBuffer<float>& buffer, int count)
{
    if (! reader->read (&buffer, 0, count, position, true, true))
        Fail ("cannot read " + file.getFullPathName() + " at sample " + juce::String (position));
    position += count;
}

//==============================================================================
SampleFormat ChooseOutputFormat (const SampleFormat& input, const juce::File& output, bool floatOutput)
{
    SampleFormat format = input;
    format.format = FormatOfExtension (output).value_or (input.format);

    if (floatOutput || format.bitsPerSample == 32)
    {
        format.bitsPerSample = 32;
        format.isFloat = true;
    }

    if (format.format == FileFormat::Aiff && format.bitsPerSample == 32)
        Fail ("cannot write " + (output == juce::File() ? juce::String ("standard output") : output.getFullPathName())
              + ": AIFF holds 16 or 24-bit samples here; name a .wav OUT for 32-bit float");

    return format;
}

//==============================================================================
OutputFile::OutputFile (const OutputTarget& target, const SampleFormat& outputFormat, double sampleRate,
                        int numChannels, juce::int64 length, bool withhold)
    : channel (target), format (outputFormat), withholdClipped (withhold)
{
    std::unique_ptr<juce::OutputStream> stream;
    if (channel.CanSeek())
    {
        stream = SeekingStream (channel);
    }
    else
    {
        const auto createWriter = [&] (std::unique_ptr<juce::OutputStream> capture)
        { return CreateWriter (format, std::move (capture), sampleRate, numChannels); };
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
    for (int channelIndex = 0; channelIndex < buffer.getNumChannels(); ++channelIndex)
    {
        const float* samples = buffer.getReadPointer (channelIndex, startSample);
        for (int i = 0; i < count; ++i)
        {
            const float stored = format.isFloat ? samples[i] : StoredValue (samples[i], format.bitsPerSample);
            written.peak = std::max (written.peak, std::abs (stored));
            if (! format.isFloat && std::abs (samples[i]) > 1.0f)
                ++written.clippedSamples;
        }
    }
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
