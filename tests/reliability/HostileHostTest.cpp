// Hosts that break the rules: processing before prepareToPlay, sample rates that are not
// rates, rates changed mid-stream, blocks of any size, layouts switched under the plug-in,
// endless prepare/release cycles, the editor closed while audio runs. No crash, and the audio
// is the design's: at the fallback rate where the host's rate is invalid.

#include "CompressorFixture.h"
#include "MessagePump.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

std::unique_ptr<KestroCompressorAudioProcessor> Create()
{
    return std::unique_ptr<KestroCompressorAudioProcessor> (
        static_cast<KestroCompressorAudioProcessor*> (createPluginFilter()));
}

void Prepare (juce::AudioProcessor& processor, double rate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
}

void SetLayout (juce::AudioProcessor& processor, const Set& channels)
{
    // ASSERT_TRUE inside a void helper returns only from this helper, so a rejected layout is
    // reported but the calling test keeps running with whatever layout the processor kept.
    ASSERT_TRUE (processor.setBusesLayout ({ { channels }, { channels } }));
}

// Loud enough to compress: noise with a sine on top.
juce::AudioBuffer<float> TestSignal (int channels, int samples, int seed = 1)
{
    // Noise at 0.3 plus a 330 Hz sine at 0.6, always generated as if at 48000 Hz, so every render
    // at any rate is fed exactly the same samples.
    auto signal = TestRender::Noise (channels, samples, 0.3f, seed);
    const auto sine = TestRender::Sine (channels, samples, 330.0, 48000.0, 0.6f);
    for (int c = 0; c < channels; ++c)
        signal.addFrom (c, 0, sine, c, 0, samples);
    return signal;
}

// True only when TestRender finds no NaN or infinite sample in any channel.
bool AllFinite (const juce::AudioBuffer<float>& buffer)
{
    return TestRender::CountNonFinite (buffer) == 0;
}

// A clean render: a fresh instance prepared once at this rate, in 512-sample blocks.
juce::AudioBuffer<float> CleanRender (double rate, const juce::AudioBuffer<float>& input)
{
    // A fresh instance per call, so no state from an earlier render can reach the reference.
    auto processor = Create();
    Prepare (*processor, rate, 512);
    auto output = input;
    // The copy is rendered in place, which leaves the caller's input untouched for the next
    // comparison.
    TestRender::InBlocks (*processor, output, 512);
    return output;
}
} // namespace

//==============================================================================
TEST (HostileHost, ProcessingBeforePrepareToPlayRunsTheDesignAtTheFallbackRate)
{
    // Until prepareToPlay the factor is 1 and the rate unknown: the per-sample path runs in place
    // at 96000 Hz. The expected output is that path driven sample by sample.
    const auto input = TestSignal (2, 20000);

    // No Prepare call at all: the instance processes with the rate and factor it was constructed
    // with.
    auto processor = Create();
    auto output = input;
    TestRender::InBlocks (*processor, output, 512);
    // With the factor at 1, the reported latency must also be zero.
    EXPECT_EQ (processor->GetProcessingSampleRate(), 96000.0);
    EXPECT_EQ (processor->getLatencySamples(), 0);

    // A second untouched instance drives the per-sample path directly, one sample at a time,
    // without any block processing.
    auto reference = Create();
    juce::AudioBuffer<float> expected (2, input.getNumSamples());
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // The two channels are clamped to different ranges before the call, matching what the
        // block path must feed in; changing either range breaks the bit-identical check.
        const float left = juce::jlimit (-30.0f, 20.0f, input.getSample (0, i));
        const float right = juce::jlimit (-20.0f, 20.0f, input.getSample (1, i));
        // A pending pre-calculation is served before the sample it applies to, at the same point
        // in the stream as in the block path; served later, the first samples would use different
        // coefficients.
        if (reference->preCalculateRequested)
        {
            reference->preCalculateRequested = false;
            reference->PreCalculate();
        }
        const auto pair = reference->ProcessPerSample ({ left, right });
        expected.setSample (0, i, pair.left);
        expected.setSample (1, i, pair.right);
    }

    // Bit identity, not closeness: any extra filtering, gain or reordering in the unprepared block
    // path would fail it.
    EXPECT_TRUE (TestRender::BitIdentical (output, expected));
}

TEST (HostileHost, RatesThatAreNotRatesFallBackTo96000AndExtremeRatesWork)
{
    const auto input = TestSignal (2, 48000);
    // The reference is a normal render at 96000 Hz, which each invalid rate below must reproduce
    // bit for bit.
    const auto at96000 = CleanRender (96000.0, input);

    // Zero, tiny, negative, just under a thousand, absurdly large, NaN and infinity each go
    // through the full prepare-and-render path.
    for (const double invalid : { 0.0, 1.0, -48000.0, 999.0, 1.0e12, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity() })
    {
        SCOPED_TRACE (invalid);
        EXPECT_TRUE (TestRender::BitIdentical (CleanRender (invalid, input), at96000));
    }

    // Valid extremes: the time constants are the same in seconds, so a sine below the threshold
    // comes out at its own level once the fade-in from silence is over.
    for (const double rate : { 8000.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        // 2.5 seconds at each rate: 20000 samples at 8000 Hz and 1920000 at 768000 Hz.
        const int samples = (int) (2.5 * rate);
        const auto sine = TestRender::Sine (2, samples, 200.0, rate, 0.5f);
        const auto output = CleanRender (rate, sine);
        ASSERT_TRUE (AllFinite (output));
        // The last quarter second: 2000 samples at 8000 Hz, 192000 at 768000 Hz.
        const int tail = (int) (0.25 * rate);
        // A 0.5 sine has an RMS of about 0.354, so the output's tail must land between about 0.334
        // and 0.374.
        EXPECT_NEAR (TestRender::Rms (output, samples - tail, tail), TestRender::Rms (sine, samples - tail, tail), 0.02f);
    }
}

TEST (HostileHost, SampleRateChangedMidStreamGivesTheNewRatesCoefficients)
{
    auto processor = Create();
    // The first stream at 44100 Hz leaves state behind that the second prepare, with no release in
    // between, must replace.
    Prepare (*processor, 44100.0, 512);
    auto first = TestSignal (2, 22050);
    TestRender::InBlocks (*processor, first, 512);

    Prepare (*processor, 96000.0, 512);
    auto second = TestSignal (2, 48000, 2);
    TestRender::InBlocks (*processor, second, 512);
    ASSERT_TRUE (AllFinite (first));
    ASSERT_TRUE (AllFinite (second));

    // A fresh instance prepared once at 96000 Hz gives the values the re-prepared instance must
    // match exactly.
    auto fresh = Create();
    Prepare (*fresh, 96000.0, 512);
    auto block = TestSignal (2, 512);
    // One block is processed, so any pre-calculation the fresh instance defers until audio runs
    // has happened before its members are compared.
    TestRender::InBlocks (*fresh, block, 512);

    // At 96000 Hz the processing rate must be four times the host rate.
    EXPECT_EQ (processor->GetProcessingSampleRate(), 96000.0 * 4);
    EXPECT_EQ (processor->attackRate, fresh->attackRate);
    EXPECT_EQ (processor->releaseRate, fresh->releaseRate);
    // Exact equality: the coefficients and meter smoothing must depend only on the current rate,
    // not on the 44100 Hz preparation before it.
    EXPECT_EQ (processor->outputLevelMeter.smoothing.load(), fresh->outputLevelMeter.smoothing.load());

    // A rate that is not a rate mid-stream keeps the last valid one.
    Prepare (*processor, 0.0, 512);
    auto third = TestSignal (2, 4096, 3);
    TestRender::InBlocks (*processor, third, 512);
    ASSERT_TRUE (AllFinite (third));
    // After a prepare at 0 Hz, the processing rate and attack coefficient are those of the last
    // valid rate, 96000 Hz.
    EXPECT_EQ (processor->GetProcessingSampleRate(), 96000.0 * 4);
    EXPECT_EQ (processor->attackRate, fresh->attackRate);
}

TEST (HostileHost, BlocksOfAnySizeGiveTheSameAudio)
{
    constexpr int total = 300000;
    const auto input = TestSignal (2, total);
    // The reference uses steady 512-sample blocks; every irregular split below must match it bit
    // for bit.
    const auto expected = CleanRender (48000.0, input);

    // Empty blocks, single samples, odd sizes and blocks far beyond the announced 512 come first,
    // together 132777 samples.
    std::vector<int> sizes { 0, 1, 7, 0, 32768, 100000, 0, 1 };
    std::mt19937 random (5);
    int used = 0;
    for (int size : sizes)
        used += size;
    while (used < total)
    {
        // Random sizes from 0 to 4999, with the last one cut so the sizes add up to exactly
        // 300000.
        const int size = std::min (total - used, (int) (random() % 5000));
        sizes.push_back (size);
        used += size;
    }

    auto processor = Create();
    Prepare (*processor, 48000.0, 512); // the host announces 512 and sends whatever it likes
    auto output = input;
    juce::MidiBuffer midi;
    int start = 0;
    for (int size : sizes)
    {
        // Each block is a view into the output buffer at the running offset, so the whole buffer
        // is processed in place and in order.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, size);
        processor->processBlock (block, midi);
        start += size;
    }

    EXPECT_TRUE (TestRender::BitIdentical (output, expected));
}

TEST (HostileHost, LayoutsSwitchedBetweenMonoAndStereoInAnyOrder)
{
    struct Step
    {
        const char* label;
        Set layout;
        bool prepare;
        int bufferChannels; // a sloppy host's buffer may not match the layout
    };
    const Step steps[] = {
        { "stereo", Set::stereo(), true, 2 },
        { "mono", Set::mono(), true, 1 },
        { "stereo again", Set::stereo(), true, 2 },
        { "mono without prepare", Set::mono(), false, 1 },
        { "stereo without prepare", Set::stereo(), false, 2 },
        { "mono layout, stereo buffer", Set::mono(), true, 2 },
        { "stereo layout, mono buffer", Set::stereo(), true, 1 },
        { "stereo layout, no channels", Set::stereo(), false, 0 },
        { "mono layout, four channels", Set::mono(), false, 4 },
        { "back to stereo", Set::stereo(), true, 2 },
    };

    auto processor = Create();
    juce::MidiBuffer midi;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        // The layout is set even on steps that skip prepare, so the processor meets layout changes
        // it was not prepared for.
        SetLayout (*processor, step.layout);
        if (step.prepare)
            Prepare (*processor, 48000.0, 512);

        // At least one channel is generated even for the zero-channel step, which then uses only
        // an empty buffer.
        auto signal = TestSignal (std::max (step.bufferChannels, 1), 24000);
        if (step.bufferChannels == 0)
        {
            // 512 samples but no channels, through both paths; nothing is checked except that
            // neither call crashes.
            juce::AudioBuffer<float> empty (0, 512);
            processor->processBlock (empty, midi);
            processor->processBlockBypassed (empty, midi);
            continue;
        }
        TestRender::InBlocks (*processor, signal, 512);
        ASSERT_TRUE (AllFinite (signal));
        // The second half, samples 12000 to 24000, must keep an RMS above 0.05.
        EXPECT_GT (TestRender::Rms (signal, 12000, 12000), 0.05f) << "the audio went silent";
        // The already processed signal goes through the bypassed path as well.
        TestRender::InBlocks (*processor, signal, 512, true);
        ASSERT_TRUE (AllFinite (signal));
    }
}

TEST (HostileHost, AHundredPrepareAndReleaseCyclesChangeNothing)
{
    const auto input = TestSignal (2, 24000);
    const auto expected = CleanRender (48000.0, input);

    auto processor = Create();
    std::mt19937 random (9);
    // A rate of 0 and a block size of 0 put invalid values into the cycles too.
    const double rates[] = { 44100.0, 48000.0, 96000.0, 0.0, 192000.0 };
    const int blockSizes[] = { 32, 512, 4096, 1, 0 };
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        Prepare (*processor, rates[random() % std::size (rates)], blockSizes[random() % std::size (blockSizes)]);
        processor->releaseResources();
    }
    // After the hundred cycles, one ordinary prepare must give exactly the fresh instance's
    // render; any state kept from a cycle would show here.
    Prepare (*processor, 48000.0, 512);
    auto output = input;
    TestRender::InBlocks (*processor, output, 512);
    EXPECT_TRUE (TestRender::BitIdentical (output, expected));

    // And with audio between the cycles: the audio stays finite.
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // Rates in a fixed rotation that includes 0 Hz; 700 samples make one full 512-sample block
        // and a partial one of 188.
        Prepare (*processor, rates[(size_t) cycle % std::size (rates)], 512);
        auto block = TestSignal (2, 700, cycle);
        // Cycles 0, 7, 14 and so on process through the bypassed path.
        TestRender::InBlocks (*processor, block, 512, cycle % 7 == 0);
        ASSERT_TRUE (AllFinite (block)) << "cycle " << cycle;
        processor->releaseResources();
    }
}

TEST (HostileHost, EditorOpenedAndClosedByTheHostWhileAudioRuns)
{
    auto processor = Create();
    Prepare (*processor, 48000.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, nonFinite { 0 };
    std::thread audio ([&] {
        auto signal = TestSignal (2, 512);
        juce::MidiBuffer midi;
        while (! stop)
        {
            // Each block starts from the same 512 input samples, so a non-finite output can only
            // come from the processor's own state.
            auto block = signal;
            {
                // Held the way a plug-in client holds it while processing, so the editor's
                // construction and destruction contend with it as they would in a host.
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (block, midi);
            }
            nonFinite += AllFinite (block) ? 0 : 1;
            ++blocks;
        }
    });

    for (int opening = 0; opening < 20; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // Every third opening pumps messages for 40 rather than 5, so some editors live long
        // enough for their timers to fire.
        MessagePump::RunFor (opening % 3 == 0 ? 40 : 5);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        editor.reset(); // the host closes the window
        // Destroying the editor must clear the processor's active editor immediately.
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
        MessagePump::RunFor (opening % 2 == 0 ? 20 : 0); // timers already queued must find nothing
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (nonFinite.load(), 0);
}
