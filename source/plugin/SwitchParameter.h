// An on/off parameter whose typed text reads as its value texts do: "on"/"off" (and yes/no,
// true/false, a number), while text that reads as nothing leaves the switch as it is.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A switch, or a normalised value, reads as on from one half up.
inline bool IsOn (float normalisedValue) noexcept { return normalisedValue >= 0.5f; }
inline bool IsOn (const juce::AudioProcessorParameter& parameter) noexcept { return IsOn (parameter.getValue()); }

class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    float getValueForText (const juce::String& text) const override;
};
