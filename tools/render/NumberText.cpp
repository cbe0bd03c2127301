// Locale-independent number texts for the render tool (see NumberText.h).
#include "NumberText.h"

#include <charconv>
#include <cmath>

namespace KestroRender
{

namespace
{
// Room for any double in fixed notation with a few decimals (up to 309 digits before the point).
constexpr size_t textCapacity = 400;

juce::String Format (double value, std::chars_format format, int precision)
{
    char text[textCapacity];
    const auto result = std::to_chars (text, text + sizeof (text), value, format, precision);
    return result.ec == std::errc() ? juce::String (text, (size_t) (result.ptr - text)) : juce::String();
}
} // namespace

juce::String FixedText (double value, int decimals)
{
    return Format (value, std::chars_format::fixed, decimals);
}

juce::String SignificantText (double value, int digits)
{
    return Format (value, std::chars_format::general, digits);
}

juce::String ShortestText (double value)
{
    char text[textCapacity];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return result.ec == std::errc() ? juce::String (text, (size_t) (result.ptr - text)) : juce::String();
}

std::optional<double> ReadDecimal (std::string_view text)
{
    // from_chars takes no leading '+', and would also read "inf", "nan" and hexadecimal forms
    // that the scan below rules out.
    bool negative = false;
    if (! text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix (1);
    }

    size_t digits = 0, position = 0;
    const auto isDigit = [&text] (size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    while (isDigit (position))
        ++position, ++digits;
    if (position < text.size() && text[position] == '.')
        ++position;
    while (isDigit (position))
        ++position, ++digits;
    if (digits == 0)
        return std::nullopt;

    if (position < text.size() && (text[position] == 'e' || text[position] == 'E'))
    {
        auto exponent = position + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (! isDigit (exponent))
            return std::nullopt;
        while (isDigit (exponent))
            ++exponent;
        position = exponent;
    }
    if (position != text.size())
        return std::nullopt;

    double value = 0.0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || ! std::isfinite (value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace KestroRender
