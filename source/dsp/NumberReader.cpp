// Decimal numbers read as the framework reads them, without its exponent overflow.
#include "NumberReader.h"

#include <algorithm>
#include <charconv>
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

// The C library's character classes follow the locale; typed numbers do not.
bool IsAsciiDigit (char c) noexcept { return c >= '0' && c <= '9'; }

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

std::optional<Quantity> ReadQuantity (const juce::String& text, Syntax syntax)
{
    const bool lenient = syntax == Syntax::Lenient;
    const std::string typed = text.trim().toStdString();
    size_t end = 0;
    std::string number;
    if (end < typed.size() && (typed[end] == '-' || typed[end] == '+'))
        number += typed[end++];

    bool anyDigit = false, seenPoint = false;
    for (; end < typed.size(); ++end)
    {
        const char c = typed[end];
        if (IsAsciiDigit (c))
            anyDigit = true;
        else if ((c == '.' || (lenient && c == ',')) && ! seenPoint)
            seenPoint = true;
        else
            break;
        number += c == ',' ? '.' : c;
    }
    if (! anyDigit)
        return std::nullopt;

    // An exponent only when digits follow it: "5e" stays a 5 with the unit "e".
    if (end + 1 < typed.size() && (typed[end] == 'e' || typed[end] == 'E'))
    {
        size_t digits = end + 1;
        std::string exponent = "e";
        if (typed[digits] == '-' || typed[digits] == '+')
            exponent += typed[digits++];
        if (digits < typed.size() && IsAsciiDigit (typed[digits]))
        {
            while (digits < typed.size() && IsAsciiDigit (typed[digits]))
                exponent += typed[digits++];
            number += exponent;
            end = digits;
        }
    }

    // from_chars reads no '+' and never consults the locale.
    const size_t skip = number[0] == '+' ? 1 : 0;
    double value = 0.0;
    const auto read = std::from_chars (number.data() + skip, number.data() + number.size(), value);
    if (read.ec == std::errc::result_out_of_range && lenient)
        value = ReadDecimal (juce::String (number));
    else if (read.ec != std::errc())
        return std::nullopt;

    std::string unit;
    for (size_t i = end; i < typed.size(); ++i)
        if (! lenient || (typed[i] != ' ' && typed[i] != '\t'))
            unit += typed[i] >= 'A' && typed[i] <= 'Z' ? (char) (typed[i] - 'A' + 'a') : typed[i];
    const auto first = unit.find_first_not_of (" \t");
    unit = first == std::string::npos ? std::string() : unit.substr (first);
    return Quantity { value, unit };
}

double SecondsPerUnit (std::string_view unit) noexcept
{
    struct Unit
    {
        std::string_view name;
        double seconds;
    };
    static constexpr Unit units[] = {
        { "s", 1.0 },
        { "sec", 1.0 },
        { "secs", 1.0 },
        { "second", 1.0 },
        { "seconds", 1.0 },
        { "ms", 1.0e-3 },
        { "msec", 1.0e-3 },
        { "millisecond", 1.0e-3 },
        { "milliseconds", 1.0e-3 },
        { "us", 1.0e-6 },
        { "\xc2\xb5s", 1.0e-6 },
        { "\xce\xbcs", 1.0e-6 }, // micro sign, Greek mu
        { "micros", 1.0e-6 },
        { "microsecond", 1.0e-6 },
        { "microseconds", 1.0e-6 },
        { "min", 60.0 },
        { "minute", 60.0 },
        { "minutes", 60.0 },
    };
    for (const auto& known : units)
        if (unit == known.name)
            return known.seconds;
    return 0.0;
}
} // namespace NumberReader
