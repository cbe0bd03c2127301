// Reading decimal numbers: stored settings as the framework reads them, typed values with their unit.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

// Decimal numbers typed by users or stored in settings.
namespace NumberReader
{
// The number at the start of `text`, read as the framework's own reader does (text that is not
// a number reads as 0), except that an exponent too long for the framework's int accumulator
// no longer wraps round: a number whose exponent lies beyond every double's range reads as
// infinity or zero, with the number's sign.
double ReadDecimal (const juce::String& text);

// How strictly a number with a unit is read. Lenient, as a user types into a host's parameter
// box: '.' and ',' both read as the decimal sign, whatever the locale; spaces in the unit are
// dropped; a number beyond a double's range reads as the framework reads it. Strict, as a command
// line takes it: '.' only, the unit as typed apart from its case, and a number beyond a double's
// range is no number.
enum class Syntax
{
    Lenient,
    Strict
};

// A number and the unit text after it: "-20 dB", "4:1", "0,5 s". The unit comes back trimmed and
// lower-case (":1", "db", "ms"). Empty when the text starts with no number ("nan", "inf" and
// hexadecimal included).
struct Quantity
{
    double number;
    std::string unit;
};
std::optional<Quantity> ReadQuantity (const juce::String& text, Syntax syntax = Syntax::Lenient);

// Seconds in one of a time's units as ReadQuantity returns them ("s", "sec", "ms", "msec", "us",
// "µs", "μs", "micros", "min" and their long forms); 0 for a unit that is not a time's.
double SecondsPerUnit (std::string_view unit) noexcept;
} // namespace NumberReader
