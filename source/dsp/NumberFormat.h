// printf-style number formatting that always writes a decimal point, whatever locale the host
// process has set.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace NumberFormat
{
// Formats into `text` (at most `size` bytes, always terminated) as std::snprintf does in the C
// locale, and returns what snprintf returns. Hosts call setlocale: under a comma-decimal locale
// the plain snprintf writes "0,3000", which the settings reader and every host's text fields
// read differently. Only the calling thread's locale is switched, and only for the call.
// clang-format off
#if defined(__GNUC__)
__attribute__ ((format (printf, 3, 4)))
#endif
int Print (char* text, size_t size, const char* format, ...);
// clang-format on

// The same with the arguments as a va_list.
int PrintArguments (char* text, size_t size, const char* format, va_list args);

// The same into a string (allocates; not for the audio thread).
// clang-format off
#if defined(__GNUC__)
__attribute__ ((format (printf, 1, 2)))
#endif
std::string Format (const char* format, ...);
// clang-format on
} // namespace NumberFormat
