// The maths unit: special values as the C library gives them, and inputs whose exact results lie
// closest to a rounding boundary (or where the C library rounds the wrong way), each against the
// bits MPFR rounds to. tools/maths-check checks every float input.
#include <gtest/gtest.h>

#include "Maths.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr double infD = std::numeric_limits<double>::infinity();

std::uint32_t Bits (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

std::uint64_t Bits (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

float FromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

using Unary = float (*) (float) noexcept;

Unary ByName (const std::string& name)
{
    if (name == "SinF")
        return Maths::SinF;
    if (name == "CosF")
        return Maths::CosF;
    if (name == "ExpF")
        return Maths::ExpF;
    if (name == "LogF")
        return Maths::LogF;
    return Maths::SinhF;
}

// Equal bits, or both NaN.
::testing::AssertionResult SameFloat (float actual, float expected)
{
    if ((std::isnan (actual) && std::isnan (expected)) || Bits (actual) == Bits (expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << actual << " instead of " << expected;
}

::testing::AssertionResult SameDouble (double actual, double expected)
{
    if ((std::isnan (actual) && std::isnan (expected)) || Bits (actual) == Bits (expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << actual << " instead of " << expected;
}
} // namespace

TEST (Maths, SpecialValuesAsTheCLibraryGivesThem)
{
    const struct
    {
        const char* function;
        float x;
        float expected;
    } cases[] = {
        { "SinF", 0.0f, 0.0f },
        { "SinF", -0.0f, -0.0f },
        { "SinF", inf, notANumber },
        { "SinF", -inf, notANumber },
        { "SinF", notANumber, notANumber },
        { "SinF", 0x1p-149f, 0x1p-149f },
        { "CosF", 0.0f, 1.0f },
        { "CosF", -0.0f, 1.0f },
        { "CosF", inf, notANumber },
        { "CosF", notANumber, notANumber },
        { "ExpF", 0.0f, 1.0f },
        { "ExpF", -0.0f, 1.0f },
        { "ExpF", inf, inf },
        { "ExpF", -inf, 0.0f },
        { "ExpF", notANumber, notANumber },
        { "ExpF", 89.0f, inf },
        { "ExpF", -104.0f, 0.0f },
        { "ExpF", -103.0f, 0x1p-149f },
        { "ExpF", 0x1.62e42ep6f, 0x1.ffff08p127f },
        { "ExpF", 0x1.62e430p6f, inf },
        { "LogF", 1.0f, 0.0f },
        { "LogF", 0.0f, -inf },
        { "LogF", -0.0f, -inf },
        { "LogF", -1.0f, notANumber },
        { "LogF", inf, inf },
        { "LogF", -inf, notANumber },
        { "LogF", notANumber, notANumber },
        { "LogF", 0x1p-149f, -0x1.9d1da0p6f },
        { "SinhF", 0.0f, 0.0f },
        { "SinhF", -0.0f, -0.0f },
        { "SinhF", inf, inf },
        { "SinhF", -inf, -inf },
        { "SinhF", notANumber, notANumber },
        { "SinhF", 90.0f, inf },
        { "SinhF", -90.0f, -inf },
        { "SinhF", 0x1p-149f, 0x1p-149f },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (SameFloat (ByName (c.function) (c.x), c.expected)) << c.function << "(" << std::hexfloat << c.x << ")";
}

TEST (Maths, HardCasesRoundToTheNearestFloat)
{
    // The first rows of each function are inputs where the C library's float function rounds
    // the other way; the others are the inputs nearest a midpoint found in a scan.
    const struct
    {
        const char* function;
        std::uint32_t x;
        std::uint32_t expected;
    } cases[] = {
        { "SinF", 0x3f0000a8u, 0x3ef5786bu },
        { "SinF", 0x3f0000d9u, 0x3ef578c1u },
        { "SinF", 0x4967cb9bu, 0x3ec9df85u },
        { "SinF", 0x4605b1c7u, 0xbf7343e3u },
        { "SinF", 0x439774afu, 0x3f77e872u },
        { "CosF", 0x3f0007f5u, 0x3f60a570u },
        { "CosF", 0x3f00282bu, 0x3f6095fcu },
        { "CosF", 0x42378db8u, 0xbea87a07u },
        { "CosF", 0x4a01dca4u, 0x3f30b318u },
        { "CosF", 0x47a0e238u, 0x3f7e19ddu },
        { "ExpF", 0x3c00377bu, 0x3f810170u },
        { "ExpF", 0x3c003af4u, 0x3f810177u },
        { "ExpF", 0x3d1a274eu, 0x3f84e8bau },
        { "ExpF", 0x4001b249u, 0x40f2cd14u },
        { "ExpF", 0x41cbf87bu, 0x51dc50beu },
        { "LogF", 0x0081eb6cu, 0xc2aea4b1u },
        { "LogF", 0x008882a4u, 0xc2ae8b5bu },
        { "LogF", 0x65d890d3u, 0x4254d1f9u },
        { "LogF", 0x66a8c860u, 0x42595e46u },
        { "LogF", 0x6f31a8ecu, 0x42845a89u },
        { "SinhF", 0x3c000000u, 0x3c000055u },
        { "SinhF", 0x3c000007u, 0x3c00005cu },
        { "SinhF", 0x3f7df258u, 0x3f94d8aau },
        { "SinhF", 0x3e9eafacu, 0x3ea13d2eu },
        { "SinhF", 0x41cbf87bu, 0x515c50beu },
        // Huge arguments of sin and cos, reduced exactly.
        { "SinF", 0x7f7fffffu, 0xbf0599b3u },
        { "CosF", 0x7f7fffffu, 0x3f5a5f96u },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (SameFloat (ByName (c.function) (FromBits (c.x)), FromBits (c.expected)))
            << c.function << "(" << std::hexfloat << FromBits (c.x) << ")";
}

TEST (Maths, PowFollowsTheCLibrarysSpecialValuesAndRoundsToNearest)
{
    const struct
    {
        float base, exponent, expected;
    } cases[] = {
        { notANumber, 0.0f, 1.0f },
        { 1.0f, notANumber, 1.0f },
        { notANumber, 1.0f, notANumber },
        { 2.0f, notANumber, notANumber },
        { -2.0f, 3.0f, -8.0f },
        { -2.0f, 0.5f, notANumber },
        { -8.0f, -1.0f, -0.125f },
        { 0.0f, -1.0f, inf },
        { -0.0f, -1.0f, -inf },
        { -0.0f, -2.0f, inf },
        { 0.0f, 0.5f, 0.0f },
        { -0.0f, 3.0f, -0.0f },
        { 0.5f, inf, 0.0f },
        { 0.5f, -inf, inf },
        { 2.0f, -inf, 0.0f },
        { -1.0f, inf, 1.0f },
        { inf, -0.5f, 0.0f },
        { -inf, 3.0f, -inf },
        { 10.0f, 40.0f, inf },
        { 10.0f, -46.0f, 0.0f },
        { 2.0f, 0.5f, 0x1.6a09e6p0f },
        { 4.0f, 1.5f, 8.0f },
        { 10.0f, -1.5f, 0x1.030dc4p-5f },
        { 0.25f, 0x1.666666p-1f, 0x1.8406p-2f },
        { 0x1.0624dep-10f, 0x1.666666p-2f, 0x1.6d0e7p-4f },
        { 1.5f, -0x1.ff7ceep-1f, 0x1.5578c6p-1f },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (SameFloat (Maths::PowF (c.base, c.exponent), c.expected))
            << std::hexfloat << c.base << " ^ " << c.exponent;
}

// A PowerLaw does PowF's work for one exponent: its results are PowF's, bit for bit, on both
// sides of PowF's first path (exponents from 0 to 1) and for the special values; its pair gives the
// same in each lane, beside partners on and off the paired path, in either order.
TEST (Maths, PowerLawGivesPowFsResults)
{
    const float exponents[] = { 0.0f, 0x1p-149f, 0x1p-24f, 0x1p-20f, 0.05f, 0.25f, 0.3f, 0x1.666666p-2f, 0.5f, 0.769214f,
                                0x1.fffffep-1f, 1.0f, 0x1.000002p0f, 1.5f, 4.0f, -0.0f, -0.5f, -1.0f, inf, notANumber };
    const float specialBases[] = { 0.0f, -0.0f, 0x1p-149f, 0x1.fffffcp-127f, 0x1p-126f, 1.0f, 0x1.fffffep127f, inf,
                                   -inf, -2.0f, notANumber };
    const float partners[] = { 0.5f, 0x1p-126f, 0x1.fffffep-1f, 1.0f, 0.0f, 0x1p-149f, -0.25f, 3.0f, notANumber };
    for (const float exponent : exponents)
    {
        const Maths::PowerLaw power (exponent);
        const auto expectPairMatches = [&power, exponent] (float base, float partner) {
            const Maths::FloatPair ahead = power.Pair (base, partner);
            const Maths::FloatPair behind = power.Pair (partner, base);
            const bool same = SameFloat (ahead.first, power (base)) && SameFloat (ahead.second, power (partner))
                              && SameFloat (behind.first, power (partner)) && SameFloat (behind.second, power (base));
            EXPECT_TRUE (same) << std::hexfloat << base << " beside " << partner << " ^ " << exponent;
            return same;
        };
        for (const float base : specialBases)
        {
            EXPECT_TRUE (SameFloat (power (base), Maths::PowF (base, exponent))) << std::hexfloat << base << " ^ " << exponent;
            for (const float partner : partners)
                expectPairMatches (base, partner);
        }
        // Normal bases from 2^-126 to 2^128 by an odd stride through their bits.
        for (std::uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 0x0001e3a1u)
        {
            ASSERT_TRUE (SameFloat (power (FromBits (bits)), Maths::PowF (FromBits (bits), exponent)))
                << std::hexfloat << FromBits (bits) << " ^ " << exponent;
            for (const float partner : partners)
                ASSERT_TRUE (expectPairMatches (FromBits (bits), partner));
        }
    }
}

// SinFPair gives SinF's results in each lane, whether both arguments take the paired quarter turn
// (both within pi/2), both the turns of pi (within 2^16), one of each, or either lane SinF's own call.
TEST (Maths, SinFPairGivesSinFsResults)
{
    const float partners[] = { 0.0f, -0.0f, 0x1p-149f, 0.5f, -1.0f, 0x1.921fb4p0f, -0x1.921fb6p0f, 3.0f, -0x1.921fb6p1f,
                               50.0f, -100.0f, 0x1.fffffep15f, -0x1p16f, 0x1p20f, inf, notANumber };
    // Every sign and exponent, by an odd stride through the bits, each beside every partner on both sides.
    for (std::uint32_t bits = 0; bits < 0xffffffffu - 0x0000f3a7u; bits += 0x0000f3a7u)
    {
        const float x = FromBits (bits);
        for (const float partner : partners)
        {
            const Maths::FloatPair ahead = Maths::SinFPair (x, partner);
            const Maths::FloatPair behind = Maths::SinFPair (partner, x);
            ASSERT_TRUE (SameFloat (ahead.first, Maths::SinF (x))) << std::hexfloat << x << " beside " << partner;
            ASSERT_TRUE (SameFloat (ahead.second, Maths::SinF (partner))) << std::hexfloat << partner << " beside " << x;
            ASSERT_TRUE (SameFloat (behind.first, Maths::SinF (partner))) << std::hexfloat << partner << " beside " << x;
            ASSERT_TRUE (SameFloat (behind.second, Maths::SinF (x))) << std::hexfloat << x << " beside " << partner;
        }
    }
}

TEST (Maths, FmaRoundsOnce)
{
    // (1 + 2^-12)^2 - 1 needs the low bit of the product, lost when the product is rounded first.
    const float a = 1.0f + 0x1p-12f;
    EXPECT_TRUE (SameFloat (Maths::FmaF (a, a, -1.0f), 0x1.0008p-11f));
    // The product is a midpoint between two floats; the tiny addend decides the direction.
    EXPECT_TRUE (SameFloat (Maths::FmaF (a, a, 0x1p-80f), 0x1.002002p0f));
    EXPECT_TRUE (SameFloat (Maths::FmaF (inf, 0.0f, 1.0f), notANumber));
    EXPECT_TRUE (SameFloat (Maths::FmaF (2.0f, 3.0f, -6.0f), 0.0f));
    const double d = 1.0 + 0x1p-30;
    EXPECT_TRUE (SameDouble (Maths::Fma (d, d, -1.0), 0x1.00000002p-29));
    EXPECT_TRUE (SameDouble (Maths::Fma (0.1, 10.0, -1.0), 0x1p-54));
    // (1 + 2^-26)(1 + 2^-27) is a midpoint between two doubles.
    EXPECT_TRUE (SameDouble (Maths::Fma (1.0 + 0x1p-26, 1.0 + 0x1p-27, 0x1p-200), 0x1.0000006000001p0));
    EXPECT_TRUE (SameDouble (Maths::Fma (1.0 + 0x1p-26, 1.0 + 0x1p-27, -0x1p-200), 0x1.0000006p0));
}

TEST (Maths, DoubleFunctionsAgreeWithMpfr)
{
    using Function = double (*) (double) noexcept;
    const struct
    {
        Function function;
        double x, expected;
    } cases[] = {
        { Maths::Tan, 0x1.921fb54442d18p-3, 0x1.975f5e0553158p-3 },
        { Maths::Tan, 0x1.8p+0, 0x1.c33ed50b88777p+3 },
        { Maths::Tan, 0x1.921fb54442d18p+0, 0x1.d02967c31cdb5p+53 },
        { Maths::Cos, 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54 },
        { Maths::Cos, 0x1.921fb54442d18p-2, 0x1.d906bcf328d46p-1 },
        { Maths::Exp, 0x1p+0, 0x1.5bf0a8b145769p+1 },
        { Maths::Exp, -0x1.5e4p+9, 0x1.4ff475c68ca02p-1011 },
        { Maths::Log, 0x1.4p+3, 0x1.26bb1bbb55516p+1 },
        { Maths::Log, 0x1.0000000000001p+0, 0x1.fffffffffffffp-53 },
        { Maths::Log10, 0x1.f4p+9, 0x1.8p+1 },
        { Maths::Log10, 0x1p+1, 0x1.34413509f79ffp-2 },
        { Maths::Cbrt, 0x1.bp+4, 0x1.8p+1 },
        { Maths::Cbrt, 0x1.0624dd2f1a9fcp-10, 0x1.999999999999ap-4 },
        { Maths::Cbrt, -0x1p+1, -0x1.428a2f98d728bp+0 },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (SameDouble (c.function (c.x), c.expected)) << std::hexfloat << c.x;

    EXPECT_TRUE (SameDouble (Maths::Pow (10.0, 0x1.999999999999ap-5), 0x1.1f3c99f6bc436p+0));
    EXPECT_TRUE (SameDouble (Maths::Pow (10.0, -3.5), 0x1.4b96be9c2da2cp-12));
    EXPECT_TRUE (SameDouble (Maths::Pow (0.5, 0x1.3333333333333p-2), 0x1.9fdf8bcce533ep-1));
    EXPECT_TRUE (SameDouble (Maths::Pow (-2.0, 3.0), -8.0));
    // Exponents so large that y log|x| overflows on the way (a typed "+3e299 dB", say).
    EXPECT_TRUE (SameDouble (Maths::Pow (10.0, 1.5e306), infD));
    EXPECT_TRUE (SameDouble (Maths::Pow (10.0, -1.7e308), 0.0));
    EXPECT_TRUE (SameDouble (Maths::Pow (0.5, 1.7e308), 0.0));
    EXPECT_TRUE (SameDouble (Maths::Pow (0.5, -1e307), infD));
    EXPECT_TRUE (std::isnan (Maths::Log (-1.0)) && std::isnan (Maths::Cos (infD)) && std::isnan (Maths::Tan (-infD)));
    EXPECT_TRUE (SameDouble (Maths::Log10 (0.0), -infD));
    EXPECT_TRUE (SameDouble (Maths::Cbrt (-0.0), -0.0));
    EXPECT_TRUE (SameDouble (Maths::Exp (710.0), infD));
}
