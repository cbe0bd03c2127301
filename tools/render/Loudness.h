// Loudness as EBU R 128 and ITU-R BS.1770 define it, measured with libebur128: integrated
// loudness, loudness range and true peak of a whole signal.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace KestroRender
{

struct LoudnessFigures
{
    double integratedLufs = 0.0; // -inf for silence or less than 400 ms of audio
    double rangeLu = 0.0;        // 0 for less than 3 s of audio
    double truePeakDbtp = 0.0;   // -inf for silence
};

// Collects a mono or stereo signal block by block. A mono signal counts as heard on both
// speakers of a stereo pair (BS.1770's dual mono: 3 LU above the same signal on one channel).
class LoudnessMeter
{
public:
    LoudnessMeter (int numChannels, double sampleRate);
    ~LoudnessMeter();

    void Add (const juce::AudioBuffer<float>& buffer, int startSample, int count);
    LoudnessFigures Measure() const;

private:
    struct State; // libebur128's

    std::unique_ptr<State> state;
    int channels;
    std::vector<float> interleaved;
};

} // namespace KestroRender
