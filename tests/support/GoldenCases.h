// The golden signal set: a fixed stereo input and the settings it is rendered with, one case per
// mode and switch. The in-process golden test and the Windows test render the same cases.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace GoldenCases
{
constexpr double recordedRate = 44100.0;
constexpr int length = 3000;
constexpr int recordedBlockSize = 256;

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
    bool automateThreshold = false; // a new threshold at every recorded block
};

inline const std::vector<GoldenCase>& Cases()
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

// The threshold the automated case sets at the start of the given recorded block.
inline float AutomatedThreshold (int block) { return 0.2f + 0.05f * (float) (block % 8); }

// Bursts of a 220 Hz tone with noise, different on each channel.
inline juce::AudioBuffer<float> Stimulus (double rate = recordedRate)
{
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (42);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const float burst = (i / 400) % 3 == 0 ? 1.2f : 0.15f;
        const float tone = (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t);
        buffer.setSample (0, i, burst * tone + 0.2f * (random.nextFloat() - 0.5f));
        buffer.setSample (1, i, burst * 0.7f * tone * (float) std::cos (t * 30.0) + 0.1f * (random.nextFloat() - 0.5f));
    }
    return buffer;
}

// The recorded output of a case (both channels, one after the other, raw floats).
inline juce::File GoldenFile (const GoldenCase& golden)
{
    return juce::File (KESTRO_TEST_DATA_DIR).getChildFile ("golden").getChildFile (juce::String (golden.name) + ".f32");
}
} // namespace GoldenCases
