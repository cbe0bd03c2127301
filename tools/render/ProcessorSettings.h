// The plug-in's settings for the render tool: command-line values, settings files, descriptions.
#pragma once

#include "PluginProcessor.h"

#include <map>
#include <memory>
#include <vector>

#include "ArgumentParser.h"
#include "UnitConversion.h"

namespace KestroRender
{

// The plug-in's processor as every host gets it: the plug-in's creation function, both
// buses on in their stereo default.
std::unique_ptr<KestroCompressorAudioProcessor> CreateProcessor();

// The parameter with this ID, or nullptr.
juce::AudioProcessorParameterWithID* FindParameter (juce::AudioProcessor& processor, const juce::String& id);

// The display ranges in force in the processor for every parameter of the plug-in's own
// class, by ID.
std::map<juce::String, DisplayRange> CurrentDisplayRanges (juce::AudioProcessor& processor);

// The display ranges as the processor sets them for the given extreme state, after the
// given settings block.
std::map<juce::String, DisplayRange> ReadDisplayRanges (const juce::MemoryBlock& state, bool extreme);

// One knob option's setting as the option would be written: { "threshold", "-20 dB" }.
struct KnobSetting
{
    juce::String name; // the option without its dashes
    juce::String text;
};

// Every knob option's setting in the processor, in usage-text order.
std::vector<KnobSetting> DescribeKnobs (juce::AudioProcessor& processor);

// The processor's settings as the knob options write them: "threshold -20 dB, ratio 4:1, ..."
// Switches other than the stereo link appear only when on.
juce::String DescribeSettings (juce::AudioProcessor& processor);

// A settings file as the plug-in's settings block: the saved byte block itself, or a file
// holding only the XML element <settings .../>, which is wrapped the way the plug-in
// wraps it. Throws RenderError when the file cannot be read or holds no settings.
juce::MemoryBlock ReadSettingsFile (const juce::File& file);

// Writes the processor's saved settings to the file, as OUT is written (see OutputTarget.h).
void SaveSettingsFile (juce::AudioProcessor& processor, const juce::File& file);

struct ParameterValue
{
    juce::String parameterId;
    float normalised = 0.0f;
};

// What every render applies to its processor: a settings block (may be empty), then the
// command line's values in their order.
struct ResolvedSettings
{
    juce::MemoryBlock state;
    std::vector<ParameterValue> values;
};

// Converts the command line's settings to normalised values. Knob values use the ranges
// the processor sets for the extreme state in force at the end: the settings block's,
// changed by the last --extreme or --set extreme=... Throws UsageError.
ResolvedSettings ResolveSettings (juce::MemoryBlock state, const std::vector<SettingAssignment>& assignments);

// Loads the settings block, then sets each value as a host's automation does.
void ApplySettings (juce::AudioProcessor& processor, const ResolvedSettings& settings);

} // namespace KestroRender
