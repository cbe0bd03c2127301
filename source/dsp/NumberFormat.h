// Numbers as text, the same bytes under any locale and on every platform: printf-style formats
// and the plain forms (fixed decimals, significant digits, the shortest exact text).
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

// printf's "%.<decimals>f" in the C locale: Fixed (-6.0206, 2) is "-6.02".
std::string Fixed (double value, int decimals);

// printf's "%.<digits>g" in the C locale: Significant (0.050012, 3) is "0.05".
std::string Significant (double value, int digits);

// The shortest text that reads back as the same number: "48000", "-23.5", "1e-07"; for a float,
// as the same float ("0.5917163").
std::string Shortest (double value);
std::string Shortest (float value);
} // namespace NumberFormat
