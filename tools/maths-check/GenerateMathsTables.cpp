// GenerateMathsTables: prints source/dsp/MathsTables.h, every constant of the maths unit computed
// with MPFR and written as an exact hexadecimal literal. Run: maths-tables > source/dsp/MathsTables.h
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mpfr.h>

namespace
{
constexpr mpfr_prec_t workingPrecision = 2400;
constexpr int logExponentOffset = 127;

// A value rounded to `bits` significant bits, as a double.
double RoundedTo (const mpfr_t value, mpfr_prec_t bits)
{
    mpfr_t rounded;
    mpfr_init2 (rounded, bits);
    mpfr_set (rounded, value, MPFR_RNDN);
    const double result = mpfr_get_d (rounded, MPFR_RNDN);
    mpfr_clear (rounded);
    return result;
}

// The value as hi + lo: hi rounded to `hiBits` bits, lo the rest rounded to a double.
void Split (const mpfr_t value, mpfr_prec_t hiBits, double& hi, double& lo)
{
    hi = RoundedTo (value, hiBits);
    mpfr_t rest;
    mpfr_init2 (rest, workingPrecision);
    mpfr_sub_d (rest, value, hi, MPFR_RNDN);
    lo = mpfr_get_d (rest, MPFR_RNDN);
    mpfr_clear (rest);
}

void PrintPairTable (const char* name, const double (*pairs)[2], int count)
{
    std::printf ("inline constexpr double %s[%d][2] = {\n", name, count);
    for (int i = 0; i < count; ++i)
        std::printf ("    { %a, %a },\n", pairs[i][0], pairs[i][1]);
    std::printf ("};\n\n");
}

void PrintConstant (const char* name, double value) { std::printf ("inline constexpr double %s = %a;\n", name, value); }

void PrintSplit (const char* name, const mpfr_t value, mpfr_prec_t hiBits)
{
    double hi, lo;
    Split (value, hiBits, hi, lo);
    std::printf ("inline constexpr double %sHi = %a;\ninline constexpr double %sLo = %a;\n", name, hi, name, lo);
}

// The polynomial of degree `degree` through f at the Chebyshev nodes of [low, high]: within a small
// factor of the best uniform approximation. Coefficients from the constant term up, as doubles.
template <typename Function>
void ChebyshevFit (Function f, double low, double high, int degree, double* coefficients)
{
    const int n = degree + 1;
    static mpfr_t matrix[16][17];
    mpfr_t node, angle, term, factor;
    mpfr_inits2 (workingPrecision, node, angle, term, factor, (mpfr_ptr) nullptr);
    for (int i = 0; i < n; ++i)
    {
        // node = (low + high) / 2 - (high - low) / 2 cos((2 i + 1) pi / (2 n))
        mpfr_const_pi (angle, MPFR_RNDN);
        mpfr_mul_si (angle, angle, 2 * i + 1, MPFR_RNDN);
        mpfr_div_si (angle, angle, 2 * n, MPFR_RNDN);
        mpfr_cos (angle, angle, MPFR_RNDN);
        mpfr_set_d (term, high, MPFR_RNDN);
        mpfr_sub_d (term, term, low, MPFR_RNDN);
        mpfr_div_2ui (term, term, 1, MPFR_RNDN);
        mpfr_mul (angle, angle, term, MPFR_RNDN);
        mpfr_set_d (node, high, MPFR_RNDN);
        mpfr_add_d (node, node, low, MPFR_RNDN);
        mpfr_div_2ui (node, node, 1, MPFR_RNDN);
        mpfr_sub (node, node, angle, MPFR_RNDN);
        mpfr_set_ui (term, 1, MPFR_RNDN);
        for (int j = 0; j < n; ++j)
        {
            mpfr_init2 (matrix[i][j], workingPrecision);
            mpfr_set (matrix[i][j], term, MPFR_RNDN);
            mpfr_mul (term, term, node, MPFR_RNDN);
        }
        mpfr_init2 (matrix[i][n], workingPrecision);
        f (matrix[i][n], node);
    }
    // Gaussian elimination; the nodes are distinct, so every pivot is non-zero.
    for (int column = 0; column < n; ++column)
        for (int row = column + 1; row < n; ++row)
        {
            mpfr_div (factor, matrix[row][column], matrix[column][column], MPFR_RNDN);
            for (int j = column; j <= n; ++j)
            {
                mpfr_mul (term, factor, matrix[column][j], MPFR_RNDN);
                mpfr_sub (matrix[row][j], matrix[row][j], term, MPFR_RNDN);
            }
        }
    for (int row = n - 1; row >= 0; --row)
    {
        for (int j = row + 1; j < n; ++j)
        {
            mpfr_mul (term, matrix[row][j], matrix[j][n], MPFR_RNDN);
            mpfr_sub (matrix[row][n], matrix[row][n], term, MPFR_RNDN);
        }
        mpfr_div (matrix[row][n], matrix[row][n], matrix[row][row], MPFR_RNDN);
    }
    for (int i = 0; i < n; ++i)
        coefficients[i] = mpfr_get_d (matrix[i][n], MPFR_RNDN);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= n; ++j)
            mpfr_clear (matrix[i][j]);
    mpfr_clears (node, angle, term, factor, (mpfr_ptr) nullptr);
}

void PrintArray (const char* name, const double* values, int count)
{
    std::printf ("inline constexpr double %s[%d] = {", name, count);
    for (int i = 0; i < count; ++i)
        std::printf (" %a%s", values[i], i + 1 < count ? "," : " ");
    std::printf ("};\n");
}
} // namespace

int main()
{
    mpfr_t x, y, ln2, pi;
    mpfr_inits2 (workingPrecision, x, y, ln2, pi, (mpfr_ptr) nullptr);
    mpfr_const_log2 (ln2, MPFR_RNDN);
    mpfr_const_pi (pi, MPFR_RNDN);

    std::printf ("// MathsTables: the constants of the maths unit, generated with MPFR by "
                 "tools/maths-check/GenerateMathsTables.cpp (do not edit by hand).\n");
    std::printf ("#pragma once\n\n#include <cstdint>\n\n// clang-format off\nnamespace Maths::Tables\n{\n");

    // exp: x = k ln2/64 + r; 2^(j/64) for j = k mod 64.
    static double exp2Table[64][2];
    for (int j = 0; j < 64; ++j)
    {
        mpfr_set_si (x, j, MPFR_RNDN);
        mpfr_div_si (x, x, 64, MPFR_RNDN);
        mpfr_exp2 (y, x, MPFR_RNDN);
        Split (y, 53, exp2Table[j][0], exp2Table[j][1]);
    }
    std::printf ("// 2^(j/64) as hi + lo.\n");
    PrintPairTable ("exp2Sixtyfourths", exp2Table, 64);

    mpfr_div_si (x, ln2, 64, MPFR_RNDN);
    std::printf ("// ln2/64 in three parts; the first has 36 bits, so k times it is exact for |k| < 2^17.\n");
    {
        const double p1 = RoundedTo (x, 36);
        mpfr_sub_d (y, x, p1, MPFR_RNDN);
        const double p2 = mpfr_get_d (y, MPFR_RNDN);
        mpfr_sub_d (y, y, p2, MPFR_RNDN);
        PrintConstant ("ln2Over64Part1", p1);
        PrintConstant ("ln2Over64Part2", p2);
        PrintConstant ("ln2Over64Part3", mpfr_get_d (y, MPFR_RNDN));
    }
    mpfr_ui_div (x, 64, ln2, MPFR_RNDN);
    PrintConstant ("sixtyfourOverLn2", mpfr_get_d (x, MPFR_RNDN));
    std::printf ("// ln2 as hi + lo; hi has 42 bits, so an exponent times it is exact.\n");
    PrintSplit ("ln2", ln2, 42);
    mpfr_set_ui (x, 10, MPFR_RNDN);
    mpfr_log (x, x, MPFR_RNDN);
    mpfr_ui_div (x, 1, x, MPFR_RNDN);
    PrintSplit ("inverseLn10", x, 53);
    std::printf ("\n");

    // log: m = 1 + j/128 rounded; 1/c to 29 bits so that a 24-bit mantissa times it is exact.
    static double inverse[129];
    static double logTable[129][2];
    for (int j = 0; j <= 128; ++j)
    {
        mpfr_set_si (x, 128 + j, MPFR_RNDN);
        mpfr_ui_div (x, 128, x, MPFR_RNDN);
        inverse[j] = RoundedTo (x, 29);
        mpfr_set_d (x, inverse[j], MPFR_RNDN);
        if (j >= 64)
            mpfr_mul_ui (x, x, 2, MPFR_RNDN);
        mpfr_log (y, x, MPFR_RNDN);
        mpfr_neg (y, y, MPFR_RNDN);
        Split (y, 53, logTable[j][0], logTable[j][1]);
    }
    std::printf ("// 1/(1 + j/128) to 29 bits.\ninline constexpr double logInverse[129] = {\n");
    for (double v : inverse)
        std::printf ("    %a,\n", v);
    std::printf ("};\n\n// -log(inverse[j]), less ln2 from j = 64 on (those mantissas count as halves).\n");
    PrintPairTable ("logOfCentre", logTable, 129);

    // sin and cos of j/64 for |r| <= pi/4.
    static double sinTable[52][2], cosTable[52][2];
    for (int j = 0; j < 52; ++j)
    {
        mpfr_set_si (x, j, MPFR_RNDN);
        mpfr_div_si (x, x, 64, MPFR_RNDN);
        mpfr_sin (y, x, MPFR_RNDN);
        Split (y, 53, sinTable[j][0], sinTable[j][1]);
        mpfr_cos (y, x, MPFR_RNDN);
        Split (y, 53, cosTable[j][0], cosTable[j][1]);
    }
    std::printf ("// sin(j/64) and cos(j/64) as hi + lo.\n");
    PrintPairTable ("sinSixtyfourths", sinTable, 52);
    PrintPairTable ("cosSixtyfourths", cosTable, 52);

    mpfr_div_si (x, pi, 2, MPFR_RNDN);
    std::printf ("// pi/2 in three parts of which the first two have 37 bits, for k < 2^16.\n");
    {
        const double p1 = RoundedTo (x, 37);
        mpfr_sub_d (y, x, p1, MPFR_RNDN);
        const double p2 = RoundedTo (y, 37);
        mpfr_sub_d (y, y, p2, MPFR_RNDN);
        PrintConstant ("halfPiPart1", p1);
        PrintConstant ("halfPiPart2", p2);
        PrintConstant ("halfPiPart3", mpfr_get_d (y, MPFR_RNDN));
    }
    PrintSplit ("halfPi", x, 53);
    mpfr_ui_div (x, 2, pi, MPFR_RNDN);
    PrintConstant ("twoOverPi", mpfr_get_d (x, MPFR_RNDN));

    // The bits of 2/pi after the binary point, 64 a word, for the exact reduction.
    std::printf ("\n// The bits of 2/pi after the binary point, most significant first.\n");
    std::printf ("inline constexpr std::uint64_t twoOverPiBits[24] = {\n");
    mpfr_set (y, x, MPFR_RNDN);
    for (int w = 0; w < 24; ++w)
    {
        mpfr_mul_2ui (y, y, 64, MPFR_RNDN);
        mpfr_t whole;
        mpfr_init2 (whole, workingPrecision);
        mpfr_trunc (whole, y);
        std::uint64_t word = 0;
        for (int b = 63; b >= 0; --b)
        {
            mpfr_t bit;
            mpfr_init2 (bit, workingPrecision);
            mpfr_div_2ui (bit, whole, (unsigned long) b, MPFR_RNDN);
            mpfr_trunc (bit, bit);
            if (mpfr_cmp_ui (bit, 0) != 0)
            {
                word |= (std::uint64_t) 1 << b;
                mpfr_set_ui (bit, 1, MPFR_RNDN);
                mpfr_mul_2ui (bit, bit, (unsigned long) b, MPFR_RNDN);
                mpfr_sub (whole, whole, bit, MPFR_RNDN);
            }
            mpfr_clear (bit);
        }
        mpfr_trunc (whole, y);
        mpfr_sub (y, y, whole, MPFR_RNDN);
        mpfr_clear (whole);
        std::printf ("    0x%016llxull,\n", (unsigned long long) word);
    }
    std::printf ("};\n\n");

    // The bits of 2^(j/64) less j << 46: adding k << 46 (k = 64 q + j) then puts q in the exponent.
    std::printf ("\n// The bits of 2^(j/64) less j << 46.\ninline constexpr std::uint64_t exp2SixtyfourthsBits[64] = {\n");
    for (int j = 0; j < 64; ++j)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &exp2Table[j][0], sizeof bits);
        std::printf ("    0x%016llxull,\n", (unsigned long long) (bits - ((std::uint64_t) j << 46)));
    }
    std::printf ("};\n");

    {
        // sin(r) / r as a polynomial in u = r^2 over |r| <= pi/2 (and a hair beyond).
        double coefficients[6];
        ChebyshevFit (
            [] (mpfr_t out, const mpfr_t u) {
                if (mpfr_zero_p (u))
                {
                    mpfr_set_ui (out, 1, MPFR_RNDN);
                    return;
                }
                mpfr_t r;
                mpfr_init2 (r, workingPrecision);
                mpfr_sqrt (r, u, MPFR_RNDN);
                mpfr_sin (out, r, MPFR_RNDN);
                mpfr_div (out, out, r, MPFR_RNDN);
                mpfr_clear (r);
            },
            0.0, 2.4675, 5, coefficients);
        std::printf ("\n// sin(r) / r in powers of r^2 for |r| <= pi/2, within 2^-35 relative.\n");
        PrintArray ("sineSeries", coefficients, 6);
    }

    // sin x = (-1)^k sin(pi f) with x / pi = k + f: 1/pi in two parts, the first of 29 bits so that a
    // float times it is exact, and sin(pi f) / f in powers of f^2 for |f| <= 1/2 (and a hair beyond).
    std::printf ("\n// 1/pi in two parts, the first of 29 bits; sin(pi f) / f in powers of f^2 for |f| <= 1/2.\n");
    {
        mpfr_ui_div (x, 1, pi, MPFR_RNDN);
        double hi, lo;
        Split (x, 29, hi, lo);
        PrintConstant ("inversePiPart1", hi);
        PrintConstant ("inversePiPart2", lo);
        double coefficients[6];
        ChebyshevFit (
            [] (mpfr_t out, const mpfr_t v) {
                mpfr_t f, turn;
                mpfr_inits2 (workingPrecision, f, turn, (mpfr_ptr) nullptr);
                mpfr_const_pi (turn, MPFR_RNDN);
                if (mpfr_zero_p (v))
                    mpfr_set (out, turn, MPFR_RNDN);
                else
                {
                    mpfr_sqrt (f, v, MPFR_RNDN);
                    mpfr_mul (out, f, turn, MPFR_RNDN);
                    mpfr_sin (out, out, MPFR_RNDN);
                    mpfr_div (out, out, f, MPFR_RNDN);
                }
                mpfr_clears (f, turn, (mpfr_ptr) nullptr);
            },
            0.0, 0.2501, 5, coefficients);
        PrintArray ("sinePiSeries", coefficients, 6);
    }

    // log of a float's mantissa m in [0x1.64fp-1, 0x1.64fp+0) (bits from 0x3f328000): 128 slices of
    // 2^16 float ulps, each with a centre c (1 for the slice around 1), m/c - 1 within 2^-8.
    std::printf ("\n// Per slice: 1/c to 29 bits and log c; then 1/c and 64 log2 c.\n");
    static double logSlices[128][2], log2Slices[128][2];
    for (int i = 0; i < 128; ++i)
    {
        mpfr_t low, high;
        mpfr_inits2 (workingPrecision, low, high, (mpfr_ptr) nullptr);
        const std::uint32_t firstBits = 0x3f328000u + ((std::uint32_t) i << 16);
        float first, next;
        const std::uint32_t nextBits = firstBits + 0x10000u;
        std::memcpy (&first, &firstBits, sizeof first);
        std::memcpy (&next, &nextBits, sizeof next);
        mpfr_set_flt (low, first, MPFR_RNDN);
        mpfr_set_flt (high, next, MPFR_RNDN);
        if (first <= 1.0f && 1.0f < next)
            mpfr_set_ui (x, 1, MPFR_RNDN);
        else
        {
            mpfr_add (x, low, high, MPFR_RNDN);
            mpfr_div_2ui (x, x, 1, MPFR_RNDN);
        }
        mpfr_ui_div (x, 1, x, MPFR_RNDN);
        const double inverse = RoundedTo (x, 29);
        // -log(1/c) as log(c), so that the slice around 1 holds +0.
        mpfr_set_d (x, inverse, MPFR_RNDN);
        mpfr_ui_div (x, 1, x, MPFR_RNDN);
        mpfr_log (y, x, MPFR_RNDN);
        logSlices[i][0] = log2Slices[i][0] = inverse;
        logSlices[i][1] = mpfr_get_d (y, MPFR_RNDN);
        mpfr_div (y, y, ln2, MPFR_RNDN);
        mpfr_mul_ui (y, y, 64, MPFR_RNDN);
        log2Slices[i][1] = mpfr_get_d (y, MPFR_RNDN);
        mpfr_clears (low, high, (mpfr_ptr) nullptr);
    }
    PrintPairTable ("logSlices", logSlices, 128);
    PrintPairTable ("log2Slices", log2Slices, 128);
    // k ln2 for the exponents k = -127 .. 128 a float's reduction can leave: a load where the
    // product would take a conversion and a multiplication.
    std::printf ("// k ln2, rounded, at k + %d for k = -127 .. 128.\n", logExponentOffset);
    std::printf ("inline constexpr int logExponentOffset = %d;\n", logExponentOffset);
    std::printf ("inline constexpr double logExponentMultiples[256] = {\n");
    for (int k = -logExponentOffset; k < 256 - logExponentOffset; ++k)
    {
        mpfr_mul_si (x, ln2, k, MPFR_RNDN);
        std::printf ("    %a,\n", mpfr_get_d (x, MPFR_RNDN));
    }
    std::printf ("};\n\n");
    {
        // log1p(z) / z, and the same in 64ths of ln2, for |z| <= 2^-8 (and a hair beyond).
        auto log1pOverZ = [] (mpfr_t out, const mpfr_t z) {
            if (mpfr_zero_p (z))
                mpfr_set_ui (out, 1, MPFR_RNDN);
            else
            {
                mpfr_log1p (out, z, MPFR_RNDN);
                mpfr_div (out, out, z, MPFR_RNDN);
            }
        };
        double coefficients[5];
        ChebyshevFit (log1pOverZ, -0x1.01p-8, 0x1.01p-8, 3, coefficients);
        std::printf ("// log1p(z) / z in powers of z for |z| <= 2^-8, within 2^-37 relative.\n");
        PrintArray ("logSeries", coefficients, 4);
        ChebyshevFit (
            [&] (mpfr_t out, const mpfr_t z) {
                log1pOverZ (out, z);
                mpfr_mul_ui (out, out, 64, MPFR_RNDN);
                mpfr_t l;
                mpfr_init2 (l, workingPrecision);
                mpfr_const_log2 (l, MPFR_RNDN);
                mpfr_div (out, out, l, MPFR_RNDN);
                mpfr_clear (l);
            },
            -0x1.01p-8, 0x1.01p-8, 4, coefficients);
        std::printf ("// 64 log2(1 + z) / z in powers of z for |z| <= 2^-8, within 2^-46 relative.\n");
        PrintArray ("log2Series", coefficients, 5);
        const auto exp2SixtyfourthMinusOneOverR = [] (mpfr_t out, const mpfr_t r) {
            // (2^(r/64) - 1) / r
            if (mpfr_zero_p (r))
            {
                mpfr_const_log2 (out, MPFR_RNDN);
                mpfr_div_ui (out, out, 64, MPFR_RNDN);
                return;
            }
            // As expm1(r ln2 / 64): a node within rounding of 0 keeps its digits.
            mpfr_const_log2 (out, MPFR_RNDN);
            mpfr_mul (out, out, r, MPFR_RNDN);
            mpfr_div_ui (out, out, 64, MPFR_RNDN);
            mpfr_expm1 (out, out, MPFR_RNDN);
            mpfr_div (out, out, r, MPFR_RNDN);
        };
        ChebyshevFit (exp2SixtyfourthMinusOneOverR, -0.5, 0.5, 3, coefficients);
        std::printf ("// (2^(r/64) - 1) / r in powers of r for |r| <= 1/2.\n");
        PrintArray ("exp2Series", coefficients, 4);
        ChebyshevFit (exp2SixtyfourthMinusOneOverR, -0.5, 0.5, 2, coefficients);
        std::printf ("// The same to r^2, for single-precision results.\n");
        PrintArray ("exp2QuadraticSeries", coefficients, 3);
    }

    // 1/n! and 1/n for the polynomials.
    std::printf ("// 1/n! and 1/n, rounded.\ninline constexpr double inverseFactorial[22] = {\n");
    mpfr_set_ui (y, 1, MPFR_RNDN);
    for (int n = 0; n < 22; ++n)
    {
        if (n > 0)
            mpfr_div_ui (y, y, (unsigned long) n, MPFR_RNDN);
        std::printf ("    %a,\n", mpfr_get_d (y, MPFR_RNDN));
    }
    std::printf ("};\ninline constexpr double inverseInteger[12] = {\n    0.0,\n");
    for (int n = 1; n < 12; ++n)
    {
        mpfr_set_ui (x, 1, MPFR_RNDN);
        mpfr_div_ui (x, x, (unsigned long) n, MPFR_RNDN);
        std::printf ("    %a,\n", mpfr_get_d (x, MPFR_RNDN));
    }
    std::printf ("};\n\n} // namespace Maths::Tables\n// clang-format on\n");
    mpfr_clears (x, y, ln2, pi, (mpfr_ptr) nullptr);
    return 0;
}
