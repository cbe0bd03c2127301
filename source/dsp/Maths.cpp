// Maths: range reduction, tables and polynomials evaluated in double and double-double precision,
// then one rounding. Every constant comes from MathsTables.h (generated with MPFR).
#include "Maths.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Maths
{
namespace
{
using namespace FastPaths;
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

} // namespace

//==============================================================================
// The accurate paths, out of line so that the fast ones stay small leaf functions.
[[gnu::noinline]] float FastPaths::ExpFAccurate (float x) noexcept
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

[[gnu::noinline]] float FastPaths::LogFAccurate (float x) noexcept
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

[[gnu::noinline]] float FastPaths::SinFAccurate (float x) noexcept
{
    if (! IsFiniteValue (x))
        return (float) quietNaN;
    return RoundToFloat (SineOrCosine ((double) x, true));
}

namespace
{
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

// Out of line, so that the paired paths stay small leaf functions.
[[gnu::noinline]] float SinFAlone (float x) noexcept { return SinF (x); }

#if MATHS_SSE2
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

#if MATHS_SSE2
FloatPair FastPaths::SinFPairScalarLanes (FloatPair fast, int lanes, float first, float second) noexcept
{
    return WithScalarLanes (fast, lanes, first, second, SinFAlone);
}
#endif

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
