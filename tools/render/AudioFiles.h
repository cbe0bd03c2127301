#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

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
class InputFile
{
public:
    explicit InputFile (const juce::File& file);

    const juce::File& GetFile() const noexcept { return file; }
    const SampleFormat& GetSampleFormat() const noexcept { return sampleFormat; }
    double GetSampleRate() const noexcept { return reader->sampleRate; }
    int GetNumChannels() const noexcept { return (int) reader->numChannels; }
    juce::int64 GetLength() const noexcept { return reader->lengthInSamples; }

    // Reads the next count samples of every channel into the start of the buffer.
    void ReadNext (juce::AudioBuffer<float>& buffer, int count);

private:
    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    SampleFormat sampleFormat;
    juce::int64 position = 0;
};

// The format OUT is written in: the file type its extension names (else the input's), the
// input's bit depth, or 32-bit float with --float. JUCE writes 32-bit WAV as float, so a
// 32-bit integer input gives 32-bit float. AIFF holds 16 or 24 bits only: a 32-bit AIFF
// result is refused with a RenderError.
SampleFormat ChooseOutputFormat (const SampleFormat& input, const juce::File& output, bool floatOutput);

// An audio file written into a temporary file next to the target, which replaces the
// target only at Commit; destroyed before that, it leaves the target untouched.
class OutputFile
{
public:
    OutputFile (const juce::File& target, const SampleFormat& format, double sampleRate, int numChannels);
    ~OutputFile();

    void Write (const juce::AudioBuffer<float>& buffer, int startSample, int count);
    void Commit();

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

// Writes a whole buffer (the demo's input), through a temporary file.
void WriteAudioFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, const SampleFormat& format,
                     double sampleRate);

} // namespace KestroRender
