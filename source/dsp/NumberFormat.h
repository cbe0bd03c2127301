// printf-style number formatting that always writes a decimal point, whatever locale the host
// process has set, and the same bytes on every platform.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace NumberFormat
{
// Formats into `text` (at most `size` bytes, always terminated) as glibc's std::snprintf does in
// the C locale, and returns what snprintf returns. Hosts call setlocale: under a comma-decimal
// locale the plain snprintf writes "0,3000", which the settings reader and every host's text
// fields read differently; and the Windows runtime's printf may round a number differently. The
// numbers are written by std::to_chars, which reads no locale and gives the correctly rounded
// decimal (ties to even, as glibc). The format may hold text and the conversions %f, %d, %s and
// %% with the '+' flag and a precision; anything else makes it return -1 and write nothing.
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
