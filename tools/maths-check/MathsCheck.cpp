// maths-check: compares every function of the maths unit with MPFR. --exhaustive checks all 2^32
// inputs of each single-precision function of one argument, 10^9 pairs for PowF and 10^7
// arguments for each double one; --sampled checks a spread subset in a few minutes.
#include "Maths.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mpfr.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using MpfrUnary = int (*) (mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

float FloatFromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

std::uint32_t BitsOfFloat (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

bool SameResult (float a, float b) { return (std::isnan (a) && std::isnan (b)) || BitsOfFloat (a) == BitsOfFloat (b); }

bool SameResult (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof a) == 0;
}

// The exact value rounded once to float, subnormals included.
float MpfrFloat (MpfrUnary function, float x)
{
    // MPFR's exponent range is shared state, so it is saved here and restored before returning,
    // after the float-sized range below has done its work.
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    // With MPFR's significand in [0.5, 1), emin -148 puts the lowest representable value at
    // 2^-149, the smallest float subnormal, and emax 128 keeps every value below 2^128 finite, as
    // float does.
    mpfr_set_emin (-148);
    mpfr_set_emax (128);
    mpfr_t in, out;
    mpfr_init2 (in, 24);
    mpfr_init2 (out, 24);
    mpfr_set_flt (in, x, MPFR_RNDN);
    int inexact = function (out, in, MPFR_RNDN);
    // mpfr_subnormalize rounds again at the reduced precision of the subnormal range, using the
    // ternary value from the first rounding, so the float result is rounded once, not twice.
    inexact = mpfr_subnormalize (out, inexact, MPFR_RNDN);
    const float result = mpfr_get_flt (out, MPFR_RNDN);
    mpfr_clears (in, out, (mpfr_ptr) nullptr);
    mpfr_set_emin (emin);
    mpfr_set_emax (emax);
    return result;
}

// The two-argument form of MpfrFloat: base and exponent are taken exactly at 24 bits, and
// mpfr_pow's result is rounded once to float under the same saved and restored exponent range.
float MpfrPowFloat (float base, float exponent)
{
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin (-148);
    mpfr_set_emax (128);
    mpfr_t b, e, out;
    mpfr_inits2 (24, b, e, out, (mpfr_ptr) nullptr);
    mpfr_set_flt (b, base, MPFR_RNDN);
    mpfr_set_flt (e, exponent, MPFR_RNDN);
    int inexact = mpfr_pow (out, b, e, MPFR_RNDN);
    inexact = mpfr_subnormalize (out, inexact, MPFR_RNDN);
    const float result = mpfr_get_flt (out, MPFR_RNDN);
    mpfr_clears (b, e, out, (mpfr_ptr) nullptr);
    mpfr_set_emin (emin);
    mpfr_set_emax (emax);
    return result;
}

// |ours - exact| in ulps of the exact value's binade, the exact value from MPFR at 128 bits.
double ErrorInUlps (double ours, const mpfr_t exact, int precision, int minimumExponent)
{
    // A NaN or infinite value on either side counts as zero ulps, so such inputs never become the
    // worst error.
    if (mpfr_nan_p (exact) || mpfr_inf_p (exact) || std::isinf (ours))
        return 0.0;
    mpfr_t difference;
    // The difference is held wider than the 128-bit exact value it is taken from.
    mpfr_init2 (difference, 160);
    mpfr_sub_d (difference, exact, ours, MPFR_RNDN);
    mpfr_abs (difference, difference, MPFR_RNDN);
    // MPFR's exponent is for a significand in [0.5, 1), hence the -1. A zero exact value, or one
    // below the normal range, is measured in the binade of the smallest normal, so all subnormal
    // results share one ulp.
    long exponent = mpfr_zero_p (exact) ? minimumExponent : mpfr_get_exp (exact) - 1; // exact = 2^exponent * [1, 2)
    if (exponent < minimumExponent)
        exponent = minimumExponent;
    // Divides by the ulp, 2^(exponent - (precision - 1)). Example: an exact value of 3 at
    // precision 24 gives exponent 1 and ulp 2^-22, so a difference of 2^-23 becomes 0.5.
    mpfr_mul_2si (difference, difference, -(exponent - (precision - 1)), MPFR_RNDN);
    const double ulps = mpfr_get_d (difference, MPFR_RNDN);
    mpfr_clear (difference);
    return ulps;
}

// Counts for one check, first per worker and then, through Add, for all workers; worstUlps and
// worstInput are always updated together.
struct Tally
{
    std::uint64_t checked = 0;
    std::uint64_t misrounded = 0;
    // Inputs the fast double reference could not settle, so MPFR was consulted.
    std::uint64_t askedMpfr = 0;
    double worstUlps = 0.0;
    // Bit pattern of the float argument with the largest error; only the single-precision
    // one-argument check sets it.
    std::uint32_t worstInput = 0;
    std::vector<std::string> failures;

    // Merges another worker's counts. Only a strictly larger worst error replaces this one, so on
    // a tie the first merged stays. Failures are kept up to 40 in merge order, which follows the
    // order in which workers finish.
    void Add (const Tally& other)
    {
        checked += other.checked;
        misrounded += other.misrounded;
        askedMpfr += other.askedMpfr;
        if (other.worstUlps > worstUlps)
        {
            worstUlps = other.worstUlps;
            worstInput = other.worstInput;
        }
        for (const auto& f : other.failures)
            if (failures.size() < 40)
                failures.push_back (f);
    }
};

// One single-precision function under test, with a C-library double function as the fast reference
// and the MPFR function that settles doubtful inputs.
struct FloatFunction
{
    const char* name;
    float (*ours) (float);
    double (*fast) (double);
    MpfrUnary exact;
};

// These wrappers give each overloaded std function a single plain double(double) address for the
// table below.
double SinD (double x) { return std::sin (x); }
double CosD (double x) { return std::cos (x); }
double ExpD (double x) { return std::exp (x); }
double LogD (double x) { return std::log (x); }
double SinhD (double x) { return std::sinh (x); }

const FloatFunction floatFunctions[] = {
    { "SinF", Maths::SinF, SinD, mpfr_sin },
    { "CosF", Maths::CosF, CosD, mpfr_cos },
    { "ExpF", Maths::ExpF, ExpD, mpfr_exp },
    { "LogF", Maths::LogF, LogD, mpfr_log },
    { "SinhF", Maths::SinhF, SinhD, mpfr_sinh },
};

// The fast reference is the C library's double function, a few double ulps (2^-29 float ulp)
// from the exact value: where it lies within 2^-24 float ulp of a rounding boundary, or its
// rounding disagrees with ours, MPFR decides.
constexpr double boundaryWindow = 0x1p-24;

// The float's ulp at the binade of v (subnormal floats share 2^-149).
double FloatUlp (double v)
{
    // frexp gives v = m 2^exponent with m in [0.5, 1), so a float in that binade has ulp
    // 2^(exponent - 24). For v = 1.0 the exponent is 1 and the ulp is 2^-23. The clamp at -125
    // gives every subnormal the ulp 2^-149.
    int exponent;
    std::frexp (v, &exponent);
    if (exponent < -125)
        exponent = -125;
    return std::ldexp (1.0, exponent - 24);
}

// Whether the reference's rounding to float is beyond doubt.
bool ClearlyRounds (double reference)
{
    // The cast to float must stay finite and nonzero, and the reference must lie nearer its float
    // than half an ulp minus the window. An exact value a few double ulps away then rounds to the
    // same float.
    return reference != 0.0 && std::isfinite (reference) && std::fabs ((float) reference) <= 0x1.fffffep127
           && std::fabs ((double) (float) reference - reference) / FloatUlp (reference) < 0.5 - boundaryWindow;
}

// One input: the fast reference decides where it clearly rounds to ours; MPFR decides the rest.
void CheckFloatInput (const FloatFunction& f, std::uint32_t bits, Tally& tally)
{
    // Each bit pattern becomes one input, so x may be NaN, infinite or subnormal.
    const float x = FloatFromBits (bits);
    const float ours = f.ours (x);
    const double reference = f.fast ((double) x);
    ++tally.checked;
    // Zero, infinite and NaN references have no binade to measure in. Ours passes if it matches
    // the reference cast to float, and only when it does not is MPFR's rounding tried.
    if (std::isnan (reference) || std::isinf (reference) || reference == 0.0)
    {
        if (! SameResult (ours, (float) reference) && ! SameResult (ours, MpfrFloat (f.exact, x)))
        {
            ++tally.misrounded;
            char line[160];
            std::snprintf (line, sizeof line, "%s(%a) [0x%08x]: ours %a, exact %a", f.name, (double) x, bits,
                           (double) ours, (double) MpfrFloat (f.exact, x));
            tally.failures.push_back (line);
        }
        return;
    }
    // The distance from the double reference in float ulps; it is used only for the worst error on
    // the fast path.
    const double distance = std::fabs ((double) ours - reference) / FloatUlp (reference);
    // Fast path: the reference rounds beyond doubt and agrees with ours, so ours is the correctly
    // rounded float without any call to MPFR.
    if (ClearlyRounds (reference) && (float) reference == ours)
    {
        if ((double) distance > tally.worstUlps)
        {
            tally.worstUlps = (double) distance;
            tally.worstInput = bits;
        }
        return;
    }
    // From here on, the reference is near a rounding boundary or disagrees with ours. MPFR
    // supplies the correctly rounded float and, at 128 bits, the value the error in ulps is
    // measured against.
    ++tally.askedMpfr;
    const float exact = MpfrFloat (f.exact, x);
    mpfr_t high, in;
    mpfr_init2 (high, 128);
    mpfr_init2 (in, 24);
    mpfr_set_flt (in, x, MPFR_RNDN);
    f.exact (high, in, MPFR_RNDN);
    // -126 is the exponent of the smallest normal float; below it the ulp stays 2^-149.
    const double ulps = ErrorInUlps ((double) ours, high, 24, -126);
    mpfr_clears (high, in, (mpfr_ptr) nullptr);
    if (ulps > tally.worstUlps)
    {
        tally.worstUlps = ulps;
        tally.worstInput = bits;
    }
    if (! SameResult (ours, exact))
    {
        ++tally.misrounded;
        if (tally.failures.size() < 40)
        {
            char line[160];
            std::snprintf (line, sizeof line, "%s(%a) [0x%08x]: ours %a, exact %a", f.name, (double) x, bits,
                           (double) ours, (double) exact);
            tally.failures.push_back (line);
        }
    }
}

double SecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Runs `work(chunkIndex, tally)` for chunks 0 .. chunks-1 over `threads` threads.
template <typename Work>
Tally RunChunks (std::uint64_t chunks, int threads, Work work)
{
    // next hands out chunk indices one at a time, so faster threads take more chunks and each
    // chunk runs exactly once.
    std::atomic<std::uint64_t> next { 0 };
    std::mutex mutex;
    Tally total;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&] {
            // Each thread fills its own tally without locking; the mutex guards only the one merge
            // into total when the thread runs out of chunks.
            Tally local;
            for (std::uint64_t chunk; (chunk = next.fetch_add (1)) < chunks;)
                work (chunk, local);
            std::lock_guard<std::mutex> lock (mutex);
            total.Add (local);
        });
    // Every worker is joined before returning, so total holds the counts of every chunk.
    for (auto& w : workers)
        w.join();
    return total;
}

void Report (const char* name, const Tally& tally, double seconds, const char* worstNote)
{
    // One line per function, followed by its kept failures. The flush shows each result as soon as
    // its function is done, even when stdout is a pipe.
    std::printf ("%-6s checked %13" PRIu64 "  misrounded %6" PRIu64 "  asked MPFR %9" PRIu64
                 "  largest error %.6f ulp %s  %.1f s\n",
                 name, tally.checked, tally.misrounded, tally.askedMpfr, tally.worstUlps, worstNote, seconds);
    for (const auto& line : tally.failures)
        std::printf ("    %s\n", line.c_str());
    std::fflush (stdout);
}

bool CheckFloatFunction (const FloatFunction& f, std::uint64_t stride, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    // 2^32 inputs in chunks of 2^22 make 1024 chunks. With stride 61, each chunk starts at its own
    // first input and takes every 61st after it, about 68,760 per chunk.
    constexpr std::uint64_t chunkSize = (std::uint64_t) 1 << 22;
    const std::uint64_t total = ((std::uint64_t) 1 << 32);
    const Tally tally = RunChunks (total / chunkSize, threads, [&] (std::uint64_t chunk, Tally& local) {
        for (std::uint64_t i = chunk * chunkSize; i < (chunk + 1) * chunkSize; i += stride)
            CheckFloatInput (f, (std::uint32_t) i, local);
    });
    char note[40];
    // worstInput holds bits, so it is printed as the float those bits encode.
    std::snprintf (note, sizeof note, "(at %a)", (double) FloatFromBits (tally.worstInput));
    Report (f.name, tally, SecondsSince (start), note);
    return tally.misrounded == 0;
}

// PowF over the pairs the processing produces: a positive gain or 10 as the base, an exponent
// in [-1, 1], and powers of ten of up to +-10 (decibels / 20 and / 40).
bool CheckPowF (std::uint64_t pairs, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    constexpr std::uint64_t chunkSize = 1 << 20;
    // Chunks round up and always run in full: 10^9 pairs become 954 chunks of 2^20, that is
    // 1,000,341,504 pairs.
    const std::uint64_t chunks = (pairs + chunkSize - 1) / chunkSize;
    const Tally tally = RunChunks (chunks, threads, [&] (std::uint64_t chunk, Tally& local) {
        // Seeded by chunk index, so each chunk draws the same pairs whatever the thread count.
        std::mt19937_64 random (0x9e3779b97f4a7c15ull ^ chunk);
        for (std::uint64_t i = 0; i < chunkSize; ++i)
        {
            float base, exponent;
            // One pair in eight uses base 10 with an exponent in [-10, 10]; the others use a
            // positive base with an exponent in [-1, 1].
            if ((i & 7) == 0)
            {
                base = 10.0f;
                exponent = std::uniform_real_distribution<float> (-10.0f, 10.0f) (random);
            }
            else
            {
                // Any positive float up to 2^8, log-uniform by its bits.
                base = FloatFromBits ((std::uint32_t) (random() % 0x43800000u));
                exponent = std::uniform_real_distribution<float> (-1.0f, 1.0f) (random);
            }
            const float ours = Maths::PowF (base, exponent);
            const double reference = std::pow ((double) base, (double) exponent);
            ++local.checked;
            const double distance = std::fabs ((double) ours - reference) / FloatUlp (reference);
            // The same fast path as for one-argument functions; otherwise MPFR's once-rounded
            // power decides.
            if (ClearlyRounds (reference) && (float) reference == ours)
            {
                if ((double) distance > local.worstUlps)
                    local.worstUlps = (double) distance;
                continue;
            }
            ++local.askedMpfr;
            const float exact = MpfrPowFloat (base, exponent);
            if (! SameResult (ours, exact))
            {
                ++local.misrounded;
                if (local.failures.size() < 40)
                {
                    char line[160];
                    std::snprintf (line, sizeof line, "PowF(%a, %a): ours %a, exact %a", (double) base,
                                   (double) exponent, (double) ours, (double) exact);
                    local.failures.push_back (line);
                }
            }
        }
    });
    Report ("PowF", tally, SecondsSince (start), "");
    return tally.misrounded == 0;
}

// One double function and the interval its arguments are drawn from.
struct DoubleFunction
{
    const char* name;
    double (*ours) (double);
    MpfrUnary exact;
    double low;
    double high;
    bool logarithmic; // sample log-uniformly between low and high (both > 0)
};

// Gives the table a function of exactly type double(double).
double Cbrt (double x) { return Maths::Cbrt (x); }

const DoubleFunction doubleFunctions[] = {
    // The Butterworth set-up: tan of pi fc / fs below pi/2, cos of angles up to pi.
    { "Tan", Maths::Tan, mpfr_tan, 0.0, 1.5707963267948966, false },
    { "Cos", Maths::Cos, mpfr_cos, -4.0, 4.0, false },
    { "Exp", Maths::Exp, mpfr_exp, -745.0, 709.7, false },
    { "Log", Maths::Log, mpfr_log, 0x1p-1074, 0x1p1023, true },
    { "Log10", Maths::Log10, mpfr_log10, 0x1p-1074, 0x1p1023, true },
    // The value laws: cube roots of gains and of [0, 1].
    { "Cbrt", Cbrt, mpfr_cbrt, 0x1p-1074, 0x1p1023, true },
};

// Evaluates at high's precision, leaving the value in high for the error measure, and returns it
// rounded to double for the failure text.
double ExactDouble (MpfrUnary function, double x, mpfr_t high)
{
    mpfr_t in;
    mpfr_init2 (in, 53);
    mpfr_set_d (in, x, MPFR_RNDN);
    function (high, in, MPFR_RNDN);
    mpfr_clear (in);
    return mpfr_get_d (high, MPFR_RNDN);
}

template <typename Evaluate>
bool CheckDouble (const char* name, std::uint64_t count, int threads, Evaluate evaluate)
{
    const auto start = std::chrono::steady_clock::now();
    constexpr std::uint64_t chunkSize = 1 << 16;
    // 2^16 evaluations per chunk, rounded up: 10^7 arguments become 153 chunks, that is 10,027,008
    // evaluations.
    const std::uint64_t chunks = (count + chunkSize - 1) / chunkSize;
    const Tally tally = RunChunks (chunks, threads, [&] (std::uint64_t chunk, Tally& local) {
        // Seeded per chunk as in CheckPowF, so a run repeats exactly.
        std::mt19937_64 random (0x243f6a8885a308d3ull ^ chunk);
        mpfr_t high;
        // One 128-bit value per chunk, reused by every evaluation; evaluate must leave the exact
        // result in it.
        mpfr_init2 (high, 128);
        for (std::uint64_t i = 0; i < chunkSize; ++i)
        {
            char text[160];
            // evaluate draws an argument, returns our result, leaves the exact value in high and
            // writes a failure line of at most 160 bytes into text.
            const double ours = evaluate (random, high, text);
            ++local.checked;
            const double ulps = ErrorInUlps (ours, high, 53, -1022);
            if (ulps > local.worstUlps)
                local.worstUlps = ulps;
            // Doubles may be off by up to 1 ulp, not only correctly rounded. A NaN on one side
            // only fails regardless of the zero ErrorInUlps gives it.
            if (ulps > 1.0 || (std::isnan (ours) != (bool) mpfr_nan_p (high)))
            {
                ++local.misrounded;
                if (local.failures.size() < 20)
                    local.failures.push_back (text);
            }
        }
        mpfr_clear (high);
    });
    Report (name, tally, SecondsSince (start), "(failures: above 1 ulp)");
    return tally.misrounded == 0;
}

bool CheckDoubleFunction (const DoubleFunction& f, std::uint64_t count, int threads)
{
    // Logarithmic sampling draws log2 x uniformly, so each binade between low and high gets about
    // the same share of arguments.
    return CheckDouble (f.name, count, threads, [&] (std::mt19937_64& random, mpfr_t high, char* text) {
        double x;
        if (f.logarithmic)
            x = std::exp2 (std::uniform_real_distribution<double> (std::log2 (f.low), std::log2 (f.high)) (random));
        else
            x = std::uniform_real_distribution<double> (f.low, f.high) (random);
        const double ours = f.ours (x);
        const double exact = ExactDouble (f.exact, x, high);
        std::snprintf (text, 160, "%s(%a): ours %a, exact %a", f.name, x, ours, exact);
        return ours;
    });
}

bool CheckPow (std::uint64_t count, int threads)
{
    return CheckDouble ("Pow", count, threads, [] (std::mt19937_64& random, mpfr_t high, char* text) {
        // 10^(decibels / 20) of the value laws, and positive bases up to 2^10 with exponents to +-10.
        const bool ten = (random() & 1) != 0;
        // Half the draws use base 10 and the other half bases from 2^-30 to 2^10, each with an
        // exponent in [-10, 10]. The power is computed straight into the 128-bit high.
        const double base = ten ? 10.0 : std::exp2 (std::uniform_real_distribution<double> (-30.0, 10.0) (random));
        const double exponent = std::uniform_real_distribution<double> (-10.0, 10.0) (random);
        const double ours = Maths::Pow (base, exponent);
        mpfr_t b, e;
        mpfr_inits2 (53, b, e, (mpfr_ptr) nullptr);
        mpfr_set_d (b, base, MPFR_RNDN);
        mpfr_set_d (e, exponent, MPFR_RNDN);
        mpfr_pow (high, b, e, MPFR_RNDN);
        mpfr_clears (b, e, (mpfr_ptr) nullptr);
        std::snprintf (text, 160, "Pow(%a, %a): ours %a, exact %a", base, exponent, ours, mpfr_get_d (high, MPFR_RNDN));
        return ours;
    });
}

// Fma and FmaF must round once: the error is at most half an ulp and ties go to even, so a
// result is checked against MPFR's rounding of the exact a b + c.
bool CheckFma (std::uint64_t count, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    constexpr std::uint64_t chunkSize = 1 << 16;
    const Tally tally = RunChunks ((count + chunkSize - 1) / chunkSize, threads, [&] (std::uint64_t chunk, Tally& local) {
        std::mt19937_64 random (0x13198a2e03707344ull ^ chunk);
        mpfr_t a, b, c, product, exact;
        // a, b and c hold the double or float operands exactly. The 53-bit exact receives
        // mpfr_fma's single rounding for the double check.
        mpfr_inits2 (300, a, b, c, product, (mpfr_ptr) nullptr);
        mpfr_init2 (exact, 53);
        for (std::uint64_t i = 0; i < chunkSize; ++i)
        {
            // Operands of similar and of very different sizes, so that cancellation, ties and
            // sticky bits all occur.
            auto draw = [&] (int spread) {
                // m is uniform in [-1, 1). In one draw of four it is cut to about 20 bits, so
                // short significands make exact ties likely. e spreads the binary exponent over
                // [-spread, spread].
                const double m = std::uniform_real_distribution<double> (-1.0, 1.0) (random);
                const int e = (int) (random() % (2 * spread + 1)) - spread;
                return (random() & 3) == 0 ? std::ldexp (std::round (m * 0x1p20), e) : std::ldexp (m, e);
            };
            // Odd i draw close exponents, within 4 of zero; even i draw far-apart ones, within 60.
            const int spread = (i & 1) ? 4 : 60;
            const double x = draw (spread), y = draw (spread);
            double z = draw (spread);
            // Every fourth draw (always an even i) sets z to almost -x y, plus a term near 2^-40,
            // so the sum cancels most of its leading bits.
            if ((i & 3) == 2)
                z = -x * y + draw (2) * std::ldexp (1.0, -40); // near cancellation
            const double oursD = Maths::Fma (x, y, z);
            // The float check reuses the same draws cast to float, so its operands are already
            // rounded and may even differ in kind from the double ones.
            const float xf = (float) x, yf = (float) y, zf = (float) z;
            const float oursF = Maths::FmaF (xf, yf, zf);
            ++local.checked;

            mpfr_set_d (a, x, MPFR_RNDN);
            mpfr_set_d (b, y, MPFR_RNDN);
            mpfr_set_d (c, z, MPFR_RNDN);
            mpfr_fma (exact, a, b, c, MPFR_RNDN);
            const double expectedD = mpfr_get_d (exact, MPFR_RNDN);
            mpfr_set_flt (a, xf, MPFR_RNDN);
            mpfr_set_flt (b, yf, MPFR_RNDN);
            mpfr_set_flt (c, zf, MPFR_RNDN);
            // A product of two 24-bit floats has at most 48 bits, which the 300-bit product holds
            // exactly. The sum is then rounded once into the 24-bit rounded.
            mpfr_mul (product, a, b, MPFR_RNDN);
            mpfr_add (product, product, c, MPFR_RNDN);
            mpfr_t rounded;
            mpfr_init2 (rounded, 24);
            mpfr_set (rounded, product, MPFR_RNDN);
            const float expectedF = mpfr_get_flt (rounded, MPFR_RNDN);
            mpfr_clear (rounded);
            // Either result being wrong counts once, and the line shows both so the pair can be
            // compared.
            if (! SameResult (oursD, expectedD) || ! SameResult (oursF, expectedF))
            {
                ++local.misrounded;
                if (local.failures.size() < 20)
                {
                    char line[200];
                    std::snprintf (line, sizeof line, "Fma(%a, %a, %a): ours %a exact %a; FmaF ours %a exact %a", x, y,
                                   z, oursD, expectedD, (double) oursF, (double) expectedF);
                    local.failures.push_back (line);
                }
            }
        }
        mpfr_clears (a, b, c, product, exact, (mpfr_ptr) nullptr);
    });
    Report ("Fma", tally, SecondsSince (start), "");
    return tally.misrounded == 0;
}

void PrintUsage()
{
    std::printf ("usage: maths-check (--sampled | --exhaustive) [--threads N] [--only NAME]\n");
}
} // namespace

int main (int argc, char** argv)
{
    bool exhaustive = false, sampled = false;
    // Two workers unless --threads says otherwise; a non-number parses as 0 and is raised to 1.
    int threads = 2;
    std::string only;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--exhaustive")
            exhaustive = true;
        else if (argument == "--sampled")
            sampled = true;
        else if (argument == "--threads" && i + 1 < argc)
            threads = std::max (1, std::atoi (argv[++i]));
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else
        {
            PrintUsage();
            return 2;
        }
    }
    // Exactly one of --sampled and --exhaustive must be given; neither or both prints the usage
    // and exits with 2.
    if (exhaustive == sampled)
    {
        PrintUsage();
        return 2;
    }

    // The sampled run takes every 61st input (an odd stride reaches every residue class of the
    // low bits) and a hundredth of the random counts.
    const std::uint64_t stride = exhaustive ? 1 : 61;
    const std::uint64_t powPairs = exhaustive ? 1000000000ull : 10000000ull;
    const std::uint64_t doubleCount = exhaustive ? 10000000ull : 1000000ull;
    // With --only, a check runs only when its name matches exactly; without it, every check runs.
    auto wanted = [&] (const char* name) { return only.empty() || only == name; };

    bool ok = true;
    for (const auto& f : floatFunctions)
        if (wanted (f.name))
            ok = CheckFloatFunction (f, stride, threads) && ok;
    if (wanted ("PowF"))
        ok = CheckPowF (powPairs, threads) && ok;
    for (const auto& f : doubleFunctions)
        if (wanted (f.name))
            ok = CheckDoubleFunction (f, doubleCount, threads) && ok;
    if (wanted ("Pow"))
        ok = CheckPow (doubleCount, threads) && ok;
    if (wanted ("Fma"))
        ok = CheckFma (doubleCount, threads) && ok;
    std::printf (ok ? "maths-check: every result as required\n" : "maths-check: FAILURES above\n");
    // Exits with 0 when everything passed and 1 when any check failed, distinct from 2 for bad
    // usage.
    return ok ? 0 : 1;
}
