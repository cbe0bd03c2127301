// Typed text for on/off parameters.
#include "SwitchParameter.h"

#include "NumberReader.h"

// Words match after trimming, in any letter case. Otherwise only a unitless number counts, on when
// it is non-zero, so "0.4" is on. Unreadable text, or a number with a unit, returns the current
// state.
float SwitchParameter::getValueForText (const juce::String& text) const
{
    const auto typed = text.trim();
    for (const char* on : { "on", "yes", "true" })
        if (typed.equalsIgnoreCase (on))
            return 1.0f;
    for (const char* off : { "off", "no", "false" })
        if (typed.equalsIgnoreCase (off))
            return 0.0f;

    const auto quantity = NumberReader::ReadQuantity (typed);
    if (! quantity || ! quantity->unit.empty())
        return get() ? 1.0f : 0.0f;
    return quantity->number != 0.0 ? 1.0f : 0.0f;
}
