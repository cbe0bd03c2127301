// Nanoseconds per call of the maths unit's per-sample functions next to the C library's, over
// the argument ranges the processing feeds them.
#include <benchmark/benchmark.h>

#include "Maths.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int inputCount = 4096;

std::vector<float> Uniform (float low, float high, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> distribution (low, high);
    std::vector<float> values (inputCount);
    for (auto& v : values)
        v = distribution (random);
    return values;
}

// Both sides are called through a pointer, so neither is inlined into the loop.
void Unary (benchmark::State& state, float (*function) (float), float low, float high)
{
    const auto inputs = Uniform (low, high, 7);
    for (auto _ : state)
        for (float x : inputs)
            benchmark::DoNotOptimize (function (x));
    state.SetItemsProcessed (state.iterations() * inputCount);
}

void Binary (benchmark::State& state, float (*function) (float, float))
{
    // The ratio law: a gain below 1 to a power in (0, 1).
    const auto gains = Uniform (1e-4f, 1.0f, 7);
    const auto exponents = Uniform (0.05f, 1.0f, 11);
    for (auto _ : state)
        for (int i = 0; i < inputCount; ++i)
            benchmark::DoNotOptimize (function (gains[(size_t) i], exponents[(size_t) i]));
    state.SetItemsProcessed (state.iterations() * inputCount);
}

// Two channels: one paired call per sample, beside a call per channel. Items are samples (pairs);
// a call's time is half a pair's.
void Pair (benchmark::State& state, Maths::FloatPair (*function) (float, float), float low, float high)
{
    const auto lefts = Uniform (low, high, 7);
    const auto rights = Uniform (low, high, 11);
    for (auto _ : state)
        for (int i = 0; i < inputCount; ++i)
            benchmark::DoNotOptimize (function (lefts[(size_t) i], rights[(size_t) i]));
    state.SetItemsProcessed (state.iterations() * inputCount);
}

Maths::FloatPair OursSinPair (float x, float y) { return Maths::SinFPair (x, y); }
Maths::FloatPair OursSinEach (float x, float y) { return { Maths::SinF (x), Maths::SinF (y) }; }
Maths::FloatPair LibrarySinEach (float x, float y) { return { sinf (x), sinf (y) }; }

// The ratio law of soft 4:1: two gains below 1 to the power 0.25.
const Maths::PowerLaw quarterPower (0.25f);
Maths::FloatPair OursPowerPair (float x, float y) { return quarterPower.Pair (x, y); }
Maths::FloatPair OursPowerEach (float x, float y) { return { quarterPower (x), quarterPower (y) }; }
Maths::FloatPair LibraryPowEach (float x, float y) { return { powf (x, 0.25f), powf (y, 0.25f) }; }

float OursSin (float x) { return Maths::SinF (x); }
float LibrarySin (float x) { return sinf (x); }
float OursExp (float x) { return Maths::ExpF (x); }
float LibraryExp (float x) { return expf (x); }
float OursLog (float x) { return Maths::LogF (x); }
float LibraryLog (float x) { return logf (x); }
float OursPow (float x, float y) { return Maths::PowF (x, y); }
float LibraryPow (float x, float y) { return powf (x, y); }
} // namespace

// The limiter's quarter turn, and the sine modes' wider arguments.
BENCHMARK_CAPTURE (Unary, SinF_limiter, OursSin, -1.5707964f, 1.5707964f);
BENCHMARK_CAPTURE (Unary, sinf_limiter, LibrarySin, -1.5707964f, 1.5707964f);
BENCHMARK_CAPTURE (Unary, SinF_wide, OursSin, -100.0f, 100.0f);
BENCHMARK_CAPTURE (Unary, sinf_wide, LibrarySin, -100.0f, 100.0f);
BENCHMARK_CAPTURE (Pair, SinFPair_limiter, OursSinPair, -1.5707964f, 1.5707964f);
BENCHMARK_CAPTURE (Pair, SinF_each_limiter, OursSinEach, -1.5707964f, 1.5707964f);
BENCHMARK_CAPTURE (Pair, sinf_each_limiter, LibrarySinEach, -1.5707964f, 1.5707964f);
BENCHMARK_CAPTURE (Pair, SinFPair_wide, OursSinPair, -100.0f, 100.0f);
BENCHMARK_CAPTURE (Pair, SinF_each_wide, OursSinEach, -100.0f, 100.0f);
BENCHMARK_CAPTURE (Pair, sinf_each_wide, LibrarySinEach, -100.0f, 100.0f);
BENCHMARK_CAPTURE (Pair, PowerLawPair_quarter, OursPowerPair, 1e-4f, 1.0f);
BENCHMARK_CAPTURE (Pair, PowerLaw_each_quarter, OursPowerEach, 1e-4f, 1.0f);
BENCHMARK_CAPTURE (Pair, powf_each_quarter, LibraryPowEach, 1e-4f, 1.0f);
BENCHMARK_CAPTURE (Unary, ExpF, OursExp, -10.0f, 10.0f);
BENCHMARK_CAPTURE (Unary, expf, LibraryExp, -10.0f, 10.0f);
BENCHMARK_CAPTURE (Unary, LogF, OursLog, 1e-4f, 2.0f);
BENCHMARK_CAPTURE (Unary, logf, LibraryLog, 1e-4f, 2.0f);
BENCHMARK_CAPTURE (Binary, PowF, OursPow);
BENCHMARK_CAPTURE (Binary, powf, LibraryPow);

BENCHMARK_MAIN();
