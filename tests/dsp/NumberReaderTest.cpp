// Reading decimal numbers as the framework does, without its exponent overflow.
#include "NumberReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Compares the raw bytes of two doubles, so 0.0 and -0.0 count as different and a NaN matches only
// a NaN with identical bits. Callers that may see NaN on both sides therefore test for it
// separately.
bool SameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}
} // namespace

TEST (NumberReader, ReadsAsTheFrameworkWhereItsExponentFits)
{
    // The texts cover leading spaces, signs, a point with digits missing on one side, dangling
    // exponents, hex and word forms, exponents past a double's range, over-long mantissas and
    // trailing text. The framework reads each of these without its exponent overflowing.
    const char* const texts[] = { "0.8000", "  0.25", "-3", "+7", "abc", "", "1.5e2", "1E-5", "1.e5", ".5", ".e5",
                                  "1..5e3", "2e", "2e+", "0x10", "nan", "-inf", "1e400", "-1e400", "1e-400", "0e400",
                                  "123456789012345678901234567890", "12345678901234567890123e-5",
                                  "1e999999999", "1e-999999999", "1e00000000000000000005", "0.5abc" };
    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        // The expected value comes from the framework's own reader for the same text. Ours must
        // give the same bits, or both results must be NaN.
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
        // ReadDecimal runs a second time only so that a failure message shows the value it read.
        EXPECT_TRUE (SameBits (NumberReader::ReadDecimal (c.text), c.expected)) << NumberReader::ReadDecimal (c.text);
    }
}

// One reader for a host's text box (lenient) and the command line (strict): the same number
// syntax apart from the decimal comma and numbers beyond a double's range.
TEST (NumberReader, ReadsQuantitiesLenientlyOrStrictly)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        bool lenientValid;
        double lenientNumber;
        const char* lenientUnit;
        bool strictValid;
        double strictNumber;
        const char* strictUnit;
    };
    // Lenient and strict reading differ in three of these rows. For "0,5 s", lenient takes the
    // comma as a decimal point, giving 0.5 and "s", while strict stops at the comma, giving 0 and
    // ",5 s". For "1 k Hz", lenient drops the inner space ("khz") and strict keeps it ("k hz").
    // For "1e400", lenient gives infinity and strict rejects the text. Units come back lowercased,
    // and text that is not part of the number, such as a lone "e" or "x10", is left as the unit.
    const Case cases[] = {
        { "-12dB", true, -12.0, "db", true, -12.0, "db" },
        { "+3 dB", true, 3.0, "db", true, 3.0, "db" },
        { ".5s", true, 0.5, "s", true, 0.5, "s" },
        { "1e3Hz", true, 1000.0, "hz", true, 1000.0, "hz" },
        { "2e", true, 2.0, "e", true, 2.0, "e" },
        { "4:1", true, 4.0, ":1", true, 4.0, ":1" },
        { "0,5 s", true, 0.5, "s", true, 0.0, ",5 s" },
        { "1 k Hz", true, 1.0, "khz", true, 1.0, "k hz" },
        { "1e400", true, inf, "", false, 0, "" },
        { "nan", false, 0, "", false, 0, "" },
        { "inf", false, 0, "", false, 0, "" },
        { "0x10", true, 0.0, "x10", true, 0.0, "x10" },
        { "-", false, 0, "", false, 0, "" },
        { ".", false, 0, "", false, 0, "" },
        { "", false, 0, "", false, 0, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto lenient = NumberReader::ReadQuantity (c.text, NumberReader::Syntax::Lenient);
        // ASSERT_EQ ends the whole test at the first case whose validity differs, before that
        // case's fields are read.
        ASSERT_EQ (lenient.has_value(), c.lenientValid);
        if (lenient)
        {
            // The comparison is exact, and infinity equals infinity.
            EXPECT_EQ (lenient->number, c.lenientNumber);
            EXPECT_EQ (lenient->unit, c.lenientUnit);
        }
        const auto strict = NumberReader::ReadQuantity (c.text, NumberReader::Syntax::Strict);
        ASSERT_EQ (strict.has_value(), c.strictValid);
        if (strict)
        {
            EXPECT_EQ (strict->number, c.strictNumber);
            EXPECT_EQ (strict->unit, c.strictUnit);
        }
    }
}

TEST (NumberReader, KnowsEveryUsualSpellingOfATimeUnit)
{
    // Each spelling maps to its length in seconds, including two non-ASCII spellings listed at
    // 1e-6. Unknown units, such as "hz", "m" or an empty string, give 0.
    const std::pair<const char*, double> units[] = {
        { "s", 1.0 },
        { "sec", 1.0 },
        { "seconds", 1.0 },
        { "ms", 1.0e-3 },
        { "msec", 1.0e-3 },
        { "milliseconds", 1.0e-3 },
        { "us", 1.0e-6 },
        { "\xc2\xb5s", 1.0e-6 },
        { "\xce\xbcs", 1.0e-6 },
        { "micros", 1.0e-6 },
        { "min", 60.0 },
        { "hz", 0.0 },
        { "", 0.0 },
        { "m", 0.0 },
    };
    // The results must be exactly these doubles, not merely close to them.
    for (const auto& [unit, seconds] : units)
        EXPECT_EQ (NumberReader::SecondsPerUnit (unit), seconds) << unit;
}
