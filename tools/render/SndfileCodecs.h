// Every input read and every output written through libsndfile, its writer behind JUCE's writer
// interface, so the rest of the tool treats every format alike.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

#include "FileFormats.h"

namespace KestroRender
{

// An audio file read through libsndfile, which reads every input the tool takes. Integer and
// companded samples are read as 32-bit integers with the sample in the top bits and turned into
// floats as i / 2^31, which is i / 2^(B-1) for the B-bit sample; 64-bit float samples are rounded
// to the nearest float.
//
// A regular file is read where it is. A pipe or a FIFO (standard input, a shell's <(...)) is read
// once, to its end, into an unnamed temporary file, since its length must be known before the
// render and a compressed file is decoded twice (once to count its samples: a FLAC written to a
// pipe and an MP3 without a gapless-playback header do not say how long they are). Any other
// special file is refused.
//
// Opening throws RenderError naming the file and what is wrong with it: missing, a directory,
// not audio, malformed, a coding the tool does not take.
class SndfileSource
{
public:
    explicit SndfileSource (const juce::File& file);
    ~SndfileSource();

    const SampleFormat& GetFormat() const noexcept { return format; }
    double GetSampleRate() const noexcept { return sampleRate; }
    int GetNumChannels() const noexcept { return numChannels; }
    juce::int64 GetPresentLength() const noexcept { return presentLength; }   // what the file holds
    juce::int64 GetDeclaredLength() const noexcept { return declaredLength; } // what its header promises

    // Reads up to count frames into the start of the buffer's channels; returns how many it read.
    int Read (juce::AudioBuffer<float>& buffer, int count);

    // Whether the file still has the size and modification time it had when it was opened.
    bool IsUnchanged() const;

private:
    struct Handle;
    void Reopen();

    juce::String name;
    std::unique_ptr<Handle> handle;
    int descriptor = -1;
    SampleFormat format;
    double sampleRate = 0.0;
    int numChannels = 0;
    bool readsIntegers = false;
    juce::int64 presentLength = 0, declaredLength = 0;
    juce::int64 sizeAtOpen = 0, modifiedAtOpen = 0;
    std::vector<int> interleaved; // integers, or floats bit for bit
};

// A libsndfile writer over the stream (nullptr when the format, the rate or the stream is refused),
// for a file of the given length: a WAV too long for RIFF's 32-bit sizes is written as RF64.
// Integer and companded formats take full-scale 32-bit integers, of which a shorter sample keeps
// the top bits; float and lossy formats take floats. Nothing is added to the header: no peak
// chunk, no text.
std::unique_ptr<juce::AudioFormatWriter> CreateSndfileWriter (const SampleFormat& format,
                                                              std::unique_ptr<juce::OutputStream> stream,
                                                              double sampleRate, int numChannels, juce::int64 frames);

// What a mu-law or A-law file holds for a 32-bit integer sample, as it reads back.
float StoredCompandedValue (Companding companding, int sample);

} // namespace KestroRender
