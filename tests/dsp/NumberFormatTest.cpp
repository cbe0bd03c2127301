// The locale-free formatter against glibc's printf in the C locale (the bytes Linux builds have
// always written), over millions of values in the formats the texts and settings use.
#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// Every number conversion the value texts, meters and settings use.
const char* const numberFormats[] = { "%.4f", "%.0f", "%.1f", "%.2f", "%.01f", "%.02f", "%+.0f", "%+.1f", "%+.2f", "%+.01f", "%+.02f", "%f" };

std::string GlibcText (const char* format, double value)
{
    char text[512];
    std::snprintf (text, sizeof (text), format, value);
    return text;
}

// Values where rounding is hard: exact binary ties at every decimal place the formats use, their
// neighbours one step either way, every float of the settings' 0 to 1 range on a fine grid, and
// random doubles across many magnitudes.
std::vector<double> HardValues()
{
    std::vector<double> values = { 0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -2.5, 0.125, 0.375, 0.00005, 0.99995, 1e300, -1e300,
                                   DBL_MAX, -DBL_MAX, DBL_MIN, DBL_TRUE_MIN, std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                   -std::numeric_limits<double>::quiet_NaN() };
    for (int scale : { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 4096, 65536 })
        for (int k = -4 * scale; k <= 4 * scale; ++k)
        {
            const double tie = (k + 0.5) / scale;
            values.insert (values.end(), { tie, std::nextafter (tie, 1e9), std::nextafter (tie, -1e9) });
        }
    constexpr int gridSteps = 1 << 18;
    for (int i = 0; i <= gridSteps; ++i)
        values.push_back ((double) ((float) i / (float) gridSteps));
    std::mt19937_64 random (20);
    std::uniform_real_distribution<double> exponent (-12.0, 12.0);
    std::uniform_real_distribution<double> mantissa (-10.0, 10.0);
    for (int i = 0; i < 150000; ++i)
    {
        values.push_back (mantissa (random) * std::pow (10.0, exponent (random)));
        values.push_back ((double) (float) values.back());
    }
    return values;
}

TEST (NumberFormat, NumbersAreByteForByteWhatGlibcPrintsInTheCLocale)
{
    static const auto values = HardValues();
    for (const char* format : numberFormats)
    {
        long differences = 0;
        for (double value : values)
        {
            const auto expected = GlibcText (format, value);
            const auto got = NumberFormat::Format (format, value);
            if (got != expected && differences++ < 5)
                ADD_FAILURE() << format << " of " << std::hexfloat << value << ": printf " << expected << ", ours " << got;
        }
        EXPECT_EQ (differences, 0) << format << " over " << values.size() << " values";
    }
}

TEST (NumberFormat, WholeTextsMatchPrintfWithTheirUnitsSignsAndWords)
{
    struct Case
    {
        std::string got, expected;
    };
    const Case cases[] = {
        { NumberFormat::Format ("%d %s", -20, "dB"), "-20 dB" },
        { NumberFormat::Format ("%+d %s", 3, "dB"), "+3 dB" },
        { NumberFormat::Format ("%+d", 0), "+0" },
        { NumberFormat::Format ("%d", std::numeric_limits<int>::min()), "-2147483648" },
        { NumberFormat::Format ("%.1f:1", 6.0), "6.0:1" },
        { NumberFormat::Format ("%+.1f %s", 3.0, "dB"), "+3.0 dB" },
        { NumberFormat::Format ("100%% %s", "wet"), "100% wet" },
        { NumberFormat::Format ("%s|%.3s", "mode", "abcdef"), "mode|abc" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, c.expected);
}

TEST (NumberFormat, CutsAndCountsAsSnprintfDoes)
{
    char text[6];
    std::memset (text, 'x', sizeof (text));
    EXPECT_EQ (NumberFormat::Print (text, sizeof (text), "%.4f dB", -12.5), 11);
    EXPECT_STREQ (text, "-12.5");
    EXPECT_EQ (NumberFormat::Print (text, 1, "%d", 12345), 5);
    EXPECT_STREQ (text, "");
    EXPECT_EQ (NumberFormat::Print (nullptr, 0, "%+.2f", 1.0), 5);
}

TEST (NumberFormat, RefusesConversionsItDoesNotWrite)
{
    char text[16] = "unchanged";
    // Built at run time, so the compiler's printf format check does not see them.
    for (std::string format : { "%5.1f", "%e", "%x", "%ld", "%" })
    {
        EXPECT_EQ (NumberFormat::Print (text, sizeof (text), format.c_str(), 1.0), -1) << format;
        EXPECT_STREQ (text, "") << format;
    }
}
} // namespace
