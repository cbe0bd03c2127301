// The plug-in's knob parameter: plain 0..1 for the host, with a display range, a unit, its
// value texts and the reading of typed values.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>
#include <vector>

#include "RelaxedAtomic.h"

namespace juce
{

// A float parameter that the host sees as plain 0..1. On top it carries a display range,
// a unit and optional mode names, and writes its own value texts.
class AudioParameterFloatQuorvel : public AudioParameterFloat
{
public:
    // How a normalised value reads. Values outside this list read as Linear.
    enum ValueTranslation : int
    {
        Linear = 0,
        LinearWhole = 1,
        Percent = 2,
        CubicWithOff = 3,
        CubicGainTo10dB = 4,
        CubicGainTo18dB = 5,
        Frequency = 6,
        Exponential = 7,
        ScaledBy15 = 8,
        Octaves = 9,
        Modes = 10,
        Bipolar = 11,
        Ratio = 12,
        Duration = 13
    };

    // Value texts are written into fixed buffers of these sizes (the terminator included).
    static constexpr size_t UnitBufferSize = 20;
    static constexpr size_t TextBufferSize = 50;

    // An empty unit takes the translation's default ("dB", "Hz", "oct", ":1" or none).
    AudioParameterFloatQuorvel (const String& parameterID,
                                const String& parameterName,
                                float minimumValue,
                                float maximumValue,
                                float defaultNormalisedValue,
                                ValueTranslation valueTranslation,
                                const std::string& unitText);

    // A multi-position switch: position i of `numSteps` sits at i / (numSteps - 1). With two
    // positions or more, hosts see it as discrete with `numSteps` steps, and every value it is
    // given lands on the nearest position.
    AudioParameterFloatQuorvel (const String& parameterID,
                                const String& parameterName,
                                float minimumValue,
                                float maximumValue,
                                int defaultModeIndex,
                                const std::vector<std::string>& names,
                                int numSteps);

    ~AudioParameterFloatQuorvel() override;

    // AudioParameterFloat hides these framework calls; the processor and the editor use them
    // through this class (still dispatched to the framework's implementations).
    using AudioProcessorParameter::getDefaultValue;
    using AudioProcessorParameter::getText;
    using AudioProcessorParameter::getValue;

    // A multi-position switch's positions; a continuous knob has the framework's default count.
    int getNumSteps() const override;
    bool isDiscrete() const override;

    // The text that shows a normalised value; the argument is limited to 0..1 first.
    std::string GetValueAsText (float normalisedValue) const;

    // The largest units of a time that fit, `parts` of them joined by ", ": 90 s reads
    // "1 minute". Empty for a time below one microsecond or one that cannot be counted.
    static std::string ShowDuration (double seconds, unsigned int parts);

    // Text typed into a host's parameter box, read in the unit the knob shows ("-20", "-20 dB",
    // "4:1", "10 ms", "0.5 s", "1.2 kHz", "OFF", a mode's name or position), limited to the
    // current range. Empty when the text reads as nothing, so the value stays as it was.
    std::optional<float> NormalisedFromText (const String& text) const;

    // Position of a Modes parameter: (steps - 1) * x rounded, halves away from zero,
    // in 0..steps-1; 0 when steps < 2. The argument is limited to 0..1 first.
    int GetModeIndex (float normalisedValue) const noexcept;

    ValueTranslation translation;
    float defaultNormalised;
    float lastSeenValue; // audio thread only: the value the processor last acted on
    int steps;
    RelaxedAtomic<float> minimum; // rewritten on the audio thread, read for texts elsewhere
    RelaxedAtomic<float> maximum;
    std::vector<std::string> modeNames;
    String unit;

private:
    static AudioParameterFloatAttributes MakeAttributes (const AudioParameterFloatQuorvel* owner);
    float NearestShowing (float normalisedValue, const std::string& typedText) const;
    static String DefaultUnit (ValueTranslation valueTranslation);
    static float ModeDefault (int defaultModeIndex, int numSteps) noexcept;
    static NormalisableRange<float> ModeRange (int numSteps);
    bool HasPositions() const noexcept { return translation == Modes && steps >= 2; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloatQuorvel)
};

} // namespace juce
