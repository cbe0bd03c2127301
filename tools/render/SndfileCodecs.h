// The formats JUCE's own readers and writers do not handle (FLAC, Ogg Vorbis, Opus, MP3, 32-bit
// integer, 64-bit float, mu-law and A-law WAV), read and written through libsndfile behind JUCE's
// reader and writer interfaces, so the rest of the tool treats every format alike.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

#include "FileFormats.h"

namespace KestroRender
{

// A file opened through libsndfile for reading.
//
// Integer and companded samples reach JUCE as 32-bit integers with the sample in the top bits,
// and JUCE turns them into floats as it does for its own WAV reader: i / 2^31, which is
// i / 2^(B-1) for the B-bit sample. 64-bit float samples are rounded to the nearest float.
struct SndfileInput
{
    std::unique_ptr<juce::AudioFormatReader> reader; // nullptr: not a file the tool reads this way
    SampleFormat format;
    juce::int64 declaredLength = 0; // the header's length, where the format has one
    juce::int64 presentLength = 0;  // what the file holds
    juce::String unsupported;       // a file libsndfile reads in a coding the tool does not take: "8-bit WAV"
};

// Compressed files (FLAC, Ogg, MP3) are decoded once here to count their samples: a FLAC
// written to a pipe and an MP3 without a gapless-playback header do not say how long they are.
SndfileInput OpenWithSndfile (const juce::File& file);

// Whether this format is written through libsndfile (JUCE writes 16 and 24-bit WAV and AIFF and
// 32-bit float WAV).
bool WrittenBySndfile (const SampleFormat& format) noexcept;

// A libsndfile writer over the stream (nullptr when the format, the rate or the stream is refused).
// Integer and companded formats take JUCE's 32-bit integers, which keep their top bits for a
// shorter sample as JUCE's WAV writer does.
std::unique_ptr<juce::AudioFormatWriter> CreateSndfileWriter (const SampleFormat& format,
                                                              std::unique_ptr<juce::OutputStream> stream,
                                                              double sampleRate, int numChannels);

// What a mu-law or A-law file holds for a 32-bit integer sample, as it reads back.
float StoredCompandedValue (Companding companding, int sample);

} // namespace KestroRender
