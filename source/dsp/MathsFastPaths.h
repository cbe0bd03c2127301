// MathsFastPaths: the common paths of the per-sample functions, inline so that the processing's
// loop makes no call for them; the rare accurate paths stay out of line in Maths.cpp.
#pragma once

#include "Maths.h"
#include "MathsTables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #define MATHS_SSE2 1
 #include <emmintrin.h>
#else
 #define MATHS_SSE2 0
#endif

namespace Maths
{
namespace FastPaths
{
using namespace Tables;
using u64 = std::uint64_t;

inline u64 BitsOf (double x) noexcept
{
    u64 bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline double FromBits (u64 bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

inline std::uint32_t BitsOfFloat (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// The fast paths evaluate in plain double, each within a relative error that its tolerance (in
// double ulps) covers. Rounding that to float is correct unless a float midpoint (low 29 bits
// 0x10000000) lies within the tolerance: those inputs, about 2 tolerance / 2^29 of them, take the
// double-double path. exp: within 2^-36.6 (at most 2^16.4 ulps); sin: 2^-35.1 (2^17.9 ulps), so
// one call in 1000 goes the long way; log: 2^-36.9 (2^16.1 ulps); pow: 2^-43 (2^10 ulps).
inline constexpr u64 expTolerance = 1 << 17;
inline constexpr u64 sineTolerance = 1 << 18;
inline constexpr u64 logTolerance = 1 << 17;
inline constexpr u64 powTolerance = 1 << 13;

[[gnu::always_inline]] inline bool NearFloatMidpoint (double y, u64 tolerance) noexcept
{
    const u64 low = BitsOf (y) & 0x1fffffffu;
    return low - (0x10000000u - tolerance) <= 2 * tolerance;
}

// 2^(k/64) for the k = round(s) whose last bits the shifter s + 0x1.8p52 holds: the table's bits
// with k << 46 added (k >> 6 lands in the exponent). The addition in the vector registers, where
// the shifter is, so that only the index goes through the integer ones.
[[gnu::always_inline]] inline double PowerOfTwoSixtyfourths (double shifted) noexcept
{
    const u64 whole = BitsOf (shifted);
#if MATHS_SSE2
    const __m128i entry = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&exp2SixtyfourthsBits[whole & 63]));
    const __m128i scale = _mm_slli_epi64 (_mm_castpd_si128 (_mm_set_sd (shifted)), 46);
    return _mm_cvtsd_f64 (_mm_castsi128_pd (_mm_add_epi64 (entry, scale)));
#else
    return FromBits (exp2SixtyfourthsBits[whole & 63] + (whole << 46));
#endif
}

// e^x in double for a float |x| < 87 (results normal floats), within 2^-36.6 relative: s = x 64/ln2
// (within 2^-39 absolute), k = round(s) from the shifter's last bits, r = s - k exact, 2^(k/64)
// from PowerOfTwoSixtyfourths and 2^(r/64) - 1 from exp2QuadraticSeries.
[[gnu::always_inline]] inline double ExpFast (double x) noexcept
{
    constexpr double shifter = 0x1.8p52;
    const double s = x * sixtyfourOverLn2;
    const double shifted = s + shifter;
    const double r = s - (shifted - shifter);
    const double* c = exp2QuadraticSeries;
    const double series = (c[0] + r * c[1]) + (r * r) * c[2];
    const double table = PowerOfTwoSixtyfourths (shifted);
    return table + (table * r) * series;
}

// The double of a positive normal float, from its bits: the exponent rebiased (1023 - 127) and the
// significand moved up 29 bits. Exact, like the conversion, and done in the integer registers
// where the bits already are.
[[gnu::always_inline]] inline double DoubleOfPositiveFloat (std::uint32_t bits) noexcept
{
    return FromBits (((u64) bits << 29) + 0x3800000000000000ull);
}

// A positive normal float x = 2^exponent m with m in [0x1.65p-1, 0x1.65p+0) (bits from 0x3f328000)
// in one of 128 slices, z = m/c - 1 for the slice's centre c: |z| <= 2^-8, exact (24 by 29 bits).
struct LogReduction
{
    double z;
    std::int32_t exponentTimes64;
    const double* slice; // 1/c, then log c in the table's unit
};

[[gnu::always_inline]] inline LogReduction ReduceLogArgument (std::uint32_t bits, const double (*slices)[2]) noexcept
{
    const std::uint32_t offset = bits - 0x3f328000u;
    const std::uint32_t exponentBits = offset & 0xff800000u;
    const double* slice = slices[(offset >> 16) & 127];
    const double mantissa = DoubleOfPositiveFloat (bits - exponentBits);
    return { mantissa * slice[0] - 1.0, (std::int32_t) exponentBits >> 17, slice };
}

// log x in double for a positive normal float x (its bits), within 2^-36.9 relative: k ln2 from
// logExponentMultiples plus the slice's log c (+0 for the slice around 1, so no term cancels
// there), and log1p(z) from logSeries by Estrin's scheme, its two halves side by side.
[[gnu::always_inline]] inline double LogFast (std::uint32_t bits) noexcept
{
    const LogReduction reduced = ReduceLogArgument (bits, logSlices);
    const double z = reduced.z;
    const double* c = logSeries;
    const double series = z * ((c[0] + z * c[1]) + (z * z) * (c[2] + z * c[3]));
    const double whole = logExponentMultiples[(reduced.exponentTimes64 >> 6) + logExponentOffset] + reduced.slice[1];
    return whole + series;
}

// v s(v^2) with s from six coefficients by Estrin's scheme; signedV is v or -v, the sign the result
// takes, so that the squares need not wait for it.
[[gnu::always_inline]] inline double OddSeries (const double* c, double v, double signedV) noexcept
{
    const double u = v * v;
    const double u2 = u * u;
    return signedV * ((c[0] + u * c[1]) + u2 * ((c[2] + u * c[3]) + u2 * (c[4] + u * c[5])));
}

// v with its sign flipped when the shifter's last bit (an integer's parity) is set. In the vector
// registers the flip costs one instruction, where a round trip through the integer ones costs six.
[[gnu::always_inline]] inline double NegatedWhenOdd (double v, double shifted) noexcept
{
#if MATHS_SSE2
    const __m128i parity = _mm_slli_epi64 (_mm_castpd_si128 (_mm_set_sd (shifted)), 63);
    return _mm_cvtsd_f64 (_mm_xor_pd (_mm_set_sd (v), _mm_castsi128_pd (parity)));
#else
    return FromBits (BitsOf (v) ^ (BitsOf (shifted) << 63));
#endif
}

// sin x in double for a float |x| < 2^16 (magnitudeBits: |x|'s bits), within 2^-35 relative. Up
// to pi/2 (the limiter's arguments; 0x3fc90fda is the last float below it) sin x = x s(x^2) from
// sineSeries. Beyond, in turns of pi: x / pi = k + f with |f| <= 1/2, x times 1/pi's 29-bit first
// part exact, so that f keeps its relative accuracy however near x lies to k pi (|f| >= 2^-28.5
// for these floats), and sin x = (-1)^k sin(pi f) from sinePiSeries.
[[gnu::always_inline]] inline double SineOfFloatFast (double x, std::uint32_t magnitudeBits) noexcept
{
    // Expected, so that the limiter's calls run straight through.
    if (__builtin_expect (magnitudeBits <= 0x3fc90fdau, 1))
        return OddSeries (sineSeries, x, x);
    constexpr double shifter = 0x1.8p52;
    const double turns = x * inversePiPart1;
    const double shifted = turns + shifter;
    const double f = (turns - (shifted - shifter)) + x * inversePiPart2;
    return OddSeries (sinePiSeries, f, NegatedWhenOdd (f, shifted));
}

#if MATHS_SSE2
// A table's coefficients each in both lanes of an aligned vector, so that a lane-wise operation
// takes it straight from memory.
template <std::size_t count>
struct BothLanes
{
    alignas (16) double lanes[count][2];
};

// The coefficients' address, hidden from the optimiser: knowing their values, it would load one
// lane and copy it to the other, two instructions where an operand from memory costs none.
template <std::size_t count>
[[gnu::always_inline]] inline const double* Opaque (const BothLanes<count>& c) noexcept
{
    const double* address = &c.lanes[0][0];
    __asm__(""
            : "+r"(address));
    return address;
}

[[gnu::always_inline]] inline __m128d Coefficient (const double* lanes, int i) noexcept { return _mm_load_pd (lanes + 2 * i); }

template <std::size_t count>
constexpr BothLanes<count> InBothLanes (const double (&c)[count]) noexcept
{
    BothLanes<count> result {};
    for (std::size_t i = 0; i < count; ++i)
        result.lanes[i][0] = result.lanes[i][1] = c[i];
    return result;
}

inline constexpr auto sineSeriesLanes = InBothLanes (sineSeries);
inline constexpr auto sinePiSeriesLanes = InBothLanes (sinePiSeries);
inline constexpr auto exp2SeriesLanes = InBothLanes (exp2Series);

// Bits 0 and 1 set where the first and second of the 32-bit lanes exceed `bound`.
[[gnu::always_inline]] inline __m128i LanesAbove (__m128i values, std::int32_t bound) noexcept
{
    return _mm_cmpgt_epi32 (values, _mm_set1_epi32 (bound));
}

// NearFloatMidpoint of both lanes, as a mask in the first two 32-bit lanes: the low 29 bits of
// each double from 2^28 - tolerance to 2^28 + tolerance.
[[gnu::always_inline]] inline __m128i LanesNearMidpoint (__m128d v, u64 tolerance) noexcept
{
    const __m128i lowWords = _mm_shuffle_epi32 (_mm_castpd_si128 (v), _MM_SHUFFLE (3, 3, 2, 0));
    const __m128i low = _mm_and_si128 (lowWords, _mm_set1_epi32 (0x1fffffff));
    const __m128i above = _mm_cmpgt_epi32 (low, _mm_set1_epi32 ((std::int32_t) (0x10000000u - tolerance - 1)));
    const __m128i below = _mm_cmpgt_epi32 (_mm_set1_epi32 ((std::int32_t) (0x10000000u + tolerance + 1)), low);
    return _mm_and_si128 (above, below);
}

// OddSeries in the two lanes of a vector, each lane the scalar sequence of roundings.
template <std::size_t count>
[[gnu::always_inline]] inline __m128d OddSeriesPair (const BothLanes<count>& c, __m128d v, __m128d signedV) noexcept
{
    const __m128d u = _mm_mul_pd (v, v);
    const __m128d u2 = _mm_mul_pd (u, u);
    const double* lanes = Opaque (c);
    const auto term = [&u, lanes] (int i) {
        return _mm_add_pd (Coefficient (lanes, i), _mm_mul_pd (u, Coefficient (lanes, i + 1)));
    };
    return _mm_mul_pd (signedV, _mm_add_pd (term (0), _mm_mul_pd (u2, _mm_add_pd (term (2), _mm_mul_pd (u2, term (4))))));
}

// SineOfFloatFast's turns of pi in two lanes.
[[gnu::always_inline]] inline __m128d SineByTurnsPair (__m128d x) noexcept
{
    const __m128d shifter = _mm_set1_pd (0x1.8p52);
    const __m128d turns = _mm_mul_pd (x, _mm_set1_pd (inversePiPart1));
    const __m128d shifted = _mm_add_pd (turns, shifter);
    const __m128d f = _mm_add_pd (_mm_sub_pd (turns, _mm_sub_pd (shifted, shifter)), _mm_mul_pd (x, _mm_set1_pd (inversePiPart2)));
    const __m128d signedF = _mm_xor_pd (f, _mm_castsi128_pd (_mm_slli_epi64 (_mm_castpd_si128 (shifted), 63)));
    return OddSeriesPair (sinePiSeriesLanes, f, signedF);
}

inline FloatPair RoundedToFloats (__m128d v) noexcept
{
    const __m128 rounded = _mm_cvtpd_ps (v);
    return { _mm_cvtss_f32 (rounded), _mm_cvtss_f32 (_mm_shuffle_ps (rounded, rounded, _MM_SHUFFLE (1, 1, 1, 1))) };
}
#endif

// The accurate paths, out of line so that the common ones stay small.
float ExpFAccurate (float x) noexcept;
float LogFAccurate (float x) noexcept;
float SinFAccurate (float x) noexcept;
// A pair's lanes set in `lanes` (bit 0 the first, bit 1 the second) replaced by their SinF.
FloatPair SinFPairScalarLanes (FloatPair fast, int lanes, float first, float second) noexcept;
} // namespace FastPaths

inline float ExpF (float x) noexcept
{
    using namespace FastPaths;
    // |x| < 87 as one comparison of the magnitude's bits: results from 2^-126 on are normal floats,
    // whose rounding boundaries NearFloatMidpoint knows.
    if ((BitsOfFloat (x) & 0x7fffffffu) < 0x42ae0000u)
    {
        const double fast = ExpFast ((double) x);
        if (! NearFloatMidpoint (fast, expTolerance))
            return (float) fast;
    }
    return ExpFAccurate (x);
}

inline float LogF (float x) noexcept
{
    using namespace FastPaths;
    // Positive normal finite x, as one unsigned comparison of the bits.
    const std::uint32_t bits = BitsOfFloat (x);
    if (bits - 0x00800000u < 0x7f000000u)
    {
        const double fast = LogFast (bits);
        if (! NearFloatMidpoint (fast, logTolerance))
            return (float) fast;
    }
    return LogFAccurate (x);
}

inline float SinF (float x) noexcept
{
    using namespace FastPaths;
    // |x| < 2^16 as one unsigned comparison of the magnitude's bits.
    const std::uint32_t magnitudeBits = BitsOfFloat (x) & 0x7fffffffu;
    if (magnitudeBits < 0x47800000u)
    {
        const double fast = SineOfFloatFast ((double) x, magnitudeBits);
        if (! NearFloatMidpoint (fast, sineTolerance))
            return (float) fast;
    }
    return SinFAccurate (x);
}

inline FloatPair SinFPair (float first, float second) noexcept
{
    using namespace FastPaths;
#if MATHS_SSE2
    // SineOfFloatFast in two lanes, each lane taking its own path (the quarter turn's series or the
    // turns of pi) by the scalar sequence of roundings. A lane beyond 2^16, infinite or NaN, or near
    // a midpoint, gets its SinF call.
    const __m128 arguments = _mm_setr_ps (first, second, 0.0f, 0.0f);
    const __m128i magnitudes = _mm_and_si128 (_mm_castps_si128 (arguments), _mm_set1_epi32 (0x7fffffff));
    const int wide = _mm_movemask_ps (_mm_castsi128_ps (LanesAbove (magnitudes, 0x3fc90fda))) & 3;
    const __m128d x = _mm_cvtps_pd (arguments);
    __m128d sine;
    __m128i scalarLanes;
    if (__builtin_expect (wide == 0, 1))
    {
        sine = OddSeriesPair (sineSeriesLanes, x, x);
        scalarLanes = LanesNearMidpoint (sine, sineTolerance);
    }
    else
    {
        sine = SineByTurnsPair (x);
        if (wide != 3)
        {
            const __m128d byTurns = _mm_castsi128_pd (_mm_setr_epi32 (-(wide & 1), -(wide & 1), -(wide >> 1), -(wide >> 1)));
            sine = _mm_or_pd (_mm_and_pd (byTurns, sine), _mm_andnot_pd (byTurns, OddSeriesPair (sineSeriesLanes, x, x)));
        }
        scalarLanes = _mm_or_si128 (LanesNearMidpoint (sine, sineTolerance), LanesAbove (magnitudes, 0x477fffff));
    }
    const FloatPair fast = RoundedToFloats (sine);
    const int lanes = _mm_movemask_ps (_mm_castsi128_ps (scalarLanes)) & 3;
    if (__builtin_expect (lanes != 0, 0))
        return SinFPairScalarLanes (fast, lanes, first, second);
    return fast;
#else
    return { SinF (first), SinF (second) };
#endif
}
} // namespace Maths
