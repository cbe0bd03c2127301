// Reading decimal numbers: stored settings as the framework reads them, typed values with their unit.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Decimal numbers typed by users or stored in settings.
namespace NumberReader
{
// The number at the start of `text`, read as the framework's own reader does (text that is not
// a number reads as 0), except that an exponent too long for the framework's int accumulator
// no longer wraps round: a number whose exponent lies beyond every double's range reads as
// infinity or zero, with the number's sign.
double ReadDecimal (const juce::String& text);

// A number as a user types it into a host's parameter box, and the unit text after it: "-20 dB",
// "4:1", "0,5 s". '.' and ',' both read as the decimal sign, whatever the locale; the unit comes
// back lower-case with spaces removed (":1", "db", "ms"). Empty when the text starts with no number.
struct Quantity
{
    double number;
    std::string unit;
};
std::optional<Quantity> ReadQuantity (const juce::String& text);
} // namespace NumberReader
