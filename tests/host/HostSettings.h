// HostSettings: settings a test host applies by parameter name, the same on every platform.
#pragma once

#include <vector>

struct Setting
{
    const char* parameterName;
    float value;
};

using Settings = std::vector<Setting>;

// Two groups of settings that move every parameter away from its default between them, with values
// a four-decimal save keeps exactly. The first compresses audibly; listening replaces the
// compressed signal, so the switch gets a group of its own.
inline const Settings compressingSettings {
    { "Compressor mode", 0.0f },
    { "Threshold", 0.45f },
    { "Ratio", 0.7f },
    { "Attack", 0.2f },
    { "Release", 0.65f },
    { "Sensitivity bass", 0.35f },
    { "Sensitivity lows", 0.25f },
    { "Sensitivity mids", 0.6f },
    { "Sensitivity highs", 0.85f },
    { "Output gain", 0.55f },
    { "Stereo link", 0.0f },
    { "Output limiter", 1.0f },
    { "Extreme mode", 1.0f },
};
inline const Settings listeningSettings { { "Compressor mode", 3.0f / 9.0f }, { "Listen sidechain", 1.0f } };
