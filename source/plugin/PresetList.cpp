// The processor base's preset list: named attribute texts applied as a settings block when the
// host selects a program; a single default program when the plug-in names none.
#include "ProcessorBase.h"

namespace juce
{
void AudioProcessorQuorvel::AddPreset (const char* name, const char* attributes)
{
    presets.push_back ({ String::fromUTF8 (name), String::fromUTF8 (attributes) });
}

int AudioProcessorQuorvel::getNumPrograms()
{
    if (presets.empty())
        AddPreset (DefaultProgramName, "");
    return (int) presets.size();
}

int AudioProcessorQuorvel::getCurrentProgram() { return currentProgram; }

void AudioProcessorQuorvel::setCurrentProgram (int index)
{
    currentProgram = index;

    if (preCalculateRequested.load())
        return;
    if (getNumPrograms() < 2 || currentProgram == loadedProgram)
        return;
    if (! isPositiveAndBelow (index, (int) presets.size()))
        return;

    loadedProgram = currentProgram;

    const String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings "
                        + presets[(size_t) index].attributes + " />";
    const auto settings = parseXML (text);
    if (settings == nullptr)
        return; // a preset text that does not form a settings element applies nothing

    copyXmlToBinary (*settings, presetStateBlock);
    setStateInformation (presetStateBlock.getData(), (int) presetStateBlock.getSize());
}

const String AudioProcessorQuorvel::getProgramName (int index)
{
    if (presets.empty())
        AddPreset (DefaultProgramName, "");
    return isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name : String();
}

void AudioProcessorQuorvel::changeProgramName (int, const String&)
{
    if (presets.empty())
        AddPreset (DefaultProgramName, "");
}

} // namespace juce
