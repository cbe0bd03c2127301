// Maths: range reduction, tables and polynomials evaluated in double and double-double precision,
// then one rounding. Every constant comes from MathsTables.h (generated with MPFR).
#include "Maths.h"

#include "MathsTables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #define MATHS_SSE2 1
 #include <emmintrin.h>
#else
 #define MATHS_SSE2 0
#endif

namespace Maths
{
namespace
{
using namespace Tables;
using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

// A value as the unevaluated sum hi + lo, |lo| at most half an ulp of hi.
struct DoubleDouble
{
    double hi;
    double lo;
};

// A double-double times 2^exponent: the results of the exponential before scaling.
struct Scaled
{
    DoubleDouble value;
    int exponent;
};

// The quarter turn a reduced argument lies in, and the remainder in [-pi/4, pi/4].
struct Reduced
{
    int quadrant;
    DoubleDouble remainder;
};

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double quietNaN = std::numeric_limits<double>::quiet_NaN();

u64 BitsOf (double x) noexcept
{
    u64 bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

double FromBits (u64 bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// 2^exponent for exponents of normal doubles.
double PowerOfTwo (int exponent) noexcept { return FromBits ((u64) (exponent + 1023) << 52); }

bool IsNaN (double x) noexcept { return x != x; }

bool IsFiniteValue (double x) noexcept { return x - x == 0.0; }

double Magnitude (double x) noexcept { return FromBits (BitsOf (x) & ~((u64) 1 << 63)); }

double WithSignOf (double magnitude, double sign) noexcept
{
    return FromBits ((BitsOf (magnitude) & ~((u64) 1 << 63)) | (BitsOf (sign) & ((u64) 1 << 63)));
}

// Rounds to the nearest integer (ties to even) for |x| < 2^51.
double NearestInteger (double x) noexcept
{
    constexpr double shifter = 0x1.8p52;
    return (x + shifter) - shifter;
}

DoubleDouble FastTwoSum (double a, double b) noexcept
{
    const double s = a + b;
    return { s, b - (s - a) };
}

DoubleDouble TwoSum (double a, double b) noexcept
{
    const double s = a + b;
    const double bPart = s - a;
    const double aPart = s - bPart;
    return { s, (a - aPart) + (b - bPart) };
}

// Veltkamp's split into two halves of 26 bits, so that their products are exact.
DoubleDouble Split (double a) noexcept
{
    const double c = 0x1.0000002p27 * a;
    const double hi = c - (c - a);
    return { hi, a - hi };
}

// Dekker's exact product: hi + lo == a * b.
DoubleDouble TwoProduct (double a, double b) noexcept
{
    const double p = a * b;
    const DoubleDouble as = Split (a);
    const DoubleDouble bs = Split (b);
    const double error = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return { p, error };
}

// hi moved to the neighbour with an odd last bit when hi + lo is not hi itself: rounding to odd,
// after which one more rounding to fewer bits equals a single rounding of hi + lo.
double RoundToOdd (double hi, double lo) noexcept
{
    u64 bits = BitsOf (hi);
    if (lo != 0.0 && (bits & 1) == 0)
        bits += ((lo > 0.0) == (hi > 0.0)) ? 1 : (u64) -1;
    return FromBits (bits);
}

float RoundToFloat (DoubleDouble v) noexcept { return (float) RoundToOdd (v.hi, v.lo); }

//==============================================================================
// e^(hi + lo) as 2^exponent * value for |hi| < 746: k = round(x * 64/ln2), r = x - k ln2/64,
// e^x = 2^(k/64) e^r, the power from the table and e^r from its Taylor polynomial (|r| < 0.0055).
Scaled ExpCore (double hi, double lo) noexcept
{
    const double k = NearestInteger (hi * sixtyfourOverLn2);
    const double exact = hi - k * ln2Over64Part1;
    DoubleDouble r = TwoSum (exact, -(k * ln2Over64Part2));
    r.lo += lo - k * ln2Over64Part3;
    const DoubleDouble reduced = FastTwoSum (r.hi, r.lo);

    const double x = reduced.hi;
    const double higher = x * x
                          * (inverseFactorial[2]
                             + x * (inverseFactorial[3] + x * (inverseFactorial[4] + x * (inverseFactorial[5] + x * inverseFactorial[6]))));
    // e^r - 1 = x + higher + lo (1 + x).
    const double correction = higher + reduced.lo * (1.0 + x);

    const int whole = (int) k;
    const int index = whole & 63;
    const double tableHi = exp2Sixtyfourths[index][0];
    const double tableLo = exp2Sixtyfourths[index][1];
    const DoubleDouble product = TwoProduct (tableHi, x);
    const DoubleDouble sum = FastTwoSum (tableHi, product.hi);
    const double rest = sum.lo + product.lo + tableHi * correction + tableLo * (1.0 + x + correction);
    return { FastTwoSum (sum.hi, rest), (whole - index) / 64 };
}

// log(x) for a positive normal double: x = 2^e m, m rounded to c = 1 + j/128,
// log x = e ln2 - log(1/c) + log1p(m/c - 1), the last from its Taylor polynomial (|z| < 2^-8).
// Mantissas from 1.5 on count as halves of the next power, so that no term cancels near x = 1.
DoubleDouble LogCore (double x) noexcept
{
    const u64 bits = BitsOf (x);
    int exponent = (int) (bits >> 52) - 1023;
    const u64 mantissaBits = bits & (((u64) 1 << 52) - 1);
    const int index = (int) ((mantissaBits + ((u64) 1 << 44)) >> 45);
    if (index >= 64)
        ++exponent;
    const double mantissa = FromBits (mantissaBits | ((u64) 1023 << 52));

    const DoubleDouble scaled = TwoProduct (mantissa, logInverse[index]);
    const double z = scaled.hi - 1.0;
    const double zLow = scaled.lo;

    // log1p(z) = z - z^2/2 + z^3 (1/3 - z/4 + ...); z^2/2 kept exact.
    const DoubleDouble square = TwoProduct (z, z);
    const double cubic = square.hi * z
                         * (inverseInteger[3]
                            - z * (inverseInteger[4] - z * (inverseInteger[5] - z * (inverseInteger[6] - z * (inverseInteger[7] - z * (inverseInteger[8] - z * inverseInteger[9]))))));

    const double e = (double) exponent;
    const DoubleDouble powerAndCentre = TwoSum (e * ln2Hi, logOfCentre[index][0]);
    const DoubleDouble withZ = TwoSum (powerAndCentre.hi, z);
    const DoubleDouble withSquare = TwoSum (withZ.hi, -0.5 * square.hi);
    const double rest = powerAndCentre.lo + withZ.lo + withSquare.lo
                        + (cubic - 0.5 * square.lo + zLow * (1.0 - z) + logOfCentre[index][1] + e * ln2Lo);
    return FastTwoSum (withSquare.hi, rest);
}

//==============================================================================
// The remainder of |x| / (pi/2) for |x| >= 2^16, with the bits of 2/pi as integers: only 192
// bits of 2/pi around x's binary point matter, the rest gives whole turns or nothing.
Reduced ReduceHuge (double x) noexcept
{
    const u64 bits = BitsOf (x);
    const int exponent = (int) ((bits >> 52) & 0x7ff) - 1075;
    const u64 mantissa = (bits & (((u64) 1 << 52) - 1)) | ((u64) 1 << 52);
    const int firstWord = exponent >= 2 ? (exponent - 2) / 64 : 0;

    const u128 p2 = (u128) mantissa * twoOverPiBits[firstWord + 2];
    const u128 p1 = (u128) mantissa * twoOverPiBits[firstWord + 1];
    const u128 p0 = (u128) mantissa * twoOverPiBits[firstWord];
    u64 limb[4];
    limb[0] = (u64) p2;
    u128 carry = (p2 >> 64) + (u64) p1;
    limb[1] = (u64) carry;
    carry = (carry >> 64) + (p1 >> 64) + (u64) p0;
    limb[2] = (u64) carry;
    carry = (carry >> 64) + (p0 >> 64);
    limb[3] = (u64) carry;

    // The product's binary point lies at bit `point`; take the 128 bits from 2 above it down.
    const int point = 64 * firstWord + 192 - exponent;
    const int low = point - 126;
    const int word = low / 64;
    const int shift = low % 64;
    const u64 windowLo = shift == 0 ? limb[word] : (limb[word] >> shift) | (limb[word + 1] << (64 - shift));
    const u64 windowHi = shift == 0 ? limb[word + 1] : (limb[word + 1] >> shift) | (limb[word + 2] << (64 - shift));

    int quadrant = (int) (windowHi >> 62);
    u64 fractionHi = (windowHi << 2) | (windowLo >> 62);
    u64 fractionLo = windowLo << 2;
    const bool negative = (fractionHi >> 63) != 0;
    if (negative)
    {
        // A fraction of half a turn or more is the next quadrant less the rest.
        ++quadrant;
        fractionLo = ~fractionLo + 1;
        fractionHi = ~fractionHi + (fractionLo == 0 ? 1 : 0);
    }

    const double hi = (double) fractionHi;
    const double remainderOfHi = (double) (std::int64_t) (fractionHi - (u64) hi);
    const double fraction = hi * 0x1p-64;
    const double fractionLow = (remainderOfHi + (double) fractionLo * 0x1p-64) * 0x1p-64;

    DoubleDouble r = TwoProduct (fraction, halfPiHi);
    r.lo += fraction * halfPiLo + fractionLow * halfPiHi;
    r = FastTwoSum (r.hi, r.lo);
    if (negative)
        r = { -r.hi, -r.lo };
    return { quadrant & 3, r };
}

// |x| reduced by pi/2: none for |x| <= pi/4, Cody and Waite's three-part pi/2 below 2^16,
// the integer reduction above.
Reduced ReduceQuarterTurns (double magnitude) noexcept
{
    if (magnitude <= 0x1.921fb54442d18p-1)
        return { 0, { magnitude, 0.0 } };
    if (magnitude >= 0x1p16)
        return ReduceHuge (magnitude);

    const double k = NearestInteger (magnitude * twoOverPi);
    const double exact = magnitude - k * halfPiPart1;
    const DoubleDouble first = TwoSum (exact, -(k * halfPiPart2));
    const DoubleDouble second = TwoSum (first.hi, -(k * halfPiPart3));
    return { (int) k & 3, FastTwoSum (second.hi, second.lo + first.lo) };
}

struct SineCosine
{
    DoubleDouble sine;
    DoubleDouble cosine;
};

// sin and cos of r (|r| <= pi/4 + tiny): r = a + t with a = j/64 from the table,
// sin(a + t) = sin a cos t + cos a sin t, cos(a + t) = cos a cos t - sin a sin t, |t| <= 1/128.
SineCosine SineCosineCore (DoubleDouble r, bool wantSine, bool wantCosine) noexcept
{
    const bool negative = r.hi < 0.0;
    const double magnitude = negative ? -r.hi : r.hi;
    const double low = negative ? -r.lo : r.lo;
    const int index = (int) (magnitude * 64.0 + 0.5);
    const double t = magnitude - (double) index * 0x1p-6;
    const double t2 = t * t;
    const double sineTail = t * t2 * (-inverseFactorial[3] + t2 * (inverseFactorial[5] - t2 * inverseFactorial[7]));
    const double cosineTail = t2 * (-inverseFactorial[2] + t2 * (inverseFactorial[4] - t2 * inverseFactorial[6]));
    const double sHi = sinSixtyfourths[index][0];
    const double sLo = sinSixtyfourths[index][1];
    const double cHi = cosSixtyfourths[index][0];
    const double cLo = cosSixtyfourths[index][1];

    SineCosine result { { 0.0, 0.0 }, { 0.0, 0.0 } };
    if (wantSine)
    {
        const DoubleDouble product = TwoProduct (cHi, t);
        const DoubleDouble sum = TwoSum (sHi, product.hi);
        const double rest = sum.lo + product.lo + sHi * cosineTail + cHi * (sineTail + low) + sLo + cLo * t;
        result.sine = FastTwoSum (sum.hi, rest);
        if (negative)
            result.sine = { -result.sine.hi, -result.sine.lo };
    }
    if (wantCosine)
    {
        const DoubleDouble product = TwoProduct (sHi, -t);
        const DoubleDouble sum = TwoSum (cHi, product.hi);
        const double rest = sum.lo + product.lo + cHi * cosineTail - sHi * (sineTail + low) + cLo - sLo * t;
        result.cosine = FastTwoSum (sum.hi, rest);
    }
    return result;
}

DoubleDouble Negated (DoubleDouble v) noexcept { return { -v.hi, -v.lo }; }

// sin x (sine) or cos x of a finite x as a double-double.
DoubleDouble SineOrCosine (double x, bool sine) noexcept
{
    const Reduced reduced = ReduceQuarterTurns (Magnitude (x));
    // sin: sin r, cos r, -sin r, -cos r by quadrant; cos: cos r, -sin r, -cos r, sin r.
    const int step = (reduced.quadrant + (sine ? 0 : 1)) & 3;
    const bool useSine = (step & 1) == 0;
    const SineCosine both = SineCosineCore (reduced.remainder, useSine, ! useSine);
    DoubleDouble v = useSine ? both.sine : both.cosine;
    if (step >= 2)
        v = Negated (v);
    if (sine && (BitsOf (x) >> 63) != 0)
        v = Negated (v);
    return v;
}

double ScaledToDouble (Scaled s) noexcept
{
    const double sum = s.value.hi + s.value.lo;
    if (s.exponent >= -1022)
        return sum * PowerOfTwo (s.exponent);
    return (sum * PowerOfTwo (s.exponent + 600)) * 0x1p-600;
}

DoubleDouble Times (DoubleDouble v, double factor) noexcept { return { v.hi * factor, v.lo * factor }; }

bool IsOddInteger (double y) noexcept
{
    const double magnitude = Magnitude (y);
    if (magnitude >= 0x1p53 || NearestInteger (magnitude) != magnitude)
        return false;
    return NearestInteger (magnitude * 0.5) != magnitude * 0.5;
}

bool IsInteger (double y) noexcept
{
    const double magnitude = Magnitude (y);
    return magnitude >= 0x1p52 || NearestInteger (magnitude) == magnitude;
}

// The cases of pow that follow from its special values (C99 Annex F); false for the rest, with
// `negate` set when a negative base with an odd integer exponent makes the result negative.
bool PowSpecialCase (double base, double exponent, double& result, bool& negate) noexcept
{
    negate = false;
    if (exponent == 0.0 || base == 1.0)
    {
        result = 1.0;
        return true;
    }
    if (IsNaN (base) || IsNaN (exponent))
    {
        result = base + exponent;
        return true;
    }
    const double magnitude = Magnitude (base);
    const bool odd = IsOddInteger (exponent);
    if (! IsFiniteValue (exponent))
    {
        result = magnitude == 1.0 ? 1.0 : ((magnitude > 1.0) == (exponent > 0.0) ? infinity : 0.0);
        return true;
    }
    if (base == 0.0 || ! IsFiniteValue (base))
    {
        const bool large = (base == 0.0) == (exponent < 0.0);
        const double value = large ? infinity : 0.0;
        result = odd ? WithSignOf (value, base) : value;
        return true;
    }
    if (base < 0.0)
    {
        if (! IsInteger (exponent))
        {
            result = quietNaN;
            return true;
        }
        negate = odd;
    }
    return false;
}

// y log|x| as a double-double.
DoubleDouble PowerLogarithm (double magnitude, double exponent) noexcept
{
    const DoubleDouble logarithm = LogCore (magnitude);
    DoubleDouble t = TwoProduct (logarithm.hi, exponent);
    t.lo += logarithm.lo * exponent;
    return FastTwoSum (t.hi, t.lo);
}

// The fast paths evaluate in plain double, each within a relative error that its tolerance (in
// double ulps) covers. Rounding that to float is correct unless a float midpoint (low 29 bits
// 0x10000000) lies within the tolerance: those inputs, about 2 tolerance / 2^29 of them, take the
// double-double path. exp and cos: within 2^-44 (2^9 ulps). sin: 2^-35.1 (at most 2^17.9 ulps),
// so one call in 1000 goes the long way; log: 2^-36.9 (2^16.1 ulps); pow: 2^-43 (2^10 ulps).
constexpr u64 fastTolerance = 1 << 12;
constexpr u64 sineTolerance = 1 << 18;
constexpr u64 logTolerance = 1 << 17;
constexpr u64 powTolerance = 1 << 13;

[[gnu::always_inline]] inline bool NearFloatMidpoint (double y, u64 tolerance) noexcept
{
    const u64 low = BitsOf (y) & 0x1fffffffu;
    return low - (0x10000000u - tolerance) <= 2 * tolerance;
}

// e^x in double for a float x whose e^x is a normal float, within 2^-44 relative: k = round(x 64/ln2)
// from the shifter's low bits, 2^(k/64) by adding k's whole part to the table entry's exponent,
// and e^r to r^4 (|r| < 0.0055, the next term below 2^-44.4).
[[gnu::always_inline]] inline double ExpFast (double x) noexcept
{
    constexpr double shifter = 0x1.8p52;
    const double shifted = x * sixtyfourOverLn2 + shifter;
    const u64 whole = BitsOf (shifted);
    const double k = shifted - shifter;
    // One constant for ln2/64: its error times |k| < 2^13 is below 2^-47.
    constexpr double ln2Over64 = ln2Over64Part1 + ln2Over64Part2;
    const double r = x - k * ln2Over64;
    const double r2 = r * r;
    const double p = r + r2 * ((inverseFactorial[2] + r * inverseFactorial[3]) + r2 * inverseFactorial[4]);
    // The shifter's last 51 bits hold k in two's complement; k >> 6 goes into the exponent.
    const double table = FromBits (BitsOf (exp2Sixtyfourths[whole & 63][0]) + (((u64) ((std::int64_t) (whole << 13) >> 19)) << 52));
    return table + table * p;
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
    const std::uint32_t mantissaBits = bits - exponentBits;
    float mantissa;
    std::memcpy (&mantissa, &mantissaBits, sizeof mantissa);
    return { (double) mantissa * slice[0] - 1.0, (std::int32_t) exponentBits >> 17, slice };
}

// log x in double for a positive normal float x (its bits), within 2^-36.9 relative: the slice's
// log c (+0 for the slice around 1, so no term cancels there) and log1p(z) from logSeries.
[[gnu::always_inline]] inline double LogFast (std::uint32_t bits) noexcept
{
    const LogReduction reduced = ReduceLogArgument (bits, logSlices);
    const double z = reduced.z;
    const double series = z * (logSeries[0] + z * (logSeries[1] + z * (logSeries[2] + z * logSeries[3])));
    // ln2 in one double: its error times the exponent stays below 2^-52 |log x|.
    constexpr double ln2 = ln2Hi + ln2Lo;
    return ((double) (reduced.exponentTimes64 >> 6) * ln2 + reduced.slice[1]) + series;
}

// 64 log2 x (x's log in 64ths of ln2) in double for a positive normal float x (its bits), within
// 2^-50 relative: the exponential that follows then needs no multiplication by 64/ln2. The series
// in Estrin's form, for a short chain of dependent operations.
[[gnu::always_inline]] inline double Log2Times64Fast (std::uint32_t bits) noexcept
{
    const LogReduction reduced = ReduceLogArgument (bits, log2Slices);
    const double z = reduced.z;
    const double z2 = z * z;
    const double* c = log2Series;
    const double low = ((double) reduced.exponentTimes64 + reduced.slice[1]) + z * c[0];
    return (low + z2 * (c[1] + z * c[2])) + (z2 * z2) * (c[3] + z * c[4]);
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

// 2^(s/64) in double for |s| <= 8032.5 (results normal floats) given shifted = s + 0x1.8p52, whose
// last bits hold k = round(s): s = k + r with |r| <= 1/2 exactly, 2^(k/64) from the table's bits
// with k << 46 added (k >> 6 lands in the exponent), 2^(r/64) - 1 from exp2Series.
[[gnu::always_inline]] inline double Exp2Over64Fast (double s, double shifted) noexcept
{
    constexpr double shifter = 0x1.8p52;
    const double r = s - (shifted - shifter);
    const double r2 = r * r;
    const double* c = exp2Series;
    const double series = (c[0] + r * c[1]) + r2 * (c[2] + r * c[3]);
    const double table = PowerOfTwoSixtyfourths (shifted);
    return table + (table * r) * series;
}

// The binomial series' coefficients for an exponent y: y, y(y-1)/2, y(y-1)(y-2)/6, y(y-1)(y-2)(y-3)/24.
[[gnu::always_inline]] inline void BinomialCoefficients (double y, double* b) noexcept
{
    b[0] = y;
    b[1] = (y * (y - 1.0)) * 0.5;
    b[2] = b[1] * ((y - 2.0) * inverseInteger[3]);
    b[3] = b[2] * ((y - 3.0) * 0.25);
}

// x^y in double for a positive normal float x (its bits) and 0 <= y <= 1 (b: y's binomial
// coefficients), within 2^-44 relative. With x = 2^e (1 + z) / c, z exact:
// x^y = 2^(y (e + log2 c)) (1 + z)^y. The first factor needs only the slice's table entry, so its
// exponential runs while z is being formed; the second is the binomial series, to z^4 (the next
// term is below 2^-45 for these y). Neither factor waits for the other's polynomial, and x^y,
// between x and 1, is a normal float: no range test.
[[gnu::always_inline]] inline double PowerOfFractionFast (std::uint32_t bits, const double* b) noexcept
{
    const LogReduction reduced = ReduceLogArgument (bits, log2Slices);
    // a = y (e + log2 c) in 64ths within 2^-40 absolute, k its nearest integer, r = a - k exact.
    const double a = b[0] * ((double) reduced.exponentTimes64 + reduced.slice[1]);
    constexpr double shifter = 0x1.8p52;
    const double shifted = a + shifter;
    const double r = a - (shifted - shifter);
    const double r2 = r * r;
    const double* c = exp2Series;
    const double series = (c[0] + r * c[1]) + r2 * (c[2] + r * c[3]);
    const double table = PowerOfTwoSixtyfourths (shifted);
    const double power = table + (table * r) * series;

    const double z = reduced.z;
    const double z2 = z * z;
    const double binomial = (b[0] * z + b[1] * z2) + (z2 * z) * (b[2] + b[3] * z);
    return power + power * binomial;
}

// sin or cos of a reduced argument in double: the table split of SineCosineCore, one rounding
// per step.
double SineOrCosineFast (double r, bool sine) noexcept
{
    const bool negative = r < 0.0;
    const double magnitude = negative ? -r : r;
    const int index = (int) (magnitude * 64.0 + 0.5);
    const double t = magnitude - (double) index * 0x1p-6;
    const double t2 = t * t;
    const double sineTail = t * t2 * (-inverseFactorial[3] + t2 * (inverseFactorial[5] - t2 * inverseFactorial[7]));
    const double cosineTail = t2 * (-inverseFactorial[2] + t2 * (inverseFactorial[4] - t2 * inverseFactorial[6]));
    const double sHi = sinSixtyfourths[index][0];
    const double cHi = cosSixtyfourths[index][0];
    if (sine)
    {
        const double v = sHi + (cHi * t + (sHi * cosineTail + cHi * sineTail + sinSixtyfourths[index][1]));
        return negative ? -v : v;
    }
    return cHi + (-(sHi * t) + (cHi * cosineTail - sHi * sineTail + cosSixtyfourths[index][1]));
}

// sin x (sine) or cos x in double for a float |x| < 2^16, with the tolerance of NearFloatMidpoint.
double SineOrCosineOfFloatFast (double x, bool sine) noexcept
{
    const double magnitude = Magnitude (x);
    double r = magnitude;
    int quadrant = 0;
    if (magnitude > 0x1.921fb54442d18p-1)
    {
        const double k = NearestInteger (magnitude * twoOverPi);
        r = ((magnitude - k * halfPiPart1) - k * halfPiPart2) - k * halfPiPart3;
        quadrant = (int) k & 3;
    }
    const int step = (quadrant + (sine ? 0 : 1)) & 3;
    double v = SineOrCosineFast (r, (step & 1) == 0);
    if (step >= 2)
        v = -v;
    if (sine && (BitsOf (x) >> 63) != 0)
        v = -v;
    return v;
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
} // namespace

//==============================================================================
namespace
{
// The accurate paths, out of line so that the fast ones stay small leaf functions.
[[gnu::noinline]] float ExpFAccurate (float x) noexcept
{
    if (IsNaN (x))
        return x + x;
    if (x > 89.0f)
        return std::numeric_limits<float>::infinity();
    if (x < -104.0f)
        return 0.0f;
    const Scaled s = ExpCore ((double) x, 0.0);
    return RoundToFloat (Times (s.value, PowerOfTwo (s.exponent)));
}

[[gnu::noinline]] float LogFAccurate (float x) noexcept
{
    if (IsNaN (x))
        return x + x;
    if (x < 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    if (x == 0.0f)
        return -std::numeric_limits<float>::infinity();
    if (x == std::numeric_limits<float>::infinity())
        return x;
    return RoundToFloat (LogCore ((double) x));
}

[[gnu::noinline]] float SinFAccurate (float x) noexcept
{
    if (! IsFiniteValue (x))
        return (float) quietNaN;
    return RoundToFloat (SineOrCosine ((double) x, true));
}

[[gnu::noinline]] float PowFAccurate (float base, float exponent) noexcept
{
    double special;
    bool negate;
    if (PowSpecialCase ((double) base, (double) exponent, special, negate))
        return (float) special;

    const DoubleDouble t = PowerLogarithm (Magnitude ((double) base), (double) exponent);
    float result;
    if (t.hi > 89.0)
        result = std::numeric_limits<float>::infinity();
    else if (t.hi < -104.0)
        result = 0.0f;
    else
    {
        const Scaled s = ExpCore (t.hi, t.lo);
        result = RoundToFloat (Times (s.value, PowerOfTwo (s.exponent)));
    }
    return negate ? -result : result;
}

std::uint32_t BitsOfFloat (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}
} // namespace

float ExpF (float x) noexcept
{
    // |x| < 87 as one comparison of the magnitude's bits: results from 2^-126 on are normal floats,
    // whose rounding boundaries NearFloatMidpoint knows.
    if ((BitsOfFloat (x) & 0x7fffffffu) < 0x42ae0000u)
    {
        const double fast = ExpFast ((double) x);
        if (! NearFloatMidpoint (fast, fastTolerance))
            return (float) fast;
    }
    return ExpFAccurate (x);
}

float LogF (float x) noexcept
{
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

float SinF (float x) noexcept
{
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

namespace
{
// Out of line, so that the paired paths stay small leaf functions.
[[gnu::noinline]] float SinFAlone (float x) noexcept { return SinF (x); }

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

constexpr auto sineSeriesLanes = InBothLanes (sineSeries);
constexpr auto sinePiSeriesLanes = InBothLanes (sinePiSeries);
constexpr auto exp2SeriesLanes = InBothLanes (exp2Series);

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

FloatPair RoundedToFloats (__m128d v) noexcept
{
    const __m128 rounded = _mm_cvtpd_ps (v);
    return { _mm_cvtss_f32 (rounded), _mm_cvtss_f32 (_mm_shuffle_ps (rounded, rounded, _MM_SHUFFLE (1, 1, 1, 1))) };
}

// The lanes set in `lanes` (bit 0 the first, bit 1 the second) replaced by `scalar` of their argument.
template <typename Scalar>
[[gnu::noinline]] FloatPair WithScalarLanes (FloatPair fast, int lanes, float first, float second, Scalar scalar) noexcept
{
    if ((lanes & 1) != 0)
        fast.first = scalar (first);
    if ((lanes & 2) != 0)
        fast.second = scalar (second);
    return fast;
}
#endif
} // namespace

FloatPair SinFPair (float first, float second) noexcept
{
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
        return WithScalarLanes (fast, lanes, first, second, SinFAlone);
    return fast;
#else
    return { SinF (first), SinF (second) };
#endif
}

float CosF (float x) noexcept
{
    if (! IsFiniteValue (x))
        return (float) quietNaN;
    if (Magnitude (x) < 0x1p16)
    {
        const double fast = SineOrCosineOfFloatFast ((double) x, false);
        if (! NearFloatMidpoint (fast, 16))
            return (float) fast;
    }
    return RoundToFloat (SineOrCosine ((double) x, false));
}

float SinhF (float x) noexcept
{
    const double v = (double) x;
    const double magnitude = Magnitude (v);
    if (! IsFiniteValue (v))
        return x + x;
    if (magnitude < 0.125)
    {
        // sinh x = x + x^3/3! + ... + x^13/13!.
        const double v2 = v * v;
        const double tail = v * v2
                            * (inverseFactorial[3]
                               + v2 * (inverseFactorial[5] + v2 * (inverseFactorial[7] + v2 * (inverseFactorial[9] + v2 * (inverseFactorial[11] + v2 * inverseFactorial[13])))));
        return RoundToFloat (FastTwoSum (v, tail));
    }
    if (magnitude > 90.0)
        return (float) WithSignOf (infinity, v);

    // (e^|x| - e^-|x|) / 2; e^-|x| is below 2^-64 e^|x| beyond 22.
    const Scaled up = ExpCore (magnitude, 0.0);
    DoubleDouble grow = Times (up.value, PowerOfTwo (up.exponent - 1));
    if (magnitude < 22.0)
    {
        const Scaled down = ExpCore (-magnitude, 0.0);
        const DoubleDouble decay = Times (down.value, PowerOfTwo (down.exponent - 1));
        const DoubleDouble difference = TwoSum (grow.hi, -decay.hi);
        grow = FastTwoSum (difference.hi, difference.lo + grow.lo - decay.lo);
    }
    return RoundToFloat (x < 0.0f ? Negated (grow) : grow);
}

float PowF (float base, float exponent) noexcept
{
    // The common cases first: a positive normal finite base, and then an exponent from 0 to 1 (the
    // ratio law's; a sign bit set fails the comparison) or any other. An exponent of 0 gives s = 0
    // and 1 in the second; an infinite or NaN one an s that fails its range test.
    const std::uint32_t baseBits = BitsOfFloat (base);
    if (baseBits - 0x00800000u < 0x7f000000u && BitsOfFloat (exponent) <= 0x3f800000u)
    {
        double binomial[4];
        BinomialCoefficients ((double) exponent, binomial);
        const double fast = PowerOfFractionFast (baseBits, binomial);
        if (! NearFloatMidpoint (fast, powTolerance))
            return (float) fast;
        return PowFAccurate (base, exponent);
    }
    if (baseBits - 0x00800000u < 0x7f000000u)
    {
        // y log2 x in 64ths: within 2^-49 |s| (at most 2^-36 absolute below the bound), then
        // 2^(s/64) within 2^-48: an error of at most 2^-43 relative, below powTolerance.
        const double s = Log2Times64Fast (baseBits) * (double) exponent;
        // |round(s)| <= 8032 (|y log x| < 87) on the shifter's bits; an infinite s fails it too.
        constexpr double shifter = 0x1.8p52;
        const double shifted = s + shifter;
        if (BitsOf (shifted) - (BitsOf (shifter) - 8032) <= 2 * 8032)
        {
            const double fast = Exp2Over64Fast (s, shifted);
            if (! NearFloatMidpoint (fast, powTolerance))
                return (float) fast;
        }
    }
    return PowFAccurate (base, exponent);
}

PowerLaw::PowerLaw (float exponentToUse) noexcept
    : exponent (exponentToUse), fraction (BitsOfFloat (exponentToUse) <= 0x3f800000u)
{
    BinomialCoefficients ((double) exponentToUse, binomial);
}

float PowerLaw::operator() (float base) const noexcept
{
    // PowF's first path, the exponent's part done.
    const std::uint32_t baseBits = BitsOfFloat (base);
    if (fraction && baseBits - 0x00800000u < 0x7f000000u)
    {
        const double fast = PowerOfFractionFast (baseBits, binomial);
        if (! NearFloatMidpoint (fast, powTolerance))
            return (float) fast;
    }
    return PowF (base, exponent);
}

namespace
{
[[gnu::noinline]] float PowerAlone (const PowerLaw& power, float base) noexcept { return power (base); }

#if MATHS_SSE2
// PowerOfFractionFast in the two lanes of a vector, each lane the scalar sequence of roundings; the
// tables read lane by lane.
[[gnu::always_inline]] inline __m128d PowerOfFractionFastPair (std::uint32_t firstBits, std::uint32_t secondBits,
                                                               const double* b) noexcept
{
    const __m128i bits = _mm_setr_epi32 ((std::int32_t) firstBits, (std::int32_t) secondBits, 0, 0);
    const __m128i offset = _mm_sub_epi32 (bits, _mm_set1_epi32 (0x3f328000));
    const __m128i exponentBits = _mm_and_si128 (offset, _mm_set1_epi32 ((std::int32_t) 0xff800000u));
    const __m128d mantissa = _mm_cvtps_pd (_mm_castsi128_ps (_mm_sub_epi32 (bits, exponentBits)));
    const __m128d exponentTimes64 = _mm_cvtepi32_pd (_mm_srai_epi32 (exponentBits, 17));
    const __m128d firstSlice = _mm_loadu_pd (log2Slices[((firstBits - 0x3f328000u) >> 16) & 127]);
    const __m128d secondSlice = _mm_loadu_pd (log2Slices[((secondBits - 0x3f328000u) >> 16) & 127]);
    const __m128d inverseCentre = _mm_unpacklo_pd (firstSlice, secondSlice);
    const __m128d logOfCentre = _mm_unpackhi_pd (firstSlice, secondSlice);
    const __m128d z = _mm_sub_pd (_mm_mul_pd (mantissa, inverseCentre), _mm_set1_pd (1.0));

    const __m128d a = _mm_mul_pd (_mm_set1_pd (b[0]), _mm_add_pd (exponentTimes64, logOfCentre));
    const __m128d shifter = _mm_set1_pd (0x1.8p52);
    const __m128d shifted = _mm_add_pd (a, shifter);
    const __m128d r = _mm_sub_pd (a, _mm_sub_pd (shifted, shifter));
    const __m128d r2 = _mm_mul_pd (r, r);
    const double* c = Opaque (exp2SeriesLanes);
    const auto linear = [c, r] (int i) { return _mm_add_pd (Coefficient (c, i), _mm_mul_pd (r, Coefficient (c, i + 1))); };
    const __m128d series = _mm_add_pd (linear (0), _mm_mul_pd (r2, linear (2)));
    const __m128i whole = _mm_castpd_si128 (shifted);
    const __m128i entries = _mm_unpacklo_epi64 (
        _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&exp2SixtyfourthsBits[_mm_cvtsi128_si32 (whole) & 63])),
        _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (&exp2SixtyfourthsBits[_mm_cvtsi128_si32 (_mm_unpackhi_epi64 (whole, whole)) & 63])));
    const __m128d table = _mm_castsi128_pd (_mm_add_epi64 (entries, _mm_slli_epi64 (whole, 46)));
    const __m128d power = _mm_add_pd (table, _mm_mul_pd (_mm_mul_pd (table, r), series));

    const __m128d z2 = _mm_mul_pd (z, z);
    const __m128d low = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (b[0]), z), _mm_mul_pd (_mm_set1_pd (b[1]), z2));
    const __m128d high = _mm_add_pd (_mm_set1_pd (b[2]), _mm_mul_pd (_mm_set1_pd (b[3]), z));
    const __m128d binomial = _mm_add_pd (low, _mm_mul_pd (_mm_mul_pd (z2, z), high));
    return _mm_add_pd (power, _mm_mul_pd (power, binomial));
}
#endif
} // namespace

FloatPair PowerLaw::Pair (float first, float second) const noexcept
{
#if MATHS_SSE2
    // The scalar call's first path in two lanes; a lane whose base is not a positive normal float,
    // or whose result lies near a midpoint, gets its scalar call.
    const std::uint32_t firstBits = BitsOfFloat (first);
    const std::uint32_t secondBits = BitsOfFloat (second);
    if (fraction)
    {
        const __m128d fast = PowerOfFractionFastPair (firstBits, secondBits, binomial);
        const int notNormal = (firstBits - 0x00800000u < 0x7f000000u ? 0 : 1) | (secondBits - 0x00800000u < 0x7f000000u ? 0 : 2);
        const int lanes = notNormal | (_mm_movemask_ps (_mm_castsi128_ps (LanesNearMidpoint (fast, powTolerance))) & 3);
        if (__builtin_expect (lanes != 0, 0))
            return WithScalarLanes (RoundedToFloats (fast), lanes, first, second, [this] (float base) { return PowerAlone (*this, base); });
        return RoundedToFloats (fast);
    }
#endif
    return { PowerAlone (*this, first), PowerAlone (*this, second) };
}

float FmaF (float a, float b, float c) noexcept
{
    const double product = (double) a * (double) b;
    const DoubleDouble sum = TwoSum (product, (double) c);
    if (! IsFiniteValue (sum.hi) || product == 0.0)
        return (float) sum.hi;
    return RoundToFloat (sum);
}

//==============================================================================
double Exp (double x) noexcept
{
    if (IsNaN (x))
        return x + x;
    if (x > 0x1.62e42fefa39efp+9)
        return infinity;
    if (x < -0x1.74910d52d3052p+9)
        return 0.0;
    return ScaledToDouble (ExpCore (x, 0.0));
}

double Log (double x) noexcept
{
    if (IsNaN (x))
        return x + x;
    if (x < 0.0)
        return quietNaN;
    if (x == 0.0)
        return -infinity;
    if (x == infinity)
        return x;
    if (x < 0x1p-1022)
    {
        const DoubleDouble v = LogCore (x * 0x1p54);
        const DoubleDouble shifted = TwoSum (v.hi, -54.0 * ln2Hi);
        return shifted.hi + (shifted.lo + v.lo - 54.0 * ln2Lo);
    }
    const DoubleDouble v = LogCore (x);
    return v.hi + v.lo;
}

double Log10 (double x) noexcept
{
    if (IsNaN (x) || x <= 0.0 || x == infinity)
        return Log (x);
    const double scale = x < 0x1p-1022 ? 0x1p54 : 1.0;
    DoubleDouble v = LogCore (x * scale);
    if (scale != 1.0)
    {
        const DoubleDouble shifted = TwoSum (v.hi, -54.0 * ln2Hi);
        v = FastTwoSum (shifted.hi, shifted.lo + v.lo - 54.0 * ln2Lo);
    }
    DoubleDouble p = TwoProduct (v.hi, inverseLn10Hi);
    p.lo += v.hi * inverseLn10Lo + v.lo * inverseLn10Hi;
    return p.hi + p.lo;
}

double Cos (double x) noexcept
{
    if (! IsFiniteValue (x))
        return quietNaN;
    const DoubleDouble v = SineOrCosine (x, false);
    return v.hi + v.lo;
}

double Tan (double x) noexcept
{
    if (! IsFiniteValue (x))
        return quietNaN;
    const Reduced reduced = ReduceQuarterTurns (Magnitude (x));
    const SineCosine both = SineCosineCore (reduced.remainder, true, true);
    // tan r in even quadrants, -cot r = -cos r / sin r in odd ones.
    const bool odd = (reduced.quadrant & 1) != 0;
    const DoubleDouble numerator = odd ? Negated (both.cosine) : both.sine;
    const DoubleDouble denominator = odd ? both.sine : both.cosine;
    if (denominator.hi == 0.0)
        return WithSignOf (infinity, x);
    const double q = numerator.hi / denominator.hi;
    const DoubleDouble p = TwoProduct (q, denominator.hi);
    const double residual = ((numerator.hi - p.hi) - p.lo + numerator.lo - q * denominator.lo) / denominator.hi;
    const double result = q + residual;
    return x < 0.0 ? -result : result;
}

double Cbrt (double x) noexcept
{
    if (x == 0.0 || ! IsFiniteValue (x))
        return x + x;
    double magnitude = Magnitude (x);
    int scale = 0;
    if (magnitude < 0x1p-1022)
    {
        magnitude *= 0x1p54;
        scale = -18;
    }
    // |x| = m 2^(3q) with m in [1, 8).
    const u64 bits = BitsOf (magnitude);
    const int exponent = (int) (bits >> 52) - 1023;
    const int third = (exponent >= 0 ? exponent : exponent - 2) / 3;
    const int rest = exponent - 3 * third;
    const double m = FromBits ((bits & (((u64) 1 << 52) - 1)) | ((u64) 1023 << 52)) * (double) (1 << rest);

    // Newton's iteration from a quadratic start (about 2 % off) to about an ulp, then one step
    // with the residual y^3 - m computed exactly.
    double y = 0.5713 + m * (0.4800 - m * 0.02627);
    for (int i = 0; i < 5; ++i)
        y = y - (y * y * y - m) / (3.0 * y * y);
    const DoubleDouble square = TwoProduct (y, y);
    const DoubleDouble cube = TwoProduct (square.hi, y);
    const double residual = (cube.hi - m) + cube.lo + square.lo * y;
    const double root = y - residual / (3.0 * y * y);
    return WithSignOf (root * PowerOfTwo (third + scale), x);
}

double Pow (double base, double exponent) noexcept
{
    double special;
    bool negate;
    if (PowSpecialCase (base, exponent, special, negate))
        return special;

    double magnitude = Magnitude (base);
    DoubleDouble t;
    if (magnitude < 0x1p-1022)
    {
        const DoubleDouble logarithm = LogCore (magnitude * 0x1p54);
        const DoubleDouble shifted = TwoSum (logarithm.hi, -54.0 * ln2Hi);
        const DoubleDouble full = FastTwoSum (shifted.hi, shifted.lo + logarithm.lo - 54.0 * ln2Lo);
        t = TwoProduct (full.hi, exponent);
        t.lo += full.lo * exponent;
        t = FastTwoSum (t.hi, t.lo);
    }
    else
        t = PowerLogarithm (magnitude, exponent);
    // Beyond about 2^996 the exact product's splitting overflows and leaves no number: y log|x| is
    // then far outside the exponential's range, on the side the signs give.
    if (IsNaN (t.hi))
        t = { (magnitude > 1.0) == (exponent > 0.0) ? infinity : -infinity, 0.0 };

    double result;
    if (t.hi > 0x1.62e42fefa39efp+9)
        result = infinity;
    else if (t.hi < -0x1.74910d52d3052p+9)
        result = 0.0;
    else
        result = ScaledToDouble (ExpCore (t.hi, t.lo));
    return negate ? -result : result;
}

double Fma (double a, double b, double c) noexcept
{
    const double product = a * b;
    const double bound = 0x1p900;
    const double floor = 0x1p-900;
    const double pm = Magnitude (product);
    const double cm = Magnitude (c);
    if (! IsFiniteValue (product) || ! IsFiniteValue (c) || product == 0.0 || pm > bound || pm < floor
        || cm > bound || (c != 0.0 && cm < floor))
        return product + c;
    // Boldo and Melquiond: with u = a b exactly and (t, tl) = c + u.hi exactly,
    // round(t + roundToOdd(tl + u.lo)) is a b + c rounded once.
    const DoubleDouble u = TwoProduct (a, b);
    const DoubleDouble t = TwoSum (c, u.hi);
    const DoubleDouble v = TwoSum (t.lo, u.lo);
    return t.hi + RoundToOdd (v.hi, v.lo);
}
} // namespace Maths
