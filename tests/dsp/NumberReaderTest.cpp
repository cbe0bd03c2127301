// Reading decimal numbers as the framework does, without its exponent overflow.
#include "NumberReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
bool SameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}
} // namespace

TEST (NumberReader, ReadsAsTheFrameworkWhereItsExponentFits)
{
    const char* const texts[] = { "0.8000", "  0.25", "-3", "+7", "abc", "", "1.5e2", "1E-5", "1.e5", ".5", ".e5",
                                  "1..5e3", "2e", "2e+", "0x10", "nan", "-inf", "1e400", "-1e400", "1e-400", "0e400",
                                  "123456789012345678901234567890", "12345678901234567890123e-5",
                                  "1e999999999", "1e-999999999", "1e00000000000000000005", "0.5abc" };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        const double expected = juce::String (text).getDoubleValue();
        const double read = NumberReader::ReadDecimal (text);
        EXPECT_TRUE (SameBits (read, expected) || (std::isnan (read) && std::isnan (expected))) << read << " vs " << expected;
    }
}

// The framework's reader wraps such exponents round its int: 1e4294967295 read as 0.1.
TEST (NumberReader, ExponentsBeyondAnyDoubleReadAsTheLimit)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        { "1e4294967295", inf },
        { "-1e4294967295", -inf },
        { " 2.5E+10000000000000000000000000000", inf },
        { "1e-4294967295", 0.0 },
        { "-1e-4294967295", -0.0 },
        { "0e4294967295", inf }, // as the framework reads 0e400
        { "1234567890123456789012345678901234567890e-4294967295", 0.0 },
        { "000000000000000000001e39000000000000000000000000000000000000000000000000000000000000002049638230412172386.5", inf },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_TRUE (SameBits (NumberReader::ReadDecimal (c.text), c.expected)) << NumberReader::ReadDecimal (c.text);
    }
}
