// Reading the inputs and writing the rendered output files, in every format the tool knows.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

#include "FileFormats.h"
#include "OutputTarget.h"
#include "SndfileCodecs.h"

namespace KestroRender
{

// A mono or stereo audio file opened for reading, through libsndfile (see SndfileSource in
// SndfileCodecs.h, which says how samples become floats). Throws RenderError when the file cannot
// be read, is not a supported file, or holds no samples.
//
// A file whose audio data end before the length its header declares (a copy cut short) is
// read as far as its data go: GetLength is what is there, GetDeclaredLength what the header
// promised. A file that changes while it is read is an error.
//
// Samples that are not finite (inf or NaN, which only a float file can hold) are read as 0 and
// counted; the caller refuses the render once it knows how many there are.
class InputFile
{
public:
    explicit InputFile (const juce::File& file);
    ~InputFile();

    const juce::File& GetFile() const noexcept { return file; }
    const SampleFormat& GetSampleFormat() const noexcept;
    double GetSampleRate() const noexcept;
    int GetNumChannels() const noexcept;
    juce::int64 GetLength() const noexcept;
    juce::int64 GetDeclaredLength() const noexcept;
    juce::int64 GetNonFiniteSamples() const noexcept { return nonFiniteSamples; }

    // Reads the next count samples of every channel into the start of the buffer.
    void ReadNext (juce::AudioBuffer<float>& buffer, int count);

    // Throws RenderError when the file changed since it was opened.
    void CheckUnchanged() const;

private:
    juce::File file;
    std::unique_ptr<SndfileSource> source;
    juce::int64 position = 0;
    juce::int64 nonFiniteSamples = 0;
};

// Whether the input is a regular file, which can be opened again: a pipe or a FIFO is read once.
bool CanReadAgain (const juce::File& file);

// What an output file holds, as a reader reads it back. An integer or companded file clips every
// sample beyond full scale; a float file holds every sample as it is, and so, for this count, does
// a lossy file, whose peak is the one given to the encoder.
struct WrittenLevels
{
    float peak = 0.0f;
    juce::int64 clippedSamples = 0; // samples of every channel beyond full scale
};

// An audio file written by libsndfile (see CreateSndfileWriter in SndfileCodecs.h) through an
// OutputChannel (see OutputTarget.h): a regular file through a temporary file that replaces the
// target only at Commit (destroyed before that, it leaves the target untouched); standard
// output, a FIFO or a device in place, in one pass: a WAV or AIFF with its header first with its
// final sizes, which is why the length is given here (libsndfile writes these formats only where
// it can go back to the header; the header is found by a dry run, see FinalHeader); FLAC, Ogg
// Vorbis and Opus as their encoders stream them (a streamed FLAC's header leaves its length and
// checksum unset, as a FLAC written to a pipe does); an MP3 once encoded whole, since its encoder
// completes the gapless-playback header at the start last.
//
// Integer and companded samples are quantised here, and libsndfile only packs them: a float x is
// scaled by 2^31 - 1 (x <= -1 and x >= 1 give the extremes), rounded to a 32-bit integer, and its
// top B bits are kept.
//
// With withholdClipped, nothing more is written from the first block that would clip on (the
// levels are still measured), so that the caller can give up before a clipped file lands.
class OutputFile
{
public:
    OutputFile (const OutputTarget& target, const SampleFormat& format, double sampleRate, int numChannels,
                juce::int64 length, bool withholdClipped = false, bool noClobber = false);
    ~OutputFile();

    void Write (const juce::AudioBuffer<float>& buffer, int startSample, int count);
    void Commit();

    WrittenLevels GetWrittenLevels() const;

    // Standard output, a FIFO or a device: what was written has gone out already.
    bool WritesInPlace() const noexcept { return ! channel.CanSeek(); }

private:
    void Measure (const juce::AudioBuffer<float>& buffer, int startSample, int count);
    // The channels as the writer takes them: floats as they are, or 32-bit integers.
    const int** SamplesToWrite (const juce::AudioBuffer<float>& buffer, int startSample, int count);

    OutputChannel channel;
    SampleFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<int> quantised;
    std::vector<const int*> channelSamples;
    WrittenLevels written;
    float highestSample = 0.0f, lowestSample = 0.0f; // for a companded file, whose peak is read back at the end
    bool withholdClipped;
};

// Writes a whole buffer (the demo's input) to a file.
void WriteAudioFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, const SampleFormat& format,
                     double sampleRate);

} // namespace KestroRender
