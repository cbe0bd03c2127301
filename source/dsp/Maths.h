// Maths: the transcendental functions the processing uses, computed from IEEE-754 arithmetic alone
// (+, -, *, /, conversions and bit operations), so the output is the same on every C library.
#pragma once

namespace Maths
{
// Single precision, each correctly rounded (the float nearest the exact value) for every input;
// NaN, infinities, zeros, overflow and underflow as the C library returns them.
inline float SinF (float x) noexcept;
float CosF (float x) noexcept;
inline float ExpF (float x) noexcept;
inline float LogF (float x) noexcept;
float SinhF (float x) noexcept;
// base^exponent, evaluated with about 2^-60 relative error before the one rounding to float.
float PowF (float base, float exponent) noexcept;
// a * b + c with one rounding.
float FmaF (float a, float b, float c) noexcept;

// SinF of two arguments, the left and right channels' at one sample: SinF's results, bit for bit,
// from the two lanes of one vector (an argument beyond 2^16, or near a rounding boundary, alone).
struct FloatPair
{
    float first;
    float second;
};
inline FloatPair SinFPair (float first, float second) noexcept;

// base^exponent for many bases and one exponent: exactly PowF's results, with the work that
// depends on the exponent alone done once, at construction.
class PowerLaw
{
public:
    explicit PowerLaw (float exponent) noexcept;
    float operator() (float base) const noexcept;
    // The results for two bases, the left and right channels' gains, from the lanes of one vector.
    FloatPair Pair (float first, float second) const noexcept;

private:
    float exponent;
    bool fraction; // 0 <= exponent <= 1, PowF's first path
    double binomial[4];
};

// Double precision, within one ulp (the set-up's arguments are small; see MathsTest).
double Tan (double x) noexcept;
double Cos (double x) noexcept;
double Exp (double x) noexcept;
double Log (double x) noexcept;
double Log10 (double x) noexcept;
double Cbrt (double x) noexcept;
double Pow (double base, double exponent) noexcept;
// a * b + c with one rounding while |a * b| and |c| stay within 2^-900 .. 2^900.
double Fma (double a, double b, double c) noexcept;
} // namespace Maths

// The per-sample functions' common paths.
#include "MathsFastPaths.h"
