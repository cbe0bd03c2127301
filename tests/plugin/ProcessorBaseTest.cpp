// The processor base: oversampled per-sample driver, pre-calculation schedule, latency, layouts
// and the memory an instance takes.
#include "PluginProcessor.h"
#include "RecordingProcessor.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

namespace
{
using StereoSample = juce::AudioProcessorQuorvel::StereoSample;

// Creates a RecordingProcessor with the given factor. It sets an input and an output bus with the
// same layout, then prepares at the given rate with 512-sample blocks. The layout is set before
// prepareToPlay, so the oversampler is built for that channel count.
struct Prepared
{
    explicit Prepared (int factor = 4, double rate = 44100.0, int channels = 2)
        : processor (factor)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (rate, 512);
        processor.prepareToPlay (rate, 512);
    }

    void Process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    RecordingProcessor processor;
};

TEST (ProcessorBase, OneHostBlockBecomesFourTimesAsManyPairsAndOneBufferCall)
{
    Prepared host (4);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    host.Process (buffer);

    // 512 host samples at factor 4 give 2048 stereo pairs, all handed over in a single per-buffer
    // call.
    EXPECT_EQ (host.processor.samplesProcessed, 2048);
    ASSERT_EQ (host.processor.perBufferCounts.size(), 1u);
    EXPECT_EQ (host.processor.perBufferCounts[0], 2048);
}

TEST (ProcessorBase, EmptyBlockCallsProcessPerBufferWithZeroAndProcessesNothing)
{
    // Both the direct path and the oversampled path are checked.
    for (int factor : { 1, 4 })
    {
        SCOPED_TRACE (factor);
        Prepared host (factor);
        juce::AudioBuffer<float> buffer (2, 0);
        host.Process (buffer);
        EXPECT_EQ (host.processor.samplesProcessed, 0);
        // A block of zero samples still makes exactly one per-buffer call, with a count of 0.
        ASSERT_EQ (host.processor.perBufferCounts.size(), 1u);
        EXPECT_EQ (host.processor.perBufferCounts[0], 0);
    }
}

TEST (ProcessorBase, InputPairsAreLimitedAndNotANumberReadsAsZero)
{
    Prepared host (1);
    host.processor.recordInputs = true;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float left[] = { -25.0f, 25.0f, nan, -inf, inf, 0.5f };
    const float right[] = { -25.0f, 25.0f, nan, -inf, inf, -0.5f };
    // Both channels are held at 20 or below, infinity included, and NaN reads as 0. The lower
    // limits, per channel, are the ones this table shows.
    const StereoSample expected[] = { { -25.0f, -20.0f }, { 20.0f, 20.0f }, { 0.0f, 0.0f }, { -30.0f, -20.0f }, { 20.0f, 20.0f }, { 0.5f, -0.5f } };

    juce::AudioBuffer<float> buffer (2, 6);
    for (int i = 0; i < 6; ++i)
    {
        buffer.setSample (0, i, left[i]);
        buffer.setSample (1, i, right[i]);
    }
    host.Process (buffer);

    ASSERT_EQ (host.processor.inputs.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (host.processor.inputs[i].left, expected[i].left);
        EXPECT_EQ (host.processor.inputs[i].right, expected[i].right);
    }
}

TEST (ProcessorBase, MonoLayoutHandsEqualPairsAndWritesBackOnlyLeft)
{
    Prepared host (1, 44100.0, 1);
    host.processor.recordInputs = true;
    // The hook doubles left and returns 99 on the right, so the output shows which channel is
    // written back.
    host.processor.hook = [] (StereoSample in) { return StereoSample { in.left * 2.0f, 99.0f }; };

    juce::AudioBuffer<float> buffer (1, 4);
    for (int i = 0; i < 4; ++i)
        buffer.setSample (0, i, 0.1f * (float) (i + 1));
    host.Process (buffer);

    for (int i = 0; i < 4; ++i)
    {
        // The one mono channel is handed over as equal left and right, and only left returns: 0.1
        // comes back as 0.2, and the 99 is dropped.
        EXPECT_EQ (host.processor.inputs[(size_t) i].left, host.processor.inputs[(size_t) i].right);
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 0.2f * (float) (i + 1));
    }
}

TEST (ProcessorBase, PreCalculateRunsBeforeFirstSampleAndOncePerBurstOfRequests)
{
    Prepared host (1);
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();

    // A request made while sample 40 is processed takes effect before sample 41, however many.
    host.processor.hook = [&] (StereoSample in) {
        if (host.processor.samplesProcessed == 41)
            for (int i = 0; i < 10; ++i)
                host.processor.RequestPreCalculate();
        return in;
    };
    host.Process (buffer);
    // Ten requests while one sample is processed give one recalculation, at 41, after the first
    // one at 0.
    EXPECT_EQ (host.processor.preCalculateAt, (std::vector<long long> { 0, 41 }));

    // A host-side parameter change between blocks: one more, at the next sample.
    host.processor.getParameters()[0]->setValueNotifyingHost (0.25f);
    host.processor.getParameters()[1]->setValueNotifyingHost (0.75f);
    host.Process (buffer);
    // Two parameter changes before the second block give a single recalculation, at sample 100,
    // the first of that block.
    EXPECT_EQ (host.processor.preCalculateAt, (std::vector<long long> { 0, 41, 100 }));

    // prepareToPlay alone also asks for one.
    host.processor.prepareToPlay (44100.0, 512);
    host.Process (buffer);
    EXPECT_EQ (host.processor.preCalculateAt.back(), 200);
    // After a fresh prepareToPlay the third block starts at sample 200, and one recalculation runs
    // there.
    EXPECT_EQ (host.processor.preCalculateAt.size(), 4u);
}

TEST (ProcessorBase, PreCalculateRunsPeriodicallyEvery4194303Samples)
{
    Prepared host (1);
    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    // 4194303 is 2^22 - 1, so 4096-sample blocks never line up with it; hitting the exact sample
    // shows the schedule counts samples, not blocks.
    const long long total = 2LL * 4194303 + 10;
    while (host.processor.samplesProcessed < total)
        host.Process (buffer);

    ASSERT_GE (host.processor.preCalculateAt.size(), 3u);
    EXPECT_EQ (host.processor.preCalculateAt[0], 0);
    EXPECT_EQ (host.processor.preCalculateAt[1], 4194303);
    EXPECT_EQ (host.processor.preCalculateAt[2], 2 * 4194303);
}

TEST (ProcessorBase, ProcessingRateFallsBackToLastValidHostRate)
{
    RecordingProcessor processor (4);
    processor.prepareToPlay (0.0, 512);
    processor.setRateAndBufferSizeDetails (0.0, 512);
    // With no valid rate seen yet, the processing rate is the 96000 fallback times factor 4.
    EXPECT_EQ (processor.GetProcessingSampleRate(), 96000.0 * 4);

    processor.setRateAndBufferSizeDetails (44100.0, 512);
    EXPECT_EQ (processor.GetProcessingSampleRate(), 44100.0 * 4);

    // 0, 999, 1e11 and NaN all count as invalid and keep the last valid rate, 44100, in force.
    for (double invalid : { 0.0, 999.0, 1.0e11, std::numeric_limits<double>::quiet_NaN() })
    {
        processor.setRateAndBufferSizeDetails (invalid, 512);
        EXPECT_EQ (processor.GetProcessingSampleRate(), 44100.0 * 4) << invalid;
    }
}

TEST (ProcessorBase, FactorOneProcessesInPlaceWithoutOversamplerOrLatency)
{
    Prepared host (1);
    host.processor.hook = [] (StereoSample in) { return StereoSample { in.left + 1.0f, in.right - 1.0f }; };
    juce::AudioBuffer<float> buffer (2, 8);
    buffer.clear();
    host.Process (buffer);

    EXPECT_EQ (host.processor.oversampler, nullptr);
    EXPECT_EQ (host.processor.getLatencySamples(), 0);
    // At factor 1 the hook's output is written straight to the buffer: 0 plus 1 on the left and 0
    // minus 1 on the right.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 7), -1.0f);
}

TEST (ProcessorBase, LatencyIsReportedAtPrepareAndMatchesTheImpulseDelay)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        Prepared host (4, rate);
        const int latency = host.processor.getLatencySamples();
        // The reported latency is 59 samples at both rates.
        EXPECT_EQ (latency, 59);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        host.Process (buffer);

        // The energy centroid is the sum of i times x squared over the sum of x squared; an
        // impulse at 0 delayed by the oversampler should centre between 59 and 60.
        double moment = 0.0, sum = 0.0;
        for (int i = 0; i < 512; ++i)
        {
            const double energy = (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            moment += energy * i;
            sum += energy;
        }
        const double centroid = moment / sum;
        EXPECT_GT (centroid, latency);
        EXPECT_LT (centroid, latency + 1);
    }
}

TEST (ProcessorBase, LongBlocksGiveTheSameSamplesAsShortOnes)
{
    // 132769 samples are enough for a long block to end at an odd point and for the 100000-sample
    // block to leave a remainder.
    const auto input = TestRender::Noise (2, 100000 + 32769, 0.5f);

    auto reference = input;
    {
        Prepared host (4);
        TestRender::InBlocks (host.processor, reference, 512);
    }

    for (int blockSize : { 32768, 32769, 100000 })
    {
        SCOPED_TRACE (blockSize);
        Prepared host (4);
        auto output = input;
        TestRender::InBlocks (host.processor, output, blockSize);
        // Bit for bit, the output must not depend on how the host cuts the signal into blocks.
        EXPECT_TRUE (TestRender::BitIdentical (output, reference));
        // No per-buffer call exceeds 4 times 32768 pairs, so long host blocks are split into
        // pieces of at most 32768 host samples.
        for (int count : host.processor.perBufferCounts)
            EXPECT_LE (count, 4 * 32768);
    }
}

TEST (ProcessorBase, LayoutChangeFromMonoToStereoRebuildsTheOversampler)
{
    Prepared host (4, 44100.0, 1);
    // The oversampler is built for one channel because the layout was mono when prepared.
    EXPECT_EQ (host.processor.builtOversamplerChannels, 1);

    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    host.Process (mono);

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    host.processor.setBusesLayout (stereo);
    host.processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (host.processor.builtOversamplerChannels, 2);

    // Without a prepareToPlay the block itself triggers the rebuild.
    host.processor.setBusesLayout ([] {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        return layout;
    }());
    host.Process (mono);
    EXPECT_EQ (host.processor.builtOversamplerChannels, 1);

    host.processor.setBusesLayout (stereo);
    auto signal = TestRender::Sine (2, 256, 1000.0, 44100.0, 0.5f);
    host.Process (signal);
    EXPECT_EQ (host.processor.builtOversamplerChannels, 2);
    // Every output sample is finite, so the oversampler rebuilt for stereo handles both channels.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            EXPECT_TRUE (std::isfinite (signal.getSample (c, i)));
}
} // namespace

namespace
{
// The process's resident memory in bytes, as the kernel counts it.
long ResidentBytes()
{
    // The second field of statm is the resident page count; if the file cannot be read or parsed,
    // the result is 0.
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    // Pages are converted to bytes with the system page size.
    return resident * sysconf (_SC_PAGESIZE);
}
} // namespace

TEST (ProcessorBase, ScratchArraysAreZeroAndTakeNoMemoryUntilUsed)
{
    constexpr int instances = 64;
    constexpr double mebibyte = 1024.0 * 1024.0;
    // Two scratch arrays of ScratchLength floats each make up the memory that must not be resident
    // after construction.
    const size_t scratchBytes = 2 * sizeof (float) * (size_t) juce::AudioProcessorQuorvel::ScratchLength;

    // Instances of the compressor as a host creates them, before anything is prepared.
    const long before = ResidentBytes();
    std::vector<std::unique_ptr<juce::AudioProcessorQuorvel>> processors;
    for (int i = 0; i < instances; ++i)
        processors.push_back (std::unique_ptr<juce::AudioProcessorQuorvel> (static_cast<juce::AudioProcessorQuorvel*> (createPluginFilter())));
    const double perInstance = (double) (ResidentBytes() - before) / instances;
    std::printf ("[ figure   ] %d instances: %.3f MiB resident each (scratch arrays %.1f MiB each)\n", instances,
                 perInstance / mebibyte, (double) scratchBytes / mebibyte);
    // Each instance may add less than an eighth of its scratch arrays to resident memory.
    EXPECT_LT (perInstance, (double) scratchBytes / 8);

    auto& first = *processors.front();
    // Only every 997th element is read, so a check of all 64 instances would not touch every page;
    // one instance is enough to show the arrays read as zero.
    for (auto* scratch : { first.scratchA.get(), first.scratchB.get() })
        for (int i = 0; i < juce::AudioProcessorQuorvel::ScratchLength; i += 997)
            ASSERT_EQ (scratch[i], 0.0f) << i;
    // Writing the last element checks that the array reaches its full length.
    first.scratchA[juce::AudioProcessorQuorvel::ScratchLength - 1] = 1.0f; // writable to the end
}
