// ValueLaws: each display law beside its inverse.
#include "ValueLaws.h"

#include "Maths.h"

#include <algorithm>
#include <cmath>

namespace ValueLaws
{

// For example x = 0.25 over -12..12 gives -12 + 0.25 * 24 = -6; x outside 0..1 goes past the range
// ends in the same straight line.
float LinearValue (float x, float atZero, float atOne) noexcept
{
    return atZero + x * (atOne - atZero);
}

float GeometricValue (float x, float atZero, float atOne) noexcept
{
    // Interpolates in the log domain. For example, x = 0.5 over 20..20000 gives exp ((ln 20 + ln
    // 20000) / 2) = sqrt (20 * 20000), about 632.5, which is the geometric midpoint.
    const float lnZero = Maths::LogF (atZero);
    const float lnOne = Maths::LogF (atOne);
    return Maths::ExpF (Maths::FmaF (x, lnOne - lnZero, lnZero));
}

double RatioValue (float x, float atZero, float atOne) noexcept
{
    // A range end of 0 counts as a reciprocal of 0, so nothing divides by zero here.
    const double a = atZero != 0.0f ? 1.0 / (double) atZero : 0.0;
    const double b = atOne != 0.0f ? 1.0 / (double) atOne : 0.0;
    // For example, range 1..20 at x = 0.25: a = 1, b = 0.05, and the reciprocal is 1 + 0.5 * (0.05
    // - 1) = 0.525, so the ratio is about 1.905.
    const double reciprocal = a + std::sqrt ((double) x) * (b - a);
    return reciprocal != 0.0 ? 1.0 / reciprocal : 0.0;
}

double CubicGainTo18dBValue (float x) noexcept
{
    const double cube = (double) x * (double) x * (double) x;
    // For example, x = 0.5 gives a cube of 0.125, times 8 is 1, which is 0 dB.
    return 20.0 * Maths::Log10 (cube * 8.0);
}

int ModeIndex (float x, int steps) noexcept
{
    if (steps < 2)
        return 0;

    // Comparisons with NaN are false, so a NaN x takes the 0 branch.
    const float limited = x >= 0.0f ? (x > 1.0f ? 1.0f : x) : 0.0f;
    // For example, steps = 4 and x = 0.5 give 1.5, which llround turns into 2.
    const float position = (float) (steps - 1) * limited;
    return (int) std::min (std::llround (position), (long long) steps - 1);
}

double BipolarToNormalised (double value, double atZero, double atOne) noexcept
{
    return (value - atZero) / (atOne - atZero);
}

double RatioToSquareRoot (double ratio, double atZero, double atOne) noexcept
{
    // Zero, negative or NaN ratios give -1, a position that no in-range ratio produces.
    if (! (ratio > 0.0))
        return -1.0;

    const double a = atZero == 0.0 ? 0.0 : 1.0 / atZero;
    const double b = atOne == 0.0 ? 0.0 : 1.0 / atOne;
    // Undoes RatioValue's reciprocal step. Ratio 1.905 over 1..20 gives (0.525 - 1) / (0.05 - 1) =
    // 0.5, which is sqrt (0.25).
    return (1.0 / ratio - a) / (b - a);
}

double GeometricToNormalised (double value, double atZero, double atOne) noexcept
{
    if (! (value > 0.0))
        return -1.0;

    const double lnZero = Maths::Log (atZero);
    return (Maths::Log (value) - lnZero) / (Maths::Log (atOne) - lnZero);
}

double CubicGainTo18dBToNormalised (double decibels) noexcept
{
    // For example, 0 dB gives 1 / 8, whose cube root is 0.5.
    return Maths::Cbrt (Maths::Pow (10.0, decibels / 20.0) / 8.0);
}

double ModeToNormalised (int index, int steps) noexcept
{
    return steps < 2 ? 0.0 : (double) index / (double) (steps - 1);
}

double PercentToNormalised (double percent) noexcept { return percent / 100.0; }

double ScaledBy15ToNormalised (double value) noexcept { return value / 15.0; }

double OctavesToNormalised (double octaves) noexcept
{
    const double square = (octaves - 0.1) / 4.9;
    // For example, 5 octaves give 1 and so 1. Anything at or below 0.1 octaves clamps to 0.
    return square > 0.0 ? std::sqrt (square) : 0.0;
}

double CubicToNormalised (double value, double atZero, double atOne) noexcept
{
    return Maths::Cbrt ((value - atZero) / (atOne - atZero));
}

double CubicGainTo10dBToNormalised (double decibels) noexcept
{
    // At 10 dB the power ratio is about 3.162278, so the quotient is about 1 and the position is
    // 1.
    return Maths::Cbrt (Maths::Pow (10.0, decibels / 20.0) / 3.162278);
}

} // namespace ValueLaws
