// Loudness measured with libebur128 (see Loudness.h).
#include "Loudness.h"

#include "RenderErrors.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

namespace KestroRender
{

namespace
{
// Amplitude ratio to decibels as 20·log10, so a true peak of 0.5 gives about -6.02 dBTP. Anything
// not above zero becomes minus infinity, so a silent signal's peak of 0 reads as -inf.
double ToDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}
} // namespace

struct LoudnessMeter::State
{
    explicit State (ebur128_state* created) : meter (created) {}
    ~State()
    {
        // When ebur128_init returns null, the constructor throws after State already exists, and
        // this destructor still runs, so a null handle must be skipped.
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }

    ebur128_state* meter;
};

// The rate is rounded to libebur128's whole-number rate (44100.4 becomes 44100), and the three
// modes enable the figures Measure asks for.
LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : state (std::make_unique<State> (ebur128_init ((unsigned int) numChannels,
                                                    (unsigned long) std::lround (sampleRate),
                                                    EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK))),
      channels (numChannels)
{
    if (state->meter == nullptr)
        throw RenderError ("cannot measure the loudness: out of memory");
    if (numChannels == 1)
        ebur128_set_channel (state->meter, 0, EBUR128_DUAL_MONO);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    // libebur128 takes interleaved frames while JUCE keeps one array per channel, so the samples
    // are copied into a member buffer reused across calls. For stereo and count 3 it holds L0 R0
    // L1 R1 L2 R2.
    interleaved.resize ((size_t) count * (size_t) channels);
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* samples = buffer.getReadPointer (channel, startSample);
        for (int i = 0; i < count; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) channel] = samples[i];
    }
    ebur128_add_frames_float (state->meter, interleaved.data(), (size_t) count);
}

LoudnessFigures LoudnessMeter::Measure() const
{
    constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
    LoudnessFigures figures;

    // Silence or too short a signal gives -HUGE_VAL.
    if (ebur128_loudness_global (state->meter, &figures.integratedLufs) != EBUR128_SUCCESS
        || ! std::isfinite (figures.integratedLufs))
        figures.integratedLufs = minusInfinity;
    if (ebur128_loudness_range (state->meter, &figures.rangeLu) != EBUR128_SUCCESS || ! std::isfinite (figures.rangeLu))
        figures.rangeLu = 0.0;

    // Because this starts at 0, a channel whose query fails adds nothing, and if every query fails
    // the peak reads as -inf.
    double truePeak = 0.0;
    for (int channel = 0; channel < channels; ++channel)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state->meter, (unsigned int) channel, &channelPeak) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, channelPeak);
    }
    figures.truePeakDbtp = ToDb (truePeak);
    return figures;
}

} // namespace KestroRender
