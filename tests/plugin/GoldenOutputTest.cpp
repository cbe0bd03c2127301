// The output of a fixed input through every mode, compared sample for sample with the output
// recorded from the straightforward implementation. Optimisations must not change one bit.
// Re-record (only after a deliberate change of the sound) with KESTRO_RECORD_GOLDEN=1.

#include "CompressorFixture.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr double hostRate = 44100.0;
constexpr int length = 3000;
constexpr int blockSize = 256;

struct Setting
{
    const char* id;
    float value;
};

struct GoldenCase
{
    const char* name;
    std::vector<Setting> settings;
    bool bypassed = false;
    bool automateThreshold = false;
};

const std::vector<GoldenCase>& Cases()
{
    static const std::vector<GoldenCase> cases = {
        { "hard_defaults", {} },
        { "soft_ratio4_minus20", { { "cmp_mode", 0.0f }, { "ratio", 0.5917f }, { "thresh", 0.4f } } },
        { "hard_bands", { { "ratio", 0.5917f }, { "thresh", 0.4f }, { "senslow", 0.2f }, { "sensmid", 0.8f }, { "senshigh", 0.2f } } },
        { "mean_square", { { "cmp_mode", 2.0f / 9.0f }, { "thresh", 0.4f } } },
        { "sine_magnitudes", { { "cmp_mode", 3.0f / 9.0f } } },
        { "sine_energies", { { "cmp_mode", 4.0f / 9.0f } } },
        { "pass_through", { { "cmp_mode", 7.0f / 9.0f }, { "output", 0.7f } } },
        { "limiter", { { "limiter", 1.0f }, { "output", 0.85f }, { "thresh", 0.6f } } },
        { "extreme", { { "extreme", 1.0f }, { "attack", 0.2f }, { "release", 0.3f }, { "senshigh", 0.1f }, { "thresh", 0.4f } } },
        { "listen", { { "listen", 1.0f }, { "sensmid", 0.3f } } },
        { "unlinked", { { "link", 0.0f }, { "thresh", 0.3f } } },
        { "automated", { { "thresh", 0.5f } }, false, true },
        { "bypassed", {}, true },
    };
    return cases;
}

juce::AudioBuffer<float> Stimulus()
{
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (42);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / hostRate;
        const float burst = (i / 400) % 3 == 0 ? 1.2f : 0.15f;
        const float tone = (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);
        buffer.setSample (0, i, burst * tone + 0.2f * (random.nextFloat() - 0.5f));
        buffer.setSample (1, i, burst * 0.7f * tone * (float) std::cos (t * 30.0) + 0.1f * (random.nextFloat() - 0.5f));
    }
    return buffer;
}

juce::AudioBuffer<float> Render (const GoldenCase& golden)
{
    CompressorFixture fixture (hostRate);
    for (const auto& setting : golden.settings)
        fixture.Parameter (setting.id).setValueNotifyingHost (setting.value);

    auto signal = Stimulus();
    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < length; start += blockSize, ++block)
    {
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
        if (golden.automateThreshold)
            fixture.Parameter ("thresh").setValueNotifyingHost (0.2f + 0.05f * (float) (block % 8));
        if (golden.bypassed)
            fixture.processor->processBlockBypassed (view, midi);
        else
            fixture.processor->processBlock (view, midi);
    }
    return signal;
}

juce::File GoldenFile (const GoldenCase& golden)
{
    return juce::File (KESTRO_TEST_DATA_DIR).getChildFile ("golden").getChildFile (juce::String (golden.name) + ".f32");
}

// Every sample's bits; on a difference, how many samples differ, the first and the largest.
testing::AssertionResult SameBits (const float* recorded, const juce::AudioBuffer<float>& output)
{
    int differing = 0, firstChannel = 0, firstSample = 0;
    double largest = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const float want = recorded[c * length + i];
            const float got = output.getSample (c, i);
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
        file.deleteFile();
        juce::FileOutputStream stream (file);
        for (int c = 0; c < 2; ++c)
            stream.write (output.getReadPointer (c), sizeof (float) * (size_t) length);
        GTEST_SKIP() << "recorded " << file.getFullPathName();
    }

    juce::MemoryBlock recorded;
    ASSERT_TRUE (file.loadFileAsData (recorded)) << file.getFullPathName();
    ASSERT_EQ (recorded.getSize(), sizeof (float) * 2 * (size_t) length);
    const auto* expected = static_cast<const float*> (recorded.getData());
    EXPECT_TRUE (SameBits (expected, output));
}

INSTANTIATE_TEST_SUITE_P (Cases, GoldenOutput, ::testing::Range<size_t> (0, Cases().size()),
                          [] (const auto& caseInfo) { return std::string (Cases()[caseInfo.param].name); });
} // namespace
