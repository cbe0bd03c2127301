// The oversampler against JUCE's dsp::Oversampling<float> in the same configuration: equal bits
// for every output sample, on every vector width this processor runs. Also the generator of its
// filter taps, which it checks against JUCE's design on this machine.

#include <gtest/gtest.h>

#include "Oversampler.h"
#include "OversamplerTaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <random>
#include <string>
#include <vector>

namespace
{
using InstructionSet = Oversampler::InstructionSet;
using JuceOversampling = juce::dsp::Oversampling<float>;
using Random = std::mt19937;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<JuceOversampling> MakeJuce (size_t channels, size_t stages)
{
    return std::make_unique<JuceOversampling> (channels, stages, JuceOversampling::filterHalfBandFIREquiripple, true, false);
}

float Uniform (Random& random, float low, float high)
{
    return std::uniform_real_distribution<float> (low, high) (random);
}

bool Coin (Random& random, double probability)
{
    return std::bernoulli_distribution (probability) (random);
}

// Any subnormal of either sign, built from its bits (arithmetic would flush it under FTZ).
float Subnormal (Random& random)
{
    const std::uint32_t bits = (random() & 0x807fffffu);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

//==============================================================================
// Signals, each a source of samples for the host-rate input and for the oversampled block
// that is filtered back down.
struct Signal
{
    const char* name;
    std::function<float (Random&)> next;
    bool flushDenormals = false; // run both with FTZ/DAZ on, as the processor base does
};

const std::vector<Signal>& Signals()
{
    static const std::vector<Signal> signals {
        { "noise", [] (Random& r) { return Uniform (r, -1.0f, 1.0f); } },
        { "silence", [] (Random&) { return 0.0f; } },
        { "negative zeros", [] (Random&) { return -0.0f; } },
        { "signed zeros", [] (Random& r) { return Coin (r, 0.5) ? 0.0f : -0.0f; } },
        { "full scale", [] (Random& r) { return Coin (r, 0.5) ? 1.0f : -1.0f; } },
        { "denormals", [] (Random& r) { return Subnormal (r); } },
        { "denormals, flushed", [] (Random& r) { return Subnormal (r); }, true },
        { "plus and minus 1e30", [] (Random& r) { return Coin (r, 0.5) ? 1.0e30f : -1.0e30f; } },
        { "near overflow", [] (Random& r) { return Uniform (r, -3.4e38f, 3.4e38f); } },
        { "noise with inf and NaN", [] (Random& r) {
             if (Coin (r, 0.002))
                 return Coin (r, 0.5) ? nan : (Coin (r, 0.5) ? inf : -inf);
             return Uniform (r, -1.0f, 1.0f);
         } },
    };
    return signals;
}

// Block sizes a host might hand over: the size prepared for, and the sizes within it.
struct BlockPattern
{
    const char* name;
    size_t prepared;
    std::function<size_t (Random&, size_t blockIndex)> nextSize;
};

const std::vector<BlockPattern>& BlockPatterns()
{
    static const std::vector<BlockPattern> patterns {
        { "whole blocks of 512", 512, [] (Random&, size_t) { return (size_t) 512; } },
        { "single samples", 1, [] (Random&, size_t) { return (size_t) 1; } },
        { "every size from 1 to 67", 67, [] (Random&, size_t block) { return 1 + block % 67; } },
        { "random sizes up to 300", 300, [] (Random& r, size_t) { return (size_t) std::uniform_int_distribution<int> (0, 300) (r); } },
    };
    return patterns;
}

// The oversampler's channels and the channels of the blocks handed to it.
struct Layout
{
    size_t channels;
    size_t blockChannels;
};

const Layout layouts[] = { { 1, 1 }, { 2, 2 }, { 2, 1 } };

//==============================================================================
bool SameSample (float a, float b)
{
    if (std::isnan (a) && std::isnan (b))
        return true; // a NaN's payload depends on each compiler's order of the operands
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

testing::AssertionResult SameBlocks (const juce::dsp::AudioBlock<float>& expected, const juce::dsp::AudioBlock<float>& actual,
                                     size_t channels)
{
    if (expected.getNumSamples() != actual.getNumSamples())
        return testing::AssertionFailure() << "length " << actual.getNumSamples() << ", expected " << expected.getNumSamples();

    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < expected.getNumSamples(); ++i)
            if (! SameSample (expected.getSample ((int) c, (int) i), actual.getSample ((int) c, (int) i)))
                return testing::AssertionFailure()
                       << "channel " << c << ", sample " << i << ": " << actual.getSample ((int) c, (int) i) << ", expected "
                       << expected.getSample ((int) c, (int) i);

    return testing::AssertionSuccess();
}

// Plays the same host blocks through JUCE's oversampler and ours, as the processor base does:
// up, then (every other block) the oversampled samples replaced by new ones, then down. Both
// are reset halfway. Stops at the first block whose up or down output differs.
testing::AssertionResult RunSideBySide (InstructionSet instructionSet, size_t stages, const Signal& signal,
                                        const BlockPattern& pattern, Layout layout, size_t totalSamples = 4096)
{
    const std::unique_ptr<juce::ScopedNoDenormals> flushed (signal.flushDenormals ? new juce::ScopedNoDenormals() : nullptr);

    auto reference = MakeJuce (layout.channels, stages);
    Oversampler ours (layout.channels, stages, instructionSet);
    reference->initProcessing (pattern.prepared);
    ours.initProcessing (pattern.prepared);

    Random random (12345);
    juce::AudioBuffer<float> input ((int) layout.blockChannels, (int) pattern.prepared);
    juce::AudioBuffer<float> referenceOutput (input), ourOutput (input);

    bool resetDone = false;
    size_t done = 0;
    for (size_t block = 0; done < totalSamples; ++block)
    {
        const size_t count = pattern.nextSize (random, block);
        for (int c = 0; c < input.getNumChannels(); ++c)
            for (size_t i = 0; i < count; ++i)
                input.setSample (c, (int) i, signal.next (random));

        juce::dsp::AudioBlock<float> referenceBlock (referenceOutput.getArrayOfWritePointers(), layout.blockChannels, count);
        juce::dsp::AudioBlock<float> ourBlock (ourOutput.getArrayOfWritePointers(), layout.blockChannels, count);
        referenceBlock.copyFrom (input);
        ourBlock.copyFrom (input);

        auto referenceUp = reference->processSamplesUp (referenceBlock);
        auto ourUp = ours.processSamplesUp (ourBlock);
        if (auto same = SameBlocks (referenceUp, ourUp, layout.channels); ! same)
            return same << " upsampling block " << block << " of " << count;

        if (block % 2 == 1)
            for (size_t c = 0; c < layout.channels; ++c)
                for (size_t i = 0; i < referenceUp.getNumSamples(); ++i)
                {
                    const float value = signal.next (random);
                    referenceUp.setSample ((int) c, (int) i, value);
                    ourUp.setSample ((int) c, (int) i, value);
                }

        reference->processSamplesDown (referenceBlock);
        ours.processSamplesDown (ourBlock);
        if (auto same = SameBlocks (referenceBlock, ourBlock, layout.blockChannels); ! same)
            return same << " downsampling block " << block << " of " << count;

        done += count;
        if (! resetDone && done >= totalSamples / 2)
        {
            reference->reset();
            ours.reset();
            resetDone = true;
        }
    }
    return testing::AssertionSuccess();
}

std::string NameOf (InstructionSet instructionSet)
{
    switch (instructionSet)
    {
        case InstructionSet::portable: return "portable";
        case InstructionSet::sse2: return "sse2";
        case InstructionSet::avx2: return "avx2";
        case InstructionSet::avx512: return "avx512";
    }
    return "unknown";
}

//==============================================================================
class OversamplerExactness : public testing::TestWithParam<InstructionSet>
{
protected:
    void SetUp() override
    {
        if (! Oversampler::IsAvailable (GetParam()))
            GTEST_SKIP() << "this processor cannot run " << NameOf (GetParam());
    }
};

TEST_P (OversamplerExactness, RunsTheWidthItIsGiven)
{
    EXPECT_EQ (Oversampler (2, 2, GetParam()).GetInstructionSet(), GetParam());
}

TEST_P (OversamplerExactness, MatchesJuceForEverySignalLayoutAndBlockPattern)
{
    for (const auto& signal : Signals())
        for (const auto& pattern : BlockPatterns())
            for (const auto layout : layouts)
            {
                SCOPED_TRACE (std::string (signal.name) + ", " + pattern.name + ", " + std::to_string (layout.channels)
                              + " channels, blocks of " + std::to_string (layout.blockChannels));
                EXPECT_TRUE (RunSideBySide (GetParam(), Oversampler::defaultStages, signal, pattern, layout));
            }
}

TEST_P (OversamplerExactness, MatchesJuceForOtherStageCounts)
{
    for (size_t stages : std::initializer_list<size_t> { 0, 1, 3, 4 })
        for (const auto* signalName : { "noise", "noise with inf and NaN" })
        {
            SCOPED_TRACE (std::to_string (stages) + " stages, " + signalName);
            const auto& signal = *std::find_if (Signals().begin(), Signals().end(),
                                                [&] (const Signal& s) { return std::string (s.name) == signalName; });
            EXPECT_TRUE (RunSideBySide (GetParam(), stages, signal, BlockPatterns().back(), { 2, 2 }));
        }
}

INSTANTIATE_TEST_SUITE_P (EveryWidth, OversamplerExactness,
                          testing::Values (InstructionSet::portable, InstructionSet::sse2, InstructionSet::avx2,
                                           InstructionSet::avx512),
                          [] (const testing::TestParamInfo<InstructionSet>& tested) { return NameOf (tested.param); });

TEST (Oversampler, LatencyAndFactorAreJuces)
{
    for (size_t stages = 0; stages <= 4; ++stages)
    {
        SCOPED_TRACE (stages);
        const auto reference = MakeJuce (2, stages);
        const Oversampler ours (2, stages);
        EXPECT_EQ (ours.getLatencyInSamples(), reference->getLatencyInSamples());
        EXPECT_EQ (ours.getOversamplingFactor(), reference->getOversamplingFactor());
    }
}

TEST (Oversampler, UnpreparedProcessesNothing)
{
    Oversampler ours (1);
    float sample = 0.5f;
    float* channels[] = { &sample };
    juce::dsp::AudioBlock<float> block (channels, 1, 1);
    EXPECT_EQ (ours.processSamplesUp (block).getNumSamples(), 0u);
    ours.processSamplesDown (block);
    EXPECT_EQ (sample, 0.5f);
}
//==============================================================================
// The design of the shipped taps (OversamplerTaps.h): JUCE's half-band equiripple lowpass with the
// parameters juce::dsp::Oversampling gives its stages at maximum quality. The first stage's
// transition bands are half as wide, and each further stage's stopbands 10 dB less deep.
struct HalfBandDesign
{
    float normalisedTransitionWidth;
    float stopbandDb;
};

struct StageDesign
{
    HalfBandDesign up, down;
};

StageDesign DesignOfStage (size_t n)
{
    const float widthScale = n == 0 ? 0.5f : 1.0f;
    return { { 0.10f * widthScale, -90.0f + 10.0f * (float) n }, { 0.12f * widthScale, -75.0f + 10.0f * (float) n } };
}

juce::dsp::FIR::Coefficients<float> DesignedByJuce (HalfBandDesign design)
{
    return *juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (design.normalisedTransitionWidth,
                                                                                      design.stopbandDb);
}

// A float as a C++ literal that reads back as exactly that float.
std::string HexLiteral (float value)
{
    char text[40];
    std::snprintf (text, sizeof (text), "%af", (double) value);
    return text;
}

void WriteFilter (std::ostream& out, const std::string& name, const char* direction, HalfBandDesign design)
{
    const auto taps = DesignedByJuce (design);
    const size_t length = taps.getFilterOrder() + 1;
    out << "\n// " << direction << ": transition width " << HexLiteral (design.normalisedTransitionWidth) << " ("
        << design.normalisedTransitionWidth << "), stopband " << design.stopbandDb << " dB, " << length << " taps.\n"
        << "inline constexpr float " << name << "[] = {";
    for (size_t i = 0; i < length; ++i)
        out << (i % 4 == 0 ? "\n    " : " ") << HexLiteral (taps.getRawCoefficients()[i]) << ",";
    out << "\n};\n";
}

// The whole of OversamplerTaps.h.
std::string TapsHeader()
{
    std::ostringstream out;
    out << "// The oversampler's half-band filter taps: JUCE's design, as exact constants (generated, do not edit).\n"
           "//\n"
           "// Written by tests/dsp/OversamplerTest.cpp, which holds the design's parameters and checks these\n"
           "// taps, bit for bit, against juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod\n"
           "// on the build machine. To write them again, from the repository's root:\n"
           "//   KESTRO_WRITE_OVERSAMPLER_TAPS=source/dsp/OversamplerTaps.h build/tests/OversamplerTest "
           "--gtest_filter='OversamplerTaps.*'\n"
           "#pragma once\n\n"
           "#include <cstddef>\n\n"
           "// clang-format off\n"
           "namespace OversamplerTaps\n{\n"
           "struct Filter\n{\n    const float* taps;\n    std::size_t length;\n};\n\n"
           "struct Stage\n{\n    Filter up, down;\n};\n";

    std::ostringstream table;
    for (size_t n = 0; n < Oversampler::maximumStages; ++n)
    {
        const auto design = DesignOfStage (n);
        const auto name = "stage" + std::to_string (n + 1);
        out << "\n//==============================================================================\n"
            << "// Stage " << n + 1 << ", at " << (2 << n) << " times the host rate.\n";
        WriteFilter (out, name + "Up", "Up", design.up);
        WriteFilter (out, name + "Down", "Down", design.down);
        table << "    { { " << name << "Up, sizeof (" << name << "Up) / sizeof (float) }, { " << name << "Down, sizeof ("
              << name << "Down) / sizeof (float) } },\n";
    }

    out << "\n// Stage 1 first.\ninline constexpr Stage stages[] = {\n"
        << table.str() << "};\n} // namespace OversamplerTaps\n"
        << "// clang-format on\n";
    return out.str();
}

testing::AssertionResult SameTaps (const OversamplerTaps::Filter& shipped, HalfBandDesign design)
{
    const auto designed = DesignedByJuce (design);
    const size_t length = designed.getFilterOrder() + 1;
    if (shipped.length != length)
        return testing::AssertionFailure() << shipped.length << " taps shipped, JUCE designs " << length;

    for (size_t i = 0; i < length; ++i)
    {
        const float want = designed.getRawCoefficients()[i];
        if (std::memcmp (&want, &shipped.taps[i], sizeof (float)) != 0)
            return testing::AssertionFailure() << "tap " << i << " is " << HexLiteral (shipped.taps[i]) << ", JUCE designs "
                                               << HexLiteral (want);
    }
    return testing::AssertionSuccess();
}

// With KESTRO_WRITE_OVERSAMPLER_TAPS=<file>, writes the header there instead of checking it.
TEST (OversamplerTaps, AreJucesDesignOnThisMachineBitForBit)
{
    if (const char* path = std::getenv ("KESTRO_WRITE_OVERSAMPLER_TAPS"))
    {
        std::ofstream (path) << TapsHeader();
        GTEST_SKIP() << "wrote " << path;
    }

    ASSERT_EQ (std::size (OversamplerTaps::stages), Oversampler::maximumStages);
    for (size_t n = 0; n < Oversampler::maximumStages; ++n)
    {
        SCOPED_TRACE ("stage " + std::to_string (n + 1));
        EXPECT_TRUE (SameTaps (OversamplerTaps::stages[n].up, DesignOfStage (n).up)) << "up";
        EXPECT_TRUE (SameTaps (OversamplerTaps::stages[n].down, DesignOfStage (n).down)) << "down";
    }
}
} // namespace
