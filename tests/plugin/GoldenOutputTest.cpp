// The output of a fixed input through every mode, compared sample for sample with the output
// recorded from the straightforward implementation. Optimisations must not change one bit.
// Re-record (only after a deliberate change of the sound) with KESTRO_RECORD_GOLDEN=1.

#include "CompressorFixture.h"
#include "GoldenCases.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using namespace GoldenCases;

// Runs the case's settings and the stimulus through a fresh fixture at the recorded rate and
// returns the processed stimulus. Blocks are recordedBlockSize long with a shorter last one: a
// length of 1000 with blocks of 256 gives 256, 256, 256 and 232.
juce::AudioBuffer<float> Render (const GoldenCase& golden)
{
    CompressorFixture fixture (recordedRate);
    for (const auto& setting : golden.settings)
        fixture.Parameter (setting.id).setValueNotifyingHost (setting.value);

    auto signal = Stimulus();
    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < length; start += recordedBlockSize, ++block)
    {
        // The view shares the signal's channel memory from start on, so processing writes the
        // output into signal itself, which is why Render returns signal.
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, juce::jmin (recordedBlockSize, length - start));
        // Automation is set before each block and indexed by the block's number, so the threshold
        // changes only at block boundaries.
        if (golden.automateThreshold)
            fixture.Parameter ("thresh").setValueNotifyingHost (AutomatedThreshold (block));
        if (golden.bypassed)
            fixture.processor->processBlockBypassed (view, midi);
        else
            fixture.processor->processBlock (view, midi);
    }
    return signal;
}

// Every sample's bits; on a difference, how many samples differ, the first and the largest.
testing::AssertionResult SameBits (const float* recorded, const juce::AudioBuffer<float>& output)
{
    int differing = 0, firstChannel = 0, firstSample = 0;
    double largest = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            // The recorded data holds all of channel 0 and then all of channel 1.
            const float want = recorded[c * length + i];
            const float got = output.getSample (c, i);
            // Comparing bytes instead of using == tells 0.0 from -0.0 and lets a NaN match an
            // identical NaN.
            if (std::memcmp (&want, &got, sizeof (float)) == 0)
                continue;
            if (differing++ == 0)
                firstChannel = c, firstSample = i;
            largest = std::max (largest, std::abs ((double) got - (double) want));
        }

    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differing << " of " << 2 * length << " samples differ, the first at channel "
                                       << firstChannel << " sample " << firstSample << " (recorded "
                                       << recorded[firstChannel * length + firstSample] << ", now "
                                       << output.getSample (firstChannel, firstSample) << "); largest difference " << largest;
}

class GoldenOutput : public ::testing::TestWithParam<size_t>
{
};

TEST_P (GoldenOutput, EveryModeMatchesTheRecordedOutputBitForBit)
{
    const auto& golden = Cases()[GetParam()];
    const auto output = Render (golden);
    const auto file = GoldenFile (golden);

    if (std::getenv ("KESTRO_RECORD_GOLDEN") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        // A FileOutputStream writes after whatever the file already holds, so the old recording is
        // deleted first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        for (int c = 0; c < 2; ++c)
            stream.write (output.getReadPointer (c), sizeof (float) * (size_t) length);
        // Skipped so that a recording run never passes as a comparison.
        GTEST_SKIP() << "recorded " << file.getFullPathName();
    }

    juce::MemoryBlock recorded;
    ASSERT_TRUE (file.loadFileAsData (recorded)) << file.getFullPathName();
    // A wrong size stops the test before SameBits reads 2 * length floats from the data.
    ASSERT_EQ (recorded.getSize(), sizeof (float) * 2 * (size_t) length);
    const auto* expected = static_cast<const float*> (recorded.getData());
    EXPECT_TRUE (SameBits (expected, output));
}

// One test per case, each named after its case.
INSTANTIATE_TEST_SUITE_P (Cases, GoldenOutput, ::testing::Range<size_t> (0, Cases().size()),
                          [] (const auto& caseInfo) { return std::string (Cases()[caseInfo.param].name); });
} // namespace
