// The plug-in's settings for the render tool (see ProcessorSettings.h).
#include "ProcessorSettings.h"

#include "OutputTarget.h"
#include "ParameterLookup.h"
#include "ParameterTable.h"
#include "RenderErrors.h"
#include "SwitchParameter.h"

namespace KestroRender
{

namespace
{
// The extreme switch's ID, compared with each assignment's ID and used to look the switch up.
const char* const extremeId = ParameterTable::Get (ParameterTable::extreme).id;

void CheckParameterIds (juce::AudioProcessor& processor, const std::vector<SettingAssignment>& assignments)
{
    for (const auto& assignment : assignments)
    {
        // The check stops at the first unknown ID, whose error lists every parameter ID the
        // processor has.
        if (FindParameter (processor, assignment.parameterId) != nullptr)
            continue;

        juce::StringArray ids;
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                ids.add (withId->paramID);

        throw UsageError (("--set: unknown parameter ID " + assignment.parameterId.quoted()
                           + " (IDs: " + ids.joinIntoString (", ") + ")")
                              .toStdString());
    }
}

float ToNormalised (const SettingAssignment& assignment, const std::map<juce::String, DisplayRange>& ranges)
{
    // --set text is read as a normalised value. A knob option is read through its display range,
    // and a missing range falls back to a default DisplayRange.
    if (assignment.option == "--set")
        return ParseNormalisedValue (assignment.parameterId, assignment.text);

    const auto* knob = FindKnobOption (assignment.option);
    jassert (knob != nullptr);
    const auto range = ranges.find (assignment.parameterId);
    return KnobTextToNormalised (*knob, assignment.text, range != ranges.end() ? range->second : DisplayRange {});
}

// The extreme state after the settings block and every assignment to the switch.
bool FinalExtremeState (juce::AudioProcessor& processorWithState, const std::vector<SettingAssignment>& assignments)
{
    // Starts from the switch's value after the settings block, and each later assignment replaces
    // it, so the last one wins. For example, "--extreme on --set extreme=0" ends off.
    bool extreme = IsOn (FindParameter (processorWithState, extremeId)->getValue());
    for (const auto& assignment : assignments)
        if (assignment.parameterId == extremeId)
            extreme = IsOn (ToNormalised (assignment, {}));
    return extreme;
}

void LoadState (juce::AudioProcessor& processor, const juce::MemoryBlock& state)
{
    // An empty block leaves the processor in its initial state.
    if (! state.isEmpty())
        processor.setStateInformation (state.getData(), (int) state.getSize());
}

bool IsSettingsElement (const juce::XmlElement* element)
{
    return element != nullptr && element->getTagName().equalsIgnoreCase ("settings");
}
} // namespace

//==============================================================================
std::unique_ptr<KestroCompressorAudioProcessor> CreateProcessor()
{
    // The plug-in's creation function returns a base pointer, which is cast to the plug-in's class
    // and owned from here on.
    return std::unique_ptr<KestroCompressorAudioProcessor> (
        static_cast<KestroCompressorAudioProcessor*> (createPluginFilter()));
}

juce::AudioProcessorParameterWithID* FindParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    return FindParameterById (processor, id);
}

std::map<juce::String, DisplayRange> ReadDisplayRanges (const juce::MemoryBlock& state, bool extreme)
{
    // A scratch instance: its coefficient set-up rewrites the ranges for the extreme state,
    // and the processor that renders keeps its untouched initial state.
    auto processor = CreateProcessor();
    LoadState (*processor, state);
    // setValue changes the switch without a host notification, on the scratch instance only.
    FindParameter (*processor, extremeId)->setValue (extreme ? 1.0f : 0.0f);
    processor->PreCalculate();

    return CurrentDisplayRanges (*processor);
}

std::map<juce::String, DisplayRange> CurrentDisplayRanges (juce::AudioProcessor& processor)
{
    std::map<juce::String, DisplayRange> ranges;
    // Parameters of any other class get no entry. The texts at 0 and 1 are the display's two ends,
    // trimmed.
    for (auto* parameter : processor.getParameters())
        if (auto* quorvel = dynamic_cast<juce::AudioParameterFloatQuorvel*> (parameter))
            ranges[quorvel->paramID] = { (double) quorvel->minimum.load(), (double) quorvel->maximum.load(),
                                         quorvel->steps, juce::String (quorvel->GetValueAsText (0.0f)).trim(),
                                         juce::String (quorvel->GetValueAsText (1.0f)).trim() };
    return ranges;
}

std::vector<KnobSetting> DescribeKnobs (juce::AudioProcessor& processor)
{
    const auto ranges = CurrentDisplayRanges (processor);
    std::vector<KnobSetting> settings;
    for (const auto& knob : GetKnobOptions())
    {
        const float value = FindParameter (processor, knob.parameterId)->getValue();
        const auto range = ranges.find (knob.parameterId);
        // The option's name loses its two dashes: "--threshold" becomes "threshold".
        settings.push_back ({ juce::String (knob.option).substring (2),
                              NormalisedToKnobText (knob, value, range != ranges.end() ? range->second : DisplayRange {}) });
    }
    return settings;
}

juce::String DescribeSettings (juce::AudioProcessor& processor)
{
    juce::StringArray parts;
    for (const auto& setting : DescribeKnobs (processor))
    {
        const auto* knob = FindKnobOption ("--" + setting.name);
        // The link is always listed, whatever its text, while other switches appear only when
        // their text is "on".
        if (knob->kind != KnobKind::Switch || setting.name == "link" || setting.text == "on")
            parts.add (setting.name + " " + setting.text);
    }
    return parts.joinIntoString (", ");
}

juce::MemoryBlock ReadSettingsFile (const juce::File& file)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        throw RenderError (("cannot read settings file " + name + ": no such file").toStdString());

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        throw RenderError (("cannot read settings file " + name).toStdString());

    // The plug-in's own byte block is tried first; then plain XML text, which is wrapped into the
    // same form, so LoadState reads both alike.
    if (IsSettingsElement (juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()).get()))
        return data;

    if (const auto element = juce::parseXML (data.toString()); IsSettingsElement (element.get()))
    {
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (*element, wrapped);
        return wrapped;
    }

    throw RenderError (("settings file " + name
                        + " holds no settings (expected the plug-in's saved settings or a <settings .../> element)")
                           .toStdString());
}

void SaveSettingsFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The file goes through OutputChannel like OUT, written into a temporary file and renamed into
    // place.
    WriteWholeFile ({ file, false }, state.getData(), state.getSize());
}

ResolvedSettings ResolveSettings (juce::MemoryBlock state, const std::vector<SettingAssignment>& assignments)
{
    auto processor = CreateProcessor();
    LoadState (*processor, state);
    // IDs are checked before any value is converted, so an unknown ID is reported as such.
    CheckParameterIds (*processor, assignments);

    // Ranges follow the extreme state at the end, so "--threshold -30 --extreme on" reads the
    // threshold with the extreme ranges even though it comes first.
    const auto ranges = ReadDisplayRanges (state, FinalExtremeState (*processor, assignments));

    // The block is moved into the result, and values keep the command line's order.
    ResolvedSettings settings { std::move (state), {} };
    for (const auto& assignment : assignments)
        settings.values.push_back ({ assignment.parameterId, ToNormalised (assignment, ranges) });
    return settings;
}

void ApplySettings (juce::AudioProcessor& processor, const ResolvedSettings& settings)
{
    LoadState (processor, settings.state);
    // Values are set after the block, so the command line overrides the settings file, and a later
    // value for the same ID wins.
    for (const auto& value : settings.values)
        FindParameter (processor, value.parameterId)->setValueNotifyingHost (value.normalised);
}

} // namespace KestroRender
