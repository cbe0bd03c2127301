// The processor base's settings: what getStateInformation writes (the parameters, then the
// descriptive attributes and the unknown attributes kept from the last load) and what
// setStateInformation applies.
#include "ProcessorBase.h"

#include "SettingsBlock.h"

#include <cmath>

namespace juce
{
void AudioProcessorQuorvel::getStateInformation (MemoryBlock& destData)
{
    XmlElement settings ("settings");

    RecordDescriptiveAttributes();

    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            settings.setAttribute (withId->paramID, SettingsBlock::FormatValue (withId->getValue()));
            extraAttributes.erase (withId->paramID);
        }
    }

    for (const auto& [name, text] : extraAttributes)
        settings.setAttribute (name, text);

    copyXmlToBinary (settings, destData);
}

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

        float value = withId->getValue();
        if (settings->hasAttribute (withId->paramID))
            value = (float) SettingsBlock::ReadValue (settings->getStringAttribute (withId->paramID));

        // 0..1; not-a-number and negative zero (which a switch would keep) become 0.
        value = std::isnan (value) || value == 0.0f ? 0.0f : jlimit (0.0f, 1.0f, value);
        withId->setValue (value);
    }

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
