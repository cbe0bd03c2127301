// Decimal numbers read as the framework reads them, without its exponent overflow.
#include "NumberReader.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace NumberReader
{
namespace
{
// The framework's reader keeps its exponent in an int: nine digits always fit.
constexpr int safeExponentDigits = 9;

// The framework's reader writes this many significant digits, then counts further digits
// before the point into the exponent.
constexpr int64_t keptSignificantDigits = 18;

// Far beyond any double's range and any text's length; no sum with it overflows.
constexpr int64_t exponentLimit = int64_t { 1 } << 50;
} // namespace

double ReadDecimal (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    bool anyDigit = false, seenPoint = false, seenSignificant = false;
    int64_t significantBeforePoint = 0;
    for (;; ++p)
    {
        if (p.isDigit())
        {
            anyDigit = true;
            seenSignificant = seenSignificant || *p != '0';
            if (seenSignificant && ! seenPoint)
                ++significantBeforePoint;
        }
        else if (! seenPoint && *p == '.')
            seenPoint = true;
        else
            break;
    }

    if (! anyDigit || (*p != 'e' && *p != 'E'))
        return text.getDoubleValue();

    ++p;
    const bool negativeExponent = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;

    int exponentDigits = 0;
    int64_t exponentValue = 0;
    for (; p.isDigit(); ++p)
    {
        ++exponentDigits;
        exponentValue = std::min (exponentValue * 10 + (*p - '0'), exponentLimit);
    }

    if (exponentDigits <= safeExponentDigits)
        return text.getDoubleValue();

    const int64_t extra = significantBeforePoint > keptSignificantDigits ? significantBeforePoint - keptSignificantDigits : 0;
    const int64_t exponent = extra + (negativeExponent ? -exponentValue : exponentValue);
    const double magnitude = exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}
} // namespace NumberReader
