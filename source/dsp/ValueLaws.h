// ValueLaws: how a knob's normalised value reads in the knob's own unit, and the way back.
// The parameters' value texts, kestro-render's options and the LV2 control ports all use these.
#pragma once

namespace ValueLaws
{

// Normalised value (0..1) to the value shown, for a display range that reads atZero at 0 and
// atOne at 1. The precision of each step is the value texts'.

// atZero + x * (atOne - atZero), single precision (the Bipolar and Linear texts).
float LinearValue (float x, float atZero, float atOne) noexcept;

// exp (ln (atZero) + x * (ln (atOne) - ln (atZero))) in single precision, one fused
// multiply-add (the Frequency, Exponential and Duration texts).
float GeometricValue (float x, float atZero, float atOne) noexcept;

// The ratio n of n:1 whose reciprocal moves linearly with sqrt (x), in double precision;
// 0 when the reciprocal is 0.
double RatioValue (float x, float atZero, float atOne) noexcept;

// 20 * log10 (8 * x^3) in double precision: +18.06 dB at 1, minus infinity (OFF) at 0.
double CubicGainTo18dBValue (float x) noexcept;

// Position of a switch with `steps` positions: (steps - 1) * x in single precision, rounded
// with halves away from zero, in 0..steps-1 (x limited to 0..1 first, NaN reads as 0); 0 when
// steps < 2.
int ModeIndex (float x, int steps) noexcept;

// The value shown back to the normalised position, in double precision, before any range
// check: a value outside the range gives a position outside 0..1.
double BipolarToNormalised (double value, double atZero, double atOne) noexcept;
// Where the reciprocal of the ratio lies between those of the range ends: sqrt (x).
double RatioToSquareRoot (double ratio, double atZero, double atOne) noexcept;
double GeometricToNormalised (double value, double atZero, double atOne) noexcept;
double CubicGainTo18dBToNormalised (double decibels) noexcept;
// Position `index` of a switch with `steps` positions.
double ModeToNormalised (int index, int steps) noexcept;

// The laws of the other translations, value shown back to the normalised position.
double PercentToNormalised (double percent) noexcept;                          // x * 100 %
double ScaledBy15ToNormalised (double value) noexcept;                         // 15 * x
double OctavesToNormalised (double octaves) noexcept;                          // 0.1 + 4.9 * x^2
double CubicToNormalised (double value, double atZero, double atOne) noexcept; // atZero + x^3 * span
double CubicGainTo10dBToNormalised (double decibels) noexcept;                 // 20 * log10 (3.162278 * x^3)

} // namespace ValueLaws
