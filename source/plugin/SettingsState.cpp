// The processor base's settings: what getStateInformation writes (the parameters with four
// decimals, then exactly, then the descriptive attributes and the unknown attributes kept from
// the last load) and what setStateInformation applies.
#include "ProcessorBase.h"

#include "SettingsBlock.h"

#include <cmath>
#include <utility>
#include <vector>

namespace juce
{
// Writes attributes in three passes over one snapshot of the values: every parameter's
// four-decimal value, then every exact value, then whatever extraAttributes still holds. Saving
// changes state too: each name written here is erased from extraAttributes, so a copy kept from
// the last load cannot replace the fresh value in the last pass.
void AudioProcessorQuorvel::getStateInformation (MemoryBlock& destData)
{
    XmlElement settings ("settings");

    RecordDescriptiveAttributes();

    // Parameters that are not AudioProcessorParameterWithID have no ID to name an attribute and
    // are left out of the block.
    std::vector<std::pair<AudioProcessorParameterWithID*, float>> saved;
    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
            saved.emplace_back (withId, withId->getValue()); // one read: both attributes show it

    for (const auto& [parameter, value] : saved)
    {
        settings.setAttribute (parameter->paramID, SettingsBlock::FormatValue (value));
        extraAttributes.erase (parameter->paramID);
    }

    for (const auto& [parameter, value] : saved)
    {
        const auto exactName = SettingsBlock::ExactAttributeName (parameter->paramID);
        settings.setAttribute (exactName, SettingsBlock::FormatExactValue (value));
        extraAttributes.erase (exactName);
    }

    // Only attributes kept from the last load that no parameter wrote above remain here, and they
    // follow the parameter attributes unchanged.
    for (const auto& [name, text] : extraAttributes)
        settings.setAttribute (name, text);

    copyXmlToBinary (settings, destData);
}

// A block that Parse rejects, or whose element is not named settings in any letter case, leaves
// every parameter and the kept attributes as they were. RequestPreCalculate is called on both
// paths.
void AudioProcessorQuorvel::setStateInformation (const void* data, int sizeInBytes)
{
    const auto settings = SettingsBlock::Parse (data, sizeInBytes);
    if (settings == nullptr || ! settings->getTagName().equalsIgnoreCase ("settings"))
    {
        RequestPreCalculate();
        return;
    }

    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;

        // A parameter with no attribute keeps its current value, though that value still passes
        // the clamp and setValue below.
        float value = withId->getValue();
        if (settings->hasAttribute (withId->paramID))
        {
            const auto text = settings->getStringAttribute (withId->paramID);
            const auto exactName = SettingsBlock::ExactAttributeName (withId->paramID);
            // The exact attribute counts only beside a four-decimal one that agrees with it. With
            // thresh="0.3000" edited over thresh_exact="0.25", the value 0.25 formats as 0.2500,
            // which reads as 0.25 and not 0.3, so 0.3 is applied.
            const auto exact = settings->hasAttribute (exactName)
                                   ? SettingsBlock::ReadExactValue (settings->getStringAttribute (exactName), text)
                                   : std::nullopt;
            value = exact ? *exact : (float) SettingsBlock::ReadValue (text);
        }

        // 0..1; not-a-number and negative zero (which a switch would keep) become 0.
        value = std::isnan (value) || value == 0.0f ? 0.0f : jlimit (0.0f, 1.0f, value);
        withId->setValue (value);
    }

    // This is rebuilt on each accepted load from every attribute with a non-empty name and value,
    // parameter attributes included; the next save erases the ones it writes itself.
    extraAttributes.clear();
    for (int i = 0; i < settings->getNumAttributes(); ++i)
    {
        const String name = settings->getAttributeName (i);
        const String text = settings->getAttributeValue (i);
        if (name.isNotEmpty() && text.isNotEmpty())
            extraAttributes.emplace (name, text);
    }

    RequestPreCalculate();
}
} // namespace juce
