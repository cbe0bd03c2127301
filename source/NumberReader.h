#pragma once

#include <juce_core/juce_core.h>

// Decimal numbers typed by users or stored in settings.
namespace NumberReader
{
// The number at the start of `text`, read as the framework's own reader does (text that is not
// a number reads as 0), except that an exponent too long for the framework's int accumulator
// no longer wraps round: a number whose exponent lies beyond every double's range reads as
// infinity or zero, with the number's sign.
double ReadDecimal (const juce::String& text);
} // namespace NumberReader
