// printf-style number formatting through std::to_chars: no locale, the same bytes on every platform.
#include "NumberFormat.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <system_error>

namespace NumberFormat
{
namespace
{
// printf's precision when a conversion gives none.
constexpr int defaultPrecision = 6;

// Long enough for any double in fixed notation with the precisions texts use (309 digits before
// the point) and any int.
constexpr size_t conversionBufferSize = 512;

// Writes as snprintf does: at most size - 1 characters and a terminator, while counting every
// character the whole text would take.
class BoundedWriter
{
public:
    BoundedWriter (char* textToUse, size_t sizeToUse) noexcept : text (textToUse), size (sizeToUse) {}

    void Put (char c) noexcept
    {
        if (length + 1 < size)
            text[length] = c;
        ++length;
    }

    void Put (const char* begin, const char* end) noexcept
    {
        for (; begin != end; ++begin)
            Put (*begin);
    }

    int Finish() noexcept
    {
        if (size > 0)
            text[length < size ? length : size - 1] = 0;
        return (int) length;
    }

private:
    char* text;
    size_t size;
    size_t length = 0;
};

// One conversion of the format: flags, precision and the conversion character.
struct Conversion
{
    bool plusSign = false;
    int precision = -1; // none given
    char type = 0;
};

// Reads the conversion after a '%'; advances `format` past it. Widths, other flags and length
// modifiers are not read: the texts do not use them.
Conversion ReadConversion (const char*& format) noexcept
{
    Conversion conversion;
    for (; *format == '+'; ++format)
        conversion.plusSign = true;
    if (*format == '.')
    {
        conversion.precision = 0;
        for (++format; *format >= '0' && *format <= '9'; ++format)
            conversion.precision = conversion.precision * 10 + (*format - '0');
    }
    conversion.type = *format;
    if (*format != 0)
        ++format;
    return conversion;
}

// The digits of a number as to_chars writes them, with a '+' in front of a non-negative one when
// asked ("%+"): to_chars writes the '-' of negative numbers, negative zero and negative NaN as
// glibc's printf does.
void PutNumber (BoundedWriter& out, const char* digits, const char* end, bool plusSign) noexcept
{
    if (plusSign && *digits != '-')
        out.Put ('+');
    out.Put (digits, end);
}

bool PutConversion (BoundedWriter& out, const Conversion& conversion, va_list& args) noexcept
{
    char buffer[conversionBufferSize];
    switch (conversion.type)
    {
        case 'f':
        {
            const double value = va_arg (args, double);
            const int precision = conversion.precision >= 0 ? conversion.precision : defaultPrecision;
            const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, precision);
            if (written.ec != std::errc())
                return false;
            PutNumber (out, buffer, written.ptr, conversion.plusSign);
            return true;
        }
        case 'd':
        {
            const auto written = std::to_chars (buffer, buffer + sizeof (buffer), va_arg (args, int));
            PutNumber (out, buffer, written.ptr, conversion.plusSign);
            return true;
        }
        case 's':
        {
            const char* text = va_arg (args, const char*);
            if (text == nullptr)
                text = "(null)";
            for (int i = 0; text[i] != 0 && (conversion.precision < 0 || i < conversion.precision); ++i)
                out.Put (text[i]);
            return true;
        }
        case '%':
            out.Put ('%');
            return true;
        default:
            return false;
    }
}
} // namespace

int PrintArguments (char* text, size_t size, const char* format, va_list args)
{
    BoundedWriter out (text, size);
    va_list remaining;
    va_copy (remaining, args);
    bool understood = true;
    while (understood && *format != 0)
    {
        if (*format != '%')
        {
            out.Put (*format++);
            continue;
        }
        ++format;
        understood = PutConversion (out, ReadConversion (format), remaining);
    }
    va_end (remaining);

    const int length = out.Finish();
    if (! understood)
    {
        if (size > 0)
            text[0] = 0;
        return -1;
    }
    return length;
}

int Print (char* text, size_t size, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const int written = PrintArguments (text, size, format, args);
    va_end (args);
    return written;
}

std::string Format (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    va_list copy;
    va_copy (copy, args);
    const int length = PrintArguments (nullptr, 0, format, copy);
    va_end (copy);

    std::string text;
    if (length > 0)
    {
        text.resize ((size_t) length + 1);
        PrintArguments (text.data(), text.size(), format, args);
        text.resize ((size_t) length);
    }
    va_end (args);
    return text;
}

namespace
{
// Room for any double in fixed notation with a few decimals (up to 309 digits before the point).
constexpr size_t plainTextCapacity = 400;

template <typename... Form>
std::string PlainText (Form... form)
{
    char text[plainTextCapacity];
    const auto result = std::to_chars (text, text + sizeof (text), form...);
    return result.ec == std::errc() ? std::string (text, result.ptr) : std::string();
}
} // namespace

std::string Fixed (double value, int decimals) { return PlainText (value, std::chars_format::fixed, decimals); }

std::string Significant (double value, int digits) { return PlainText (value, std::chars_format::general, digits); }

std::string Shortest (double value) { return PlainText (value); }

std::string Shortest (float value) { return PlainText (value); }
} // namespace NumberFormat
