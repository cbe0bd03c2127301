// Reading WAV and AIFF inputs and writing the rendered output files.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

#include "OutputTarget.h"

namespace KestroRender
{

enum class FileFormat
{
    Wav,
    Aiff
};

// The sample format of an audio file: 16, 24 or 32 bits, integer or float.
struct SampleFormat
{
    FileFormat format = FileFormat::Wav;
    int bitsPerSample = 24;
    bool isFloat = false;
};

juce::String Describe (const SampleFormat& format); // "24-bit WAV", "32-bit float WAV"

// Sample rates the tool accepts.
static constexpr double MinimumSampleRate = 8000.0;
static constexpr double MaximumSampleRate = 384000.0;

// A mono or stereo WAV or AIFF file opened for reading. Throws RenderError when the file
// cannot be read or is not a supported file.
//
// A file whose audio data end before the length its header declares (a copy cut short) is
// read as far as its data go: GetLength is what is there, GetDeclaredLength what the header
// promised. (The format readers would fill the missing part with silence.)
class InputFile
{
public:
    explicit InputFile (const juce::File& file);

    const juce::File& GetFile() const noexcept { return file; }
    const SampleFormat& GetSampleFormat() const noexcept { return sampleFormat; }
    double GetSampleRate() const noexcept { return reader->sampleRate; }
    int GetNumChannels() const noexcept { return (int) reader->numChannels; }
    juce::int64 GetLength() const noexcept { return length; }
    juce::int64 GetDeclaredLength() const noexcept { return reader->lengthInSamples; }

    // Reads the next count samples of every channel into the start of the buffer.
    void ReadNext (juce::AudioBuffer<float>& buffer, int count);

private:
    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    SampleFormat sampleFormat;
    juce::int64 length = 0;
    juce::int64 position = 0;
};

// The format OUT is written in: the file type its extension names (else the input's), the
// input's bit depth, or 32-bit float with --float. JUCE writes 32-bit WAV as float, so a
// 32-bit integer input gives 32-bit float. AIFF holds 16 or 24 bits only: a 32-bit AIFF
// result is refused with a RenderError. Standard output has no extension: pass juce::File().
SampleFormat ChooseOutputFormat (const SampleFormat& input, const juce::File& output, bool floatOutput);

// What an output file holds, as a reader reads it back. An integer file clips every sample
// beyond full scale; a float file holds every sample as it is.
struct WrittenLevels
{
    float peak = 0.0f;
    juce::int64 clippedSamples = 0; // samples of every channel beyond full scale
};

// An audio file written through an OutputChannel (see OutputTarget.h): a regular file through
// a temporary file that replaces the target only at Commit (destroyed before that, it leaves
// the target untouched); standard output, a FIFO or a device in place, in one pass, the header
// first with its final sizes, which is why the length is given here.
//
// With withholdClipped, nothing more is written from the first block that would clip on (the
// levels are still measured), so that the caller can give up before a clipped file lands.
class OutputFile
{
public:
    OutputFile (const OutputTarget& target, const SampleFormat& format, double sampleRate, int numChannels,
                juce::int64 length, bool withholdClipped = false);
    ~OutputFile();

    void Write (const juce::AudioBuffer<float>& buffer, int startSample, int count);
    void Commit();

    const WrittenLevels& GetWrittenLevels() const noexcept { return written; }

    // Standard output, a FIFO or a device: what was written has gone out already.
    bool WritesInPlace() const noexcept { return ! channel.CanSeek(); }

private:
    void Measure (const juce::AudioBuffer<float>& buffer, int startSample, int count);

    OutputChannel channel;
    SampleFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    WrittenLevels written;
    bool withholdClipped;
};

// Writes a whole buffer (the demo's input) to a file.
void WriteAudioFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, const SampleFormat& format,
                     double sampleRate);

} // namespace KestroRender
