// Audio no host should send, and some do: not-a-number, infinities, denormals, huge values,
// full-scale Nyquist and DC, hours of silence. The output stays finite, the limiter holds its
// ceiling at the processing rate, and a burst of garbage leaves no lasting trace.

#include "ParameterLookup.h"
#include "PluginProcessor.h"
#include "Render.h"
#include "SanitizedBuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int hostBlockSize = 512;
// The ceiling the limiter must hold at the processing rate, checked against every limiter case's
// probed peak.
constexpr float limiterCeiling = 0.9885f;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The compressor with a look at every pair it returns at the processing rate.
class ProbedCompressor : public KestroCompressorAudioProcessor
{
public:
    // enableAllBuses comes before the rate details and prepareToPlay, so each instance is prepared
    // with its buses enabled and can render as soon as it is constructed.
    ProbedCompressor()
    {
        enableAllBuses();
        setRateAndBufferSizeDetails (sampleRate, hostBlockSize);
        prepareToPlay (sampleRate, hostBlockSize);
    }

    // The probe sees each output pair at the processing rate, before downsampling; non-finite
    // values are counted but kept out of the peak, so one NaN cannot poison the maximum.
    StereoSample ProcessPerSample (StereoSample in) override
    {
        const auto out = KestroCompressorAudioProcessor::ProcessPerSample (in);
        for (const float value : { out.left, out.right })
        {
            if (! std::isfinite (value))
                ++nonFinite;
            else
                peak = std::max (peak, std::abs (value));
        }
        return out;
    }

    // An unknown id is ignored without failing, which leaves that setting at its previous value;
    // values are normalised to 0 to 1.
    void Set (const char* id, float value)
    {
        if (auto* parameter = FindParameterById (*this, id))
            parameter->setValueNotifyingHost (value);
    }

    void Render (juce::AudioBuffer<float>& signal) { TestRender::InBlocks (*this, signal, hostBlockSize); }

    // peak is reset by the caller before each signal; nonFinite is never reset, so it counts
    // across everything the instance renders.
    float peak = 0.0f;
    long nonFinite = 0;
};

struct Signal
{
    const char* label;
    // Maps sample index and channel to a sample value, so a signal can differ per channel and per
    // position.
    std::function<float (int sample, int channel)> value;
};

// Every channel, every sample.
const std::vector<Signal>& HostileSignals()
{
    // Built once, on first use, as a function-local static.
    static const std::vector<Signal> signals {
        { "not a number", [] (int, int) { return notANumber; } },
        { "+infinity", [] (int, int) { return infinity; } },
        { "-infinity", [] (int, int) { return -infinity; } },
        { "alternating infinities", [] (int i, int c) { return (i + c) % 2 == 0 ? infinity : -infinity; } },
        { "denormals", [] (int i, int c) { return (i + c) % 2 == 0 ? 1.0e-40f : -3.0e-42f; } },
        { "+1e30", [] (int, int) { return 1.0e30f; } },
        { "-1e30", [] (int, int) { return -1.0e30f; } },
        { "alternating 1e30", [] (int i, int) { return i % 2 == 0 ? 1.0e30f : -1.0e30f; } },
        { "full-scale square at Nyquist", [] (int i, int) { return i % 2 == 0 ? 1.0f : -1.0f; } },
        { "DC", [] (int, int) { return 1.0f; } },
        { "noise at +12 dBFS", [] (int i, int c) { return 4.0f * std::sin ((float) (i * 7919 + c * 104729) * 0.618034f); } },
        { "everything mixed", [] (int i, int c) {
             static constexpr float values[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f, 1.0e-40f, 0.0f, 0.7f, -0.9f, 25.0f };
             // Casting to unsigned before the modulo keeps the index non-negative; for sample 0 on
             // channel 1 the index is 3, giving 1e30.
             return values[(unsigned) (i * 7 + c * 3 + (i / 13)) % std::size (values)];
         } },
    };
    return signals;
}

juce::AudioBuffer<float> Make (const Signal& signal, int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, signal.value (i, c));
    return buffer;
}

// The most the downsampling chain (the plug-in's: two half-band stages, maximum quality) can
// amplify any input: the sum of the magnitudes of its impulse response, found by feeding an
// impulse at each of the four processing-rate phases.
float DownsamplerWorstCaseGain()
{
    // Two stages give a factor of four; maximum quality on and integer latency off, as in the
    // chain described above.
    juce::dsp::Oversampling<float> oversampler (1, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                true, false);
    oversampler.initProcessing (1);
    double sum = 0.0;
    for (int phase = 0; phase < 4; ++phase)
    {
        // Reset before each phase so the previous impulse's tail does not add to this phase's sum.
        oversampler.reset();
        for (int n = 0; n < 400; ++n)
        {
            // The up pass runs only to expose the processing-rate buffer the down pass reads; its
            // contents are overwritten with the impulse.
            float host = 0.0f;
            float* channels[] = { &host };
            juce::dsp::AudioBlock<float> block (channels, 1, 1);
            auto upsampled = oversampler.processSamplesUp (block);
            // One impulse in the whole run, at step 0 in slot phase; every other processing-rate
            // sample is zero.
            for (int k = 0; k < 4; ++k)
                upsampled.setSample (0, k, n == 0 && k == phase ? 1.0f : 0.0f);
            oversampler.processSamplesDown (block);
            // Summed over all four phases, the absolute outputs add up to the sum of every tap's
            // magnitude, which bounds the output for any input bounded by 1.
            sum += std::abs (host);
        }
    }
    return (float) sum;
}

struct Settings
{
    const char* label;
    std::vector<std::pair<const char*, float>> values;
};

// No overrides: the processor's own defaults.
const Settings defaults { "defaults", {} };
// Everything at the end of its travel that makes the gain computers work hardest.
const Settings hot { "hot", { { "thresh", 0.0f }, { "ratio", 1.0f }, { "attack", 0.0f }, { "release", 0.0f }, { "sensbass", 1.0f }, { "senslow", 0.0f }, { "sensmid", 1.0f }, { "senshigh", 0.0f }, { "output", 1.0f }, { "link", 0.0f } } };
const Settings listening { "listen, loudest", { { "listen", 1.0f }, { "output", 1.0f }, { "senslow", 0.0f }, { "sensmid", 0.0f }, { "senshigh", 0.0f } } };
} // namespace

//==============================================================================
TEST (HostileAudio, OutputStaysFiniteAndTheLimiterHoldsItsCeilingInEveryMode)
{
    // 4096 samples is eight 512-sample host blocks per signal.
    constexpr int samples = 4096;
    float hostRatePeakWithLimiter = 0.0f;
    std::string hostRatePeakCase;
    std::map<std::string, float> hostRatePeakPerSignal;

    // One instance per setting goes through every signal in turn, so each signal also meets the
    // state the garbage before it left behind.
    for (const auto* settings : { &defaults, &hot, &listening })
        for (int mode = 0; mode < 10; ++mode)
            for (const bool extreme : { false, true })
                for (const bool limiter : { false, true })
                {
                    // A fresh instance for each combination: 3 settings × 10 modes × 2 × 2 = 120
                    // instances, each rendering all twelve signals in turn.
                    ProbedCompressor compressor;
                    for (const auto& [id, value] : settings->values)
                        compressor.Set (id, value);
                    // Modes 0 to 9 map to normalised 0, 1/9, …, 1, so mode 3 sets about 0.333.
                    compressor.Set ("cmp_mode", (float) mode / 9.0f);
                    compressor.Set ("extreme", extreme ? 1.0f : 0.0f);
                    compressor.Set ("limiter", limiter ? 1.0f : 0.0f);

                    for (const auto& signal : HostileSignals())
                    {
                        const std::string label = std::string (settings->label) + ", mode " + std::to_string (mode)
                                                  + (extreme ? ", extreme" : "") + (limiter ? ", limiter" : "") + ": "
                                                  + signal.label;
                        SCOPED_TRACE (label);

                        // Only peak is reset, so each limiter check sees just this signal's peak
                        // at the processing rate.
                        compressor.peak = 0.0f;
                        auto audio = Make (signal, samples);
                        compressor.Render (audio);

                        // ASSERT stops at the first failing case, since the later signals would
                        // meet this instance's broken state.
                        ASSERT_EQ (compressor.nonFinite, 0) << "at the processing rate";
                        ASSERT_EQ (TestRender::CountNonFinite (audio), 0) << "at the host rate";
                        if (limiter)
                        {
                            ASSERT_LE (compressor.peak, limiterCeiling);
                            const float hostPeak = audio.getMagnitude (0, samples);
                            // Peaks are kept per signal, with runs at default settings listed
                            // apart from the others.
                            const auto key = std::string (signal.label) + (settings == &defaults ? ", default settings" : "");
                            auto& signalPeak = hostRatePeakPerSignal[key];
                            signalPeak = std::max (signalPeak, hostPeak);
                            // Tracks the single loudest host-rate case and its label for the
                            // printed figure.
                            if (hostPeak > hostRatePeakWithLimiter)
                            {
                                hostRatePeakWithLimiter = hostPeak;
                                hostRatePeakCase = label;
                            }
                        }
                    }
                }

    // The downsampling filter may ring above the processing-rate ceiling: measured, not hidden.
    // It cannot exceed the ceiling times the filter's worst-case gain.
    const float worstCaseGain = DownsamplerWorstCaseGain();
    std::printf ("[ figure   ] host-rate peak with the limiter on: %.6f (%+.3f dBFS), %s; "
                 "downsampler worst-case gain %.4f, bound %.4f\n",
                 hostRatePeakWithLimiter, 20.0 * std::log10 (hostRatePeakWithLimiter), hostRatePeakCase.c_str(),
                 worstCaseGain, limiterCeiling * worstCaseGain);
    for (const auto& [label, peak] : hostRatePeakPerSignal)
        std::printf ("[ figure   ]   %-48s host-rate peak %.4f\n", label.c_str(), peak);
    ::testing::Test::RecordProperty ("host-rate peak with limiter", std::to_string (hostRatePeakWithLimiter));
    // A gain above 1 shows that the filter can overshoot at all; the peak is then allowed a
    // relative margin of 0.0001 over the bound.
    EXPECT_GT (worstCaseGain, 1.0f);
    EXPECT_LE (hostRatePeakWithLimiter, limiterCeiling * worstCaseGain * 1.0001f);
}

TEST (HostileAudio, ABurstOfNotANumberLeavesNoLastingTrace)
{
    constexpr int second = (int) sampleRate;
    // 4800 samples, a tenth of a second.
    constexpr int burstLength = second / 10;

    // The same sine before and after a burst that is either not-a-number or silence.
    auto render = [&] (int mode, float burstValue, bool bypassedBurst) {
        // Each render builds its own instance, so the NaN run and the silence run start from
        // identical state.
        ProbedCompressor compressor;
        compressor.Set ("cmp_mode", (float) mode / 9.0f);

        auto before = TestRender::Sine (2, second, 440.0, sampleRate, 0.5f);
        compressor.Render (before);

        juce::AudioBuffer<float> burst (2, burstLength);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (burst.getWritePointer (c), burstValue, burstLength);
        // The burst goes through in 512-sample blocks, bypassed when asked, so recovery is
        // required after either path.
        TestRender::InBlocks (compressor, burst, hostBlockSize, bypassedBurst);

        auto after = TestRender::Sine (2, second, 440.0, sampleRate, 0.5f);
        compressor.Render (after);

        // nonFinite covers all three segments of this instance, the burst included.
        EXPECT_EQ (compressor.nonFinite, 0);
        EXPECT_EQ (TestRender::CountNonFinite (after), 0);
        // A NaN that reached a meter's accumulated mean square would stay there, so both meters
        // are checked after the sine.
        EXPECT_TRUE (std::isfinite (compressor.outputLevelMeter.meanSquare[0].load()));
        EXPECT_TRUE (std::isfinite (compressor.compressorReductionMeter.meanSquare[0].load()));
        return after;
    };

    for (int mode = 0; mode < 10; ++mode)
        for (const bool bypassedBurst : { false, true })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + (bypassedBurst ? ", burst while bypassed" : ""));
            const auto afterNan = render (mode, notANumber, bypassedBurst);
            const auto afterSilence = render (mode, 0.0f, bypassedBurst);

            // The second half of the sine after the burst, samples 24000 to 48000.
            const float settledNan = TestRender::Rms (afterNan, second / 2, second / 2);
            const float settledSilence = TestRender::Rms (afterSilence, second / 2, second / 2);
            EXPECT_GT (settledSilence, 0.01f) << "the mode should pass some of the sine";
            // The NaN case must land within 1% of the silence case's RMS.
            EXPECT_NEAR (settledNan, settledSilence, settledSilence * 0.01f);
        }
}

#if KESTRO_SANITIZED_BUILD
constexpr double longSilenceSeconds = 60.0; // the sanitizers look for memory faults, not drift: a minute will do
#else
constexpr double longSilenceSeconds = 600.0;
#endif

TEST (HostileAudio, TenMinutesOfSilenceThenABurstSoundsAsAfterTenSeconds)
{
    // The burst after a long silence meets the same state as after a short one: nothing drifts,
    // underflows into slow denormals or overflows with time.
    auto burstAfterSilence = [] (int mode, double silenceSeconds) {
        ProbedCompressor compressor;
        compressor.Set ("cmp_mode", (float) mode / 9.0f);
        compressor.Set ("thresh", 0.4f);

        // The same 8192-sample buffer serves every block; processing silence must keep it at zero,
        // which the check after the loop confirms.
        juce::AudioBuffer<float> silence (2, 8192);
        silence.clear();
        juce::MidiBuffer midi;
        // done counts samples as a double; 600 seconds at 48000 Hz is 28800000 samples, or 3516
        // blocks with the last one overshooting.
        for (double done = 0.0; done < silenceSeconds * sampleRate; done += silence.getNumSamples())
            compressor.processBlock (silence, midi);
        EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f) << "silence stays silent";

        // Half a second of full-scale noise with a fixed seed, so both runs get the same burst.
        auto burst = TestRender::Noise (2, (int) sampleRate / 2, 1.0f, 11);
        compressor.Render (burst);
        EXPECT_EQ (compressor.nonFinite, 0);
        return burst;
    };

    for (const int mode : { 1, 2 })
    {
        SCOPED_TRACE ("mode " + std::to_string (mode));
        const auto afterTenMinutes = burstAfterSilence (mode, longSilenceSeconds);
        const auto afterTenSeconds = burstAfterSilence (mode, 10.0);
        ASSERT_EQ (TestRender::CountNonFinite (afterTenMinutes), 0);
        EXPECT_GT (TestRender::Rms (afterTenMinutes, 0, afterTenMinutes.getNumSamples()), 0.01f);
        // Bit identity: the long silence and the ten-second silence must leave exactly the same
        // state behind.
        EXPECT_TRUE (TestRender::BitIdentical (afterTenMinutes, afterTenSeconds));
    }
}
