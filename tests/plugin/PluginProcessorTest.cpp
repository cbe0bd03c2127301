// The compressor: its parameters, the coefficients PreCalculate derives, and the per-sample
// gain computer of every mode.
#include "CompressorFixture.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <utility>

namespace
{
// Parameters are checked by index, so both order and identity count; each must start at its
// default, given here as a normalised value.
TEST (CompressorParameters, FourteenInTheFixedOrderWithTheirDefaults)
{
    CompressorFixture fixture;
    struct Expected
    {
        const char* id;
        const char* name;
        float value;
    };
    // The mode default 1 / 9 is mode 1 of ten positions 0 to 9; ModePositionsAndOutputGainExtremes
    // shows the rounding.
    const Expected expected[] = {
        { "cmp_mode", "Compressor mode", 1.0f / 9.0f },
        { "thresh", "Threshold", 0.8f },
        { "ratio", "Ratio", 1.0f },
        { "attack", "Attack", 0.5f },
        { "release", "Release", 0.5f },
        { "sensbass", "Sensitivity bass", 0.5f },
        { "senslow", "Sensitivity lows", 0.5f },
        { "sensmid", "Sensitivity mids", 0.5f },
        { "senshigh", "Sensitivity highs", 0.5f },
        { "output", "Output gain", 0.5f },
        { "link", "Stereo link", 1.0f },
        { "limiter", "Output limiter", 0.0f },
        { "listen", "Listen sidechain", 0.0f },
        { "extreme", "Extreme mode", 0.0f },
    };

    const auto& parameters = fixture.processor->getParameters();
    ASSERT_EQ (parameters.size(), 14);
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        // paramID is only reachable through AudioProcessorParameterWithID; the ASSERT stops this
        // parameter's checks if the cast fails.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected[i].id);
        EXPECT_EQ (withId->getName (100), expected[i].name);
        EXPECT_FLOAT_EQ (withId->getValue(), expected[i].value);
        EXPECT_FLOAT_EQ (withId->getDefaultValue(), expected[i].value);
    }

    EXPECT_EQ (fixture.processor->getName(), "Quorvel Kestro Compressor");
    EXPECT_EQ (fixture.processor->getNumPrograms(), 1);
    EXPECT_EQ (fixture.processor->getProgramName (0), "Default");
    EXPECT_EQ (fixture.processor->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (fixture.processor->acceptsMidi());
    EXPECT_FALSE (fixture.processor->producesMidi());
}

TEST (CompressorParameters, OnlyMonoToMonoAndStereoToStereoAreAccepted)
{
    CompressorFixture fixture;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    // Only a matching mono or stereo pair is accepted: mismatched widths, a disabled input and the
    // multichannel sets are refused.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getDescription() + " -> " + c.output.getDescription());
        // Each layout has exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (fixture.processor->checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (CompressorCoefficients, DefaultsAt44100GiveTheDerivedValues)
{
    CompressorFixture fixture (44100.0);
    auto& p = *fixture.processor;
    // Called directly, so the coefficients can be read without processing any audio.
    p.PreCalculate();

    // The processing rate is four times the host rate: 4 × 44100 = 176400, and 4 × 48000 = 192000
    // below.
    EXPECT_EQ (p.GetProcessingSampleRate(), 176400.0);
    // Threshold 0.8 gives 1.0, threshold 0 gives 0.01 (-40 dB) and threshold 1 gives +10 dB. All
    // three fit a dB range of -40 to +10: -40 + 0.8 × 50 = 0 dB.
    EXPECT_EQ (p.thresholdLinear, 1.0f);
    EXPECT_EQ (p.ratioExponent, 1.0f);
    EXPECT_EQ (p.outputGainFactor, 1.0f);
    EXPECT_NEAR (p.attackRate, 8.3776e-05, 1e-9);
    EXPECT_NEAR (p.releaseRate, 2.0944e-05, 1e-9);
    // The release rate sets the fade-in time constant: 1 / (2.0944e-05 × 176400) ≈ 0.2707 s, the
    // length FreshInstanceFadesIn renders.
    EXPECT_NEAR (p.attackCoefficient, 3.5092e-04, 1e-8);
    EXPECT_NEAR (p.releaseCoefficient, 2.1933e-05, 1e-9);
    EXPECT_EQ (p.attackComplement, 1.0f - p.attackCoefficient);
    EXPECT_NEAR (p.bassCut->coefficient, 0.0034149, 1e-7);
    // Restated as coefficient × rate / 6, the bass-cut coefficient comes to about 100.4 at 176400.
    EXPECT_NEAR (p.bassCut->coefficient * 176400.0 / 6.0, 100.399, 1e-3);
    EXPECT_NEAR (p.rmsAttackLowpass->cutoff, 5.4772, 1e-4);
    EXPECT_NEAR (p.rmsReleaseLowpass->cutoff, 5.4772, 1e-4);
    EXPECT_EQ (p.rmsAttackLowpass->order, 4);
    // The limit is computed in double from a float constant, so the expected value repeats that
    // cast to compare exactly.
    EXPECT_EQ (p.rmsAttackLowpass->maxCutoff, 176400.0 * (double) 0.499f);
    EXPECT_FALSE (p.lowBandEqualizer->active);
    EXPECT_FALSE (p.midBandEqualizer->active);
    EXPECT_FALSE (p.highBandEqualizer->active);
    EXPECT_EQ (p.mode, 1);
    EXPECT_TRUE (p.linkOn);
    EXPECT_FALSE (p.limiterOn);
    EXPECT_FALSE (p.listenOn);
    // The meter's smoothing is 0.5 divided by the processing rate, compared exactly as float.
    EXPECT_EQ (p.outputLevelMeter.smoothing.load(), 0.5f / 176400.0f);
    EXPECT_TRUE (p.outputLevelMeter.ready.load());

    CompressorFixture at48k (48000.0);
    at48k.processor->PreCalculate();
    EXPECT_EQ (at48k.processor->outputLevelMeter.smoothing.load(), 0.5f / 192000.0f);
}

TEST (CompressorCoefficients, ModePositionsAndOutputGainExtremes)
{
    CompressorFixture fixture;
    // The switch from mode 0 to mode 1 lies at half of 1 / 9, consistent with rounding value × 9:
    // 0.0555 × 9 = 0.4995 gives 0, 0.0556 × 9 = 0.5004 gives 1.
    const std::pair<float, int> modes[] = { { 0.0f, 0 }, { 0.0555f, 0 }, { 0.0556f, 1 }, { 1.0f / 9.0f, 1 }, { 0.5f, 5 }, { 1.0f, 9 } };
    for (auto [value, expected] : modes)
    {
        SCOPED_TRACE (value);
        fixture.Set ("cmp_mode", value);
        EXPECT_EQ (fixture.processor->mode, expected);
    }

    fixture.Set ("output", 0.0f);
    // The output factor fits value³ × 8: 0 gives 0, 0.5 gives the default 1, 1 gives 8.
    EXPECT_EQ (fixture.processor->outputGainFactor, 0.0f);
    fixture.Set ("output", 1.0f);
    EXPECT_EQ (fixture.processor->outputGainFactor, 8.0f);
}

TEST (CompressorCoefficients, ExtremeSwitchWidensRangesAndTimeLaw)
{
    CompressorFixture fixture;
    auto& p = *fixture.processor;
    // Reads the text a parameter shows for any normalised value, whatever its current setting.
    auto text = [&] (const char* id, float value) { return fixture.Parameter (id).getText (value, 100); };

    p.PreCalculate();
    // Kept so the release rate can be compared after extreme is switched on and off again.
    const float normalRelease = p.releaseRate;
    EXPECT_EQ (text ("senslow", 0.25f), "+5.0 dB");
    EXPECT_EQ (text ("attack", 0.0f), "1 ms");

    fixture.Set ("extreme", 1.0f);
    // Extreme lowers the attack and release minima held by the parameters themselves.
    EXPECT_EQ (p.attackParam->minimum.load(), 5.001e-05f);
    EXPECT_EQ (p.releaseParam->minimum.load(), 0.0002001f);
    // The sensitivity range doubles from ±10 to ±20 dB. At 0.25 normally 10 - 0.25 × 20 = +5 dB,
    // in extreme 20 - 0.25 × 40 = +10 dB.
    EXPECT_EQ (text ("senslow", 0.25f), "+10.0 dB");
    EXPECT_EQ (text ("attack", 0.0f), "50 micros");
    EXPECT_GT (p.releaseRate, normalRelease); // e^6 / e^3 against e^4 / e^2

    fixture.Set ("senslow", 0.0f);
    // A nonzero band gain turns its equalizer on; the cached gain follows the widened ±20 dB
    // range.
    EXPECT_TRUE (p.lowBandEqualizer->active);
    EXPECT_EQ (p.lowBandEqualizer->cachedGainDb, 20.0f);
    fixture.Set ("senslow", 1.0f);
    EXPECT_EQ (p.lowBandEqualizer->cachedGainDb, -20.0f);

    // Switching extreme off must restore every minimum, the texts and the release rate exactly.
    fixture.Set ("extreme", 0.0f);
    EXPECT_EQ (p.attackParam->minimum.load(), 0.001001f);
    EXPECT_EQ (p.sensLowParam->minimum.load(), 10.0f);
    EXPECT_EQ (p.sensLowParam->maximum.load(), -10.0f);
    EXPECT_EQ (text ("senslow", 0.25f), "+5.0 dB");
    EXPECT_EQ (p.releaseRate, normalRelease);
}

//==============================================================================
TEST (CompressorProcessing, FreshInstanceFadesInWithTheReleaseTimeConstant)
{
    CompressorFixture fixture (44100.0);
    const double rate = 44100.0;
    // 0.2707 s of sine is one release time constant at the rate that PreCalculate derives.
    auto signal = TestRender::Sine (2, (int) (0.2707 * rate), 1000.0, rate, 1.0f);
    fixture.Process (signal);

    // Below the threshold the gain only releases: 1 - (1 - rate)^n, a 0.27 s time constant.
    EXPECT_NEAR (fixture.processor->gainLeft, 1.0 - std::exp (-1.0), 0.01);
    // Both channels release alike from a fresh instance.
    EXPECT_NEAR (fixture.processor->gainRight, 1.0 - std::exp (-1.0), 0.01);
}

TEST (CompressorProcessing, RatioZeroAppliesNoReductionInModesZeroToTwo)
{
    // Noise up to amplitude 2 goes well above full scale.
    const auto input = TestRender::Noise (2, 4096, 2.0f);

    // Mode 5 passes the input times the output gain, which is 1 at the default, so it serves as
    // the reference.
    auto reference = input;
    {
        CompressorFixture passThrough;
        passThrough.SetMode (5);
        passThrough.Process (reference);
    }

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        CompressorFixture fixture;
        fixture.SetMode (mode);
        // The lowest threshold with ratio 0 must still leave every sample bit for bit unchanged in
        // modes 0 to 2.
        fixture.Set ("thresh", 0.0f);
        fixture.Set ("ratio", 0.0f);
        auto output = input;
        fixture.Process (output);
        EXPECT_TRUE (TestRender::BitIdentical (output, reference));
    }
}

TEST (CompressorProcessing, ModeOneAboveTheSignalSettlesAtUnityGain)
{
    CompressorFixture fixture;
    // A signal of 0.9 stays below a +10 dB threshold, so only release acts.
    fixture.Set ("thresh", 1.0f); // +10 dB
    for (int i = 0; i < 176400 * 3; ++i)
        fixture.Run (0.9f, -0.9f);

    // Single precision stalls the released gain a hair below 1 (about -0.012 dB).
    EXPECT_NEAR (fixture.processor->gainLeft, 1.0f, 0.0015f);
    // The tolerance is relative: 0.15 % of each input's magnitude.
    const auto out = fixture.Run (0.5f, -0.25f);
    EXPECT_NEAR (out.left, 0.5f, 0.5f * 0.0015f);
    EXPECT_NEAR (out.right, -0.25f, 0.25f * 0.0015f);
}

TEST (CompressorProcessing, LinkSharesTheGainBetweenChannels)
{
    for (bool link : { false, true })
    {
        SCOPED_TRACE (link);
        CompressorFixture fixture;
        fixture.Set ("link", link ? 1.0f : 0.0f);
        // A square wave of period 64 drives the left channel only; the right stays silent.
        fixture.Set ("thresh", 0.0f); // -40 dB
        for (int i = 0; i < 176400 * 2; ++i)
            fixture.Run ((i % 64) < 32 ? 0.8f : -0.8f, 0.0f);

        auto& p = *fixture.processor;
        EXPECT_LT (p.gainLeft, 0.1f);
        // Linked, the silent right channel takes the left channel's reduction; unlinked, it
        // releases towards 1.
        if (link)
            EXPECT_NEAR (p.gainRight, p.gainLeft, 0.05f);
        else
            EXPECT_NEAR (p.gainRight, 1.0f, 0.0015f); // released, to float resolution
    }
}

TEST (CompressorProcessing, ListenOutputsTheDetectorSignalAndShowsNoReduction)
{
    CompressorFixture fixture;
    fixture.Set ("listen", 1.0f);
    fixture.Set ("thresh", 0.0f);

    BassCutFilter detector;
    // The reference detector gets a frequency of about 100.4, the same value the default bass-cut
    // coefficient restates in DefaultsAt44100.
    detector.Setup (std::exp (0.5f * 3.673131f + 2.7725887f), 176400.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float left = 0.5f + 0.3f * std::sin (0.01f * (float) i);
        const float right = -0.25f;
        float expectedLeft = 0.0f, expectedRight = 0.0f;
        detector.ProcessOne (left, right, expectedLeft, expectedRight);
        const auto out = fixture.Run (left, right);
        // Listening must output the detector's signal bit for bit; the index names the first
        // sample that differs.
        ASSERT_EQ (out.left, expectedLeft) << i;
        ASSERT_EQ (out.right, expectedRight) << i;
    }
    // While listening, the reduction meter shows nothing on either channel.
    EXPECT_EQ (fixture.processor->compressorReductionMeter.peak[0].load(), 0.0f);
    EXPECT_EQ (fixture.processor->compressorReductionMeter.peak[1].load(), 0.0f);
}

TEST (CompressorProcessing, LimiterFollowsItsSineCurve)
{
    CompressorFixture fixture;
    fixture.SetMode (5);
    fixture.Set ("limiter", 1.0f);

    // An input of 2.0 comes out at the ceiling 0.9885; the silent right channel stays 0 and shows
    // no limiting.
    auto out = fixture.Run (2.0f, 0.0f);
    EXPECT_EQ (out.left, 0.9885f);
    EXPECT_EQ (out.right, 0.0f);
    EXPECT_EQ (fixture.processor->limiterReductionMeter.peak[1].load(), 0.0f);

    // The sweep covers -20 to 20 in steps of 0.01, about 4000 samples, both polarities at once.
    for (float x = -20.0f; x <= 20.0f; x += 0.01f)
    {
        out = fixture.Run (x, -x);
        ASSERT_LE (std::abs (out.left), 0.9885f) << x;
        ASSERT_LE (std::abs (out.right), 0.9885f) << x;
    }
}

TEST (CompressorProcessing, ModeZeroAppliesItsGainTwice)
{
    CompressorFixture fixture;
    fixture.SetMode (0);
    fixture.Set ("thresh", 0.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = (i % 50) < 25 ? 0.7f : -0.7f;
        const auto out = fixture.Run (x, x);
        const float gain = fixture.processor->gainLeft;
        // Exact equality needs the same order of multiplication: the input times the gain, then
        // times the gain again.
        ASSERT_EQ (out.left, (x * gain) * gain) << i;
    }
    // After 20000 samples the gain has fallen below 0.5, so the doubled gain was actually tested
    // under reduction.
    EXPECT_LT (fixture.processor->gainLeft, 0.5f);
}

TEST (CompressorProcessing, MeanSquareModeHoldsOffForItsFirst5999Samples)
{
    CompressorFixture fixture;
    fixture.SetMode (2);
    fixture.Set ("thresh", 0.0f);
    // Mode 2 leaves its first 5999 samples untouched; the 6000th is already reduced below 0.5.
    for (int i = 0; i < 5999; ++i)
    {
        const auto out = fixture.Run (0.9f, -0.9f);
        ASSERT_EQ (out.left, 0.9f) << i;
    }
    EXPECT_LT (std::abs (fixture.Run (0.9f, -0.9f).left), 0.5f);
}

TEST (CompressorProcessing, ModeFourOnSilenceStaysSilent)
{
    CompressorFixture fixture;
    fixture.SetMode (4);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (fixture.Run (0.0f, 0.0f).left, 0.0f);
    EXPECT_NEAR (fixture.processor->gainLeft, 1.0f, 1e-6f);
}

TEST (CompressorProcessing, ModesFiveToNinePassTimesTheOutputGain)
{
    for (int mode = 5; mode <= 9; ++mode)
    {
        SCOPED_TRACE (mode);
        CompressorFixture fixture;
        fixture.SetMode (mode);
        fixture.Set ("output", 0.75f);
        // 0.75³ × 8 = 3.375, exact in float, and so is each input times it; for example, -3 ×
        // 3.375 = -10.125.
        const float gain = 0.75f * 0.75f * 0.75f * 8.0f;
        for (float x : { -3.0f, -0.5f, 0.0f, 0.125f, 1.0f, 7.0f })
        {
            const auto out = fixture.Run (x, -x);
            EXPECT_EQ (out.left, x * gain);
            EXPECT_EQ (out.right, -x * gain);
        }
    }
}

TEST (CompressorProcessing, ParameterChangedWithoutNotificationIsPolled)
{
    CompressorFixture fixture;
    // The first block has nothing to reduce; it only brings the processor to its default
    // threshold.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    fixture.Process (buffer);
    EXPECT_EQ (fixture.processor->thresholdLinear, 1.0f);

    // Only the polling at the start of a block can find this change, so a block of one sample is
    // enough.
    fixture.Parameter ("thresh").setValue (0.0f); // no listener hears this
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    fixture.Process (one);
    // Threshold 0 is -40 dB, which is 0.01 in linear terms.
    EXPECT_NEAR (fixture.processor->thresholdLinear, 0.01f, 1e-7f);
}

// The compressor with its coefficient set-ups counted.
struct CountingCompressor : KestroCompressorAudioProcessor
{
    // Counts each coefficient set-up, then does the normal one.
    void PreCalculate() override
    {
        ++setUps;
        KestroCompressorAudioProcessor::PreCalculate();
    }

    int setUps = 0;
};

TEST (CompressorProcessing, EachChangeSetsTheCoefficientsUpOnce)
{
    CountingCompressor processor;
    // The rate and block size are set before prepareToPlay, as a host does.
    processor.setRateAndBufferSizeDetails (44100.0, 64);
    processor.prepareToPlay (44100.0, 64);
    auto& knob = *FindParameterById (processor, "thresh");
    auto& otherKnob = *FindParameterById (processor, "ratio");
    auto& switchParameter = *FindParameterById (processor, "limiter");

    // The set-ups in the block of 64 host samples (256 at the processing rate) after the change.
    juce::AudioBuffer<float> block (2, 64);
    // Applies the change, zeroes the count, then processes one cleared block, so only the set-ups
    // that processBlock does are counted.
    auto setUpsAfter = [&] (const std::function<void()>& change) {
        change();
        processor.setUps = 0;
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        return processor.setUps;
    };

    struct Case
    {
        const char* change;
        std::function<void()> make;
        int setUps;
    };
    // The cases run in order on one processor: "none" gives 0 only because the first case has used
    // up the set-up that prepareToPlay left pending.
    const Case cases[] = {
        { "none since prepareToPlay", [] {}, 1 },
        { "none", [] {}, 0 },
        { "a knob, as a host automates it", [&] { knob.setValueNotifyingHost (0.3f); }, 1 },
        { "a switch", [&] { switchParameter.setValueNotifyingHost (1.0f); }, 1 },
        { "a knob set without notification, found by the polling", [&] { knob.setValue (0.4f); }, 1 },
        { "a burst: two knobs, one twice, and a switch",
          [&] {
              knob.setValueNotifyingHost (0.5f);
              otherKnob.setValueNotifyingHost (0.7f);
              switchParameter.setValueNotifyingHost (0.0f);
              knob.setValueNotifyingHost (0.6f);
          },
          1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        EXPECT_EQ (setUpsAfter (c.make), c.setUps);
    }
}

//==============================================================================
namespace
{
// What the followed settings reach: the detector's filter coefficients, the output gain and the
// crossfades' weights.
void ExpectTheSameFollowedState (const KestroCompressorAudioProcessor& a, const KestroCompressorAudioProcessor& b)
{
    // Compared exactly, so the glide must end on the very values a setting held from the start
    // gives.
    EXPECT_EQ (a.bassCut->coefficient, b.bassCut->coefficient);
    EXPECT_EQ (a.bassCut->complement, b.bassCut->complement);
    const std::pair<const QuorvelEqualizer<float>*, const QuorvelEqualizer<float>*> bands[] = {
        { a.lowBandEqualizer.get(), b.lowBandEqualizer.get() },
        { a.midBandEqualizer.get(), b.midBandEqualizer.get() },
        { a.highBandEqualizer.get(), b.highBandEqualizer.get() },
    };
    for (const auto& [bandA, bandB] : bands)
    {
        EXPECT_EQ (bandA->active, bandB->active);
        EXPECT_EQ (bandA->normalised.b0, bandB->normalised.b0);
        EXPECT_EQ (bandA->normalised.b1, bandB->normalised.b1);
        EXPECT_EQ (bandA->normalised.b2, bandB->normalised.b2);
        EXPECT_EQ (bandA->normalised.a1, bandB->normalised.a1);
        EXPECT_EQ (bandA->normalised.a2, bandB->normalised.a2);
    }
    EXPECT_EQ (a.anyBandActive, b.anyBandActive);
    EXPECT_EQ (a.outputGainFactor, b.outputGainFactor);
    // The crossfade weights must end exactly where they would be without a glide.
    EXPECT_EQ (a.listenMix.value, b.listenMix.value);
    EXPECT_EQ (a.limiterMix.value, b.limiterMix.value);
    EXPECT_EQ (a.detectorHearsOutput.value, b.detectorHearsOutput.value);
}
} // namespace

TEST (CompressorChanges, AChangeAfterAudioTakes40MillisecondsAndEndsWhereTheSettingHeldGives)
{
    struct Case
    {
        const char* id;
        float from, to;
    };
    const Case cases[] = {
        { "senslow", 0.5f, 0.0f },
        { "sensmid", 0.1f, 0.9f },
        { "senshigh", 0.5f, 1.0f },
        { "sensbass", 0.0f, 1.0f },
        { "output", 0.5f, 1.0f },
        { "listen", 0.0f, 1.0f },
        { "limiter", 1.0f, 0.0f },
        { "cmp_mode", 1.0f / 9.0f, 0.0f }, // to soft: the detector turns to the output
    };
    // 0.04 × 4 × 48000 = 7680 processing samples.
    constexpr int changeSamples = 7680; // 40 ms at 4 x 48 kHz

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // held gets the final value before any audio, so it takes the value at once and serves as
        // the end state to compare.
        CompressorFixture changed (48000.0), held (48000.0);
        changed.Set (c.id, c.from);
        held.Set (c.id, c.to);
        EXPECT_FALSE (held.processor->glidesMoving) << "before any audio a setting is taken at once";

        // The change comes after audio has run, which is what makes it glide.
        for (int i = 0; i < 1000; ++i)
            changed.Run (0.5f, -0.25f);
        changed.Set (c.id, c.to);
        // Counting from the sample of the change, samples 1 to 7679 are still gliding; the 7680th
        // (below) ends the glide.
        for (int i = 1; i < changeSamples; ++i)
        {
            changed.Run (0.5f, -0.25f);
            ASSERT_TRUE (changed.processor->glidesMoving) << "sample " << i;
        }
        changed.Run (0.5f, -0.25f);
        EXPECT_FALSE (changed.processor->glidesMoving);
        ExpectTheSameFollowedState (*changed.processor, *held.processor);
    }
}

//==============================================================================
TEST (CompressorMends, HotModeFourKeepsTheEnvelopeFiniteAndRecovers)
{
    CompressorFixture fixture;
    // Extreme mode with all three bands at 0 boosts the detector by +20 dB each; with a square
    // wave of 20 on the left and a constant 20 on the right, this drives mode 4 as hard as the
    // settings allow.
    fixture.Set ("extreme", 1.0f);
    for (const char* band : { "senslow", "sensmid", "senshigh" })
        fixture.Set (band, 0.0f);
    fixture.SetMode (4);
    for (int i = 0; i < 20000; ++i)
    {
        const auto out = fixture.Run (20.0f * ((i % 40) < 20 ? 1.0f : -1.0f), 20.0f);
        ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << i;
    }
    EXPECT_TRUE (std::isfinite (fixture.processor->gainLeft));

    // Switching from the hot mode 4 envelope to modes 0 and 1 must keep every output finite.
    for (int mode : { 0, 1 })
    {
        fixture.SetMode (mode);
        for (int i = 0; i < 2000; ++i)
        {
            const auto out = fixture.Run (0.5f, -0.5f);
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << mode << " " << i;
        }
    }
}

TEST (CompressorMends, LeavingTheSineModesNeverBoosts)
{
    for (int sineMode : { 3, 4 })
    {
        SCOPED_TRACE (sineMode);
        CompressorFixture fixture;
        fixture.SetMode (sineMode);
        for (int i = 0; i < 20000; ++i)
            fixture.Run (3.0f, -3.0f);
        // The sine modes push the gain above 1 on a loud input, which sets up the switch below.
        ASSERT_GT (fixture.processor->gainLeft, 1.0f);

        // After switching to mode 1, a square wave of amplitude 2 must never come out louder than
        // 2, whatever gain the sine mode left.
        fixture.SetMode (1);
        for (int i = 0; i < 20000; ++i)
        {
            const float x = (i % 100) < 50 ? 2.0f : -2.0f;
            const auto out = fixture.Run (x, -x);
            ASSERT_LE (std::abs (out.left), 2.0f) << i;
            ASSERT_LE (std::abs (out.right), 2.0f) << i;
        }
    }
}

//==============================================================================
TEST (CompressorBypass, ReturnsTheInputDelayedByTheReportedLatency)
{
    CompressorFixture fixture (48000.0);
    const int latency = fixture.processor->getLatencySamples();
    // The latency reported at 48 kHz is 59 host samples.
    ASSERT_EQ (latency, 59);

    const auto input = TestRender::Noise (2, 4096, 0.5f, 7);
    auto processed = input;
    // The first half is processed normally and the second half is bypassed in place, in the same
    // buffer.
    juce::AudioBuffer<float> first (processed.getArrayOfWritePointers(), 2, 0, 2048);
    fixture.Process (first);

    // Bypass from the middle on: its first samples are the last inputs of the processed part.
    for (auto* meter : { &fixture.processor->compressorReductionMeter, &fixture.processor->limiterReductionMeter })
        meter->peak[0] = meter->peak[1] = 0.0f;
    fixture.processor->outputLevelMeter.peak[0] = 0.0f;
    // Kept to check that the mean square of the reduction decays during bypass instead of holding.
    const float reductionMean = fixture.processor->compressorReductionMeter.meanSquare[0];
    juce::AudioBuffer<float> second (processed.getArrayOfWritePointers(), 2, 2048, 2048);
    juce::MidiBuffer midi;
    fixture.processor->processBlockBypassed (second, midi);

    // Bypassed sample i is input i - 59, so the first 59 bypassed samples are inputs 1989 to 2047
    // from the processed half.
    for (int c = 0; c < 2; ++c)
        for (int i = 2048; i < 4096; ++i)
            ASSERT_EQ (processed.getSample (c, i), input.getSample (c, i - latency)) << c << " " << i;

    // Bypass still feeds the output meter but shows no reduction.
    EXPECT_GT (fixture.processor->outputLevelMeter.peak[0].load(), 0.4f);
    EXPECT_EQ (fixture.processor->compressorReductionMeter.peak[0].load(), 0.0f);
    EXPECT_LT (fixture.processor->compressorReductionMeter.meanSquare[0].load(), reductionMean);
}

TEST (CompressorBypass, WorksWithoutPrepareToPlay)
{
    // No prepareToPlay is called before the bypass.
    std::unique_ptr<KestroCompressorAudioProcessor> processor (
        static_cast<KestroCompressorAudioProcessor*> (createPluginFilter()));
    auto buffer = TestRender::Noise (2, 256, 0.5f);
    const auto input = buffer;
    juce::MidiBuffer midi;
    processor->processBlockBypassed (buffer, midi);
    EXPECT_TRUE (TestRender::BitIdentical (buffer, input)); // no latency reported yet
}
} // namespace
