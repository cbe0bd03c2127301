// Reading the inputs and writing the rendered output files (see AudioFiles.h).
#include "AudioFiles.h"

#include "RenderErrors.h"
#include "SndfileCodecs.h"
#include "UnitConversion.h"
#include "WriterStreams.h"

#include <climits>
#include <sys/stat.h>
#include <cmath>
#include <optional>

namespace KestroRender
{

namespace
{
// Every failure in this file goes through here as a RenderError, so the render ends with this
// one-line message.
[[noreturn]] void Fail (const juce::String& message)
{
    throw RenderError (message.toStdString());
}

//==============================================================================
// A sample as the writer takes it for an integer or companded format: rounded to 32 bits,
// clipping at full scale (JUCE's writers round the same way).
int FullScaleInteger (float sample) noexcept
{
    // Widening to double keeps INT_MAX * value exact enough to round. At or beyond ±1 the extremes
    // are returned directly, so roundToInt never overflows. For example, 0.25 gives roundToInt
    // (536870911.75) = 536870912, and -1.0 gives INT_MIN.
    const double value = sample;
    return value <= -1.0 ? INT_MIN : value >= 1.0 ? INT_MAX
                                                  : juce::roundToInt (INT_MAX * value);
}

// A sample as an integer file of the given depth holds it, read back: the top bits of the 32.
float StoredValue (float sample, int bitsPerSample) noexcept
{
    const int full = FullScaleInteger (sample);
    // The shift keeps the top bitsPerSample bits, and dividing by 2^(B-1) scales them back to full
    // scale. For 16 bits, 0.25 gives 536870912 >> 16 = 8192, and 8192 / 32768 = 0.25. Meanwhile
    // 1.0 gives INT_MAX >> 16 = 32767, which reads back as 0.99997.
    return (float) ((double) (full >> (32 - bitsPerSample)) / std::ldexp (1.0, bitsPerSample - 1));
}

// How the bytes reach an output that cannot seek (see OutputFile in AudioFiles.h).
enum class Streaming
{
    HeaderFirst,
    AsEncoded,
    WholeFile
};

// This decides how a non-seeking OutputFile is built. Adding a FileFormat needs a case here, a row
// in formatNames and a case in Unfit.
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
    // This is reached only for a value outside the enum's listed formats.
    return Streaming::HeaderFirst;
}

} // namespace

//==============================================================================
InputFile::InputFile (const juce::File& fileToRead)
    : file (fileToRead), source (std::make_unique<SndfileSource> (fileToRead))
{
    // An empty input is refused when it is opened, before any output exists.
    if (source->GetPresentLength() == 0)
        Fail (file.getFullPathName() + " holds no audio samples: there is nothing to render");
}

InputFile::~InputFile() = default;

const SampleFormat& InputFile::GetSampleFormat() const noexcept { return source->GetFormat(); }
double InputFile::GetSampleRate() const noexcept { return source->GetSampleRate(); }
int InputFile::GetNumChannels() const noexcept { return source->GetNumChannels(); }
juce::int64 InputFile::GetLength() const noexcept { return source->GetPresentLength(); }
juce::int64 InputFile::GetDeclaredLength() const noexcept { return source->GetDeclaredLength(); }

void InputFile::ReadNext (juce::AudioBuffer<float>& buffer, int count)
{
    // On a short read, a file that changed is reported first. Only otherwise is it a plain read
    // failure at the current sample.
    if (source->Read (buffer, count) != count)
    {
        CheckUnchanged();
        Fail ("cannot read " + file.getFullPathName() + " at sample " + juce::String (position));
    }
    // The position counts samples per channel and appears only in the error message.
    position += count;

    // Only float and lossy inputs can hold inf or NaN, and KeepsSamplesBeyondFullScale selects
    // exactly those.
    if (! KeepsSamplesBeyondFullScale (GetSampleFormat()))
        return; // integer samples are always finite
    for (int channel = 0; channel < GetNumChannels(); ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < count; ++i)
        {
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++nonFiniteSamples;
            }
        }
    }
}

void InputFile::CheckUnchanged() const
{
    if (! source->IsUnchanged())
        Fail ("cannot read " + file.getFullPathName() + ": it changed while it was read; OUT is left as it was");
}

bool CanReadAgain (const juce::File& file)
{
    // stat follows symbolic links, so a link to a regular file counts. A pipe, a FIFO, a device or
    // a path stat cannot reach gives false.
    struct stat status;
    return stat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISREG (status.st_mode);
}

//==============================================================================
OutputFile::OutputFile (const OutputTarget& target, const SampleFormat& outputFormat, double sampleRate,
                        int numChannels, juce::int64 length, bool withhold, bool noClobber)
    : channel (target, noClobber), format (outputFormat), withholdClipped (withhold)
{
    // The dry run for the header and the real writer share these parameters, so the header
    // FinalHeader finds matches the file that is written.
    const auto createWriter = [&] (std::unique_ptr<juce::OutputStream> stream) {
        return CreateSndfileWriter (format, std::move (stream), sampleRate, numChannels, length);
    };

    std::unique_ptr<juce::OutputStream> stream;
    // A seekable channel lets libsndfile go back and patch the header itself. Otherwise the
    // format's streaming kind picks the stream.
    if (channel.CanSeek())
        stream = SeekingStream (channel);
    else if (StreamingOf (format) == Streaming::AsEncoded)
        stream = AsEncodedStreamInto (channel);
    else if (StreamingOf (format) == Streaming::WholeFile)
        stream = WholeFileStreamInto (channel);
    else
    {
        auto header = FinalHeader (createWriter, numChannels, length);
        // An empty header means the format cannot record this many samples, so the output is
        // refused before anything is written.
        if (header.isEmpty())
            Fail ("cannot write " + channel.GetName() + ": " + Describe (format) + " cannot hold "
                  + juce::String (length) + " samples");
        stream = HeaderFirstStreamInto (channel, std::move (header));
    }

    writer = createWriter (std::move (stream));
    if (writer == nullptr)
        Fail ("cannot write " + channel.GetName() + " as " + Describe (format));
    // The channel may have failed while the writer wrote its opening bytes. That failure is raised
    // here rather than at the first Write.
    if (channel.HasFailed())
        channel.ThrowFailure();
}

OutputFile::~OutputFile()
{
    writer.reset(); // finishes the file before the channel drops it
}

void OutputFile::Measure (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    // Clipping is counted only for formats that clip. Companded formats record their extremes,
    // because their stored peak is computed once, in GetWrittenLevels. Other integer formats take
    // the peak of each sample as read back. For example, 1.2 in a 24-bit file counts one clip and
    // stores 8388607 / 8388608.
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
                // Both extremes start at 0, so silence gives a peak of 0.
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
    // Each extreme is quantised as the writer would quantise it (beyond ±1 it becomes INT_MIN or
    // INT_MAX) and then companded. The larger magnitude of the two wins.
    for (const float extreme : { highestSample, lowestSample })
        levels.peak = std::max (levels.peak,
                                std::abs (StoredCompandedValue (format.companding, FullScaleInteger (extreme))));
    return levels;
}

const int** OutputFile::SamplesToWrite (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    const bool asFloats = KeepsSamplesBeyondFullScale (format);
    // For integer formats, quantised holds one block of count integers per channel, laid end to
    // end. It is empty for float formats.
    quantised.resize (asFloats ? 0 : (size_t) count * (size_t) buffer.getNumChannels());
    channelSamples.clear();
    for (int channelIndex = 0; channelIndex < buffer.getNumChannels(); ++channelIndex)
    {
        const float* samples = buffer.getReadPointer (channelIndex, startSample);
        if (asFloats)
        {
            channelSamples.push_back (reinterpret_cast<const int*> (samples)); // the writer's float convention
            continue;
        }
        int* integers = quantised.data() + (size_t) channelIndex * (size_t) count;
        for (int i = 0; i < count; ++i)
            integers[i] = FullScaleInteger (samples[i]);
        channelSamples.push_back (integers);
    }
    // JUCE's AudioFormatWriter::write takes a null-terminated array of channel pointers.
    channelSamples.push_back (nullptr);
    // The returned pointers stay valid only until the next call, which reuses both vectors.
    return channelSamples.data();
}

void OutputFile::Write (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    Measure (buffer, startSample, count);
    // After the first clip, nothing more is written, but Measure keeps running, so the levels
    // still cover the whole render.
    if (withholdClipped && written.clippedSamples > 0)
        return;
    if (! writer->write (SamplesToWrite (buffer, startSample, count), count))
        channel.ThrowFailure();
}

void OutputFile::Commit()
{
    // The writer must finish the file before the channel commits it, or the committed file would
    // lack its final sizes.
    writer.reset(); // writes the final header
    channel.Commit();
}

void WriteAudioFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, const SampleFormat& format,
                     double sampleRate)
{
    // Withholding is left off, so clipping is counted but does not stop the write.
    OutputFile output ({ target, false }, format, sampleRate, buffer.getNumChannels(), buffer.getNumSamples());
    output.Write (buffer, 0, buffer.getNumSamples());
    output.Commit();
}

} // namespace KestroRender
