// printf-style number formatting in the C locale, scoped to the calling thread.
#include "NumberFormat.h"

#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace NumberFormat
{
namespace
{
// The C locale, created once for the process; never freed, as threads may be using it.
locale_t CLocale() noexcept
{
    static const locale_t c = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    return c;
}

// Makes the C locale current on this thread for the lifetime of the object. uselocale changes
// only the calling thread, so the host's own locale stays as it set it.
class ScopedCLocale
{
public:
    ScopedCLocale() noexcept
        : previous (CLocale() != static_cast<locale_t> (nullptr) ? uselocale (CLocale()) : static_cast<locale_t> (nullptr))
    {
    }

    ~ScopedCLocale()
    {
        if (previous != static_cast<locale_t> (nullptr))
            uselocale (previous);
    }

    ScopedCLocale (const ScopedCLocale&) = delete;
    ScopedCLocale& operator= (const ScopedCLocale&) = delete;

private:
    locale_t previous;
};

} // namespace

int PrintArguments (char* text, size_t size, const char* format, va_list args)
{
    const ScopedCLocale cLocale;
    return std::vsnprintf (text, size, format, args);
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
} // namespace NumberFormat
