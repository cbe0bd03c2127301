// Per-call cost of the detector filters (one call = one left/right pair), each next to JUCE's
// own IIR filter doing comparable work, measured in the same run.
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include "DetectorFilters.h"

#include <vector>

namespace
{
// Every filter here is set up at this one rate, so the per-call figures of a filter and its JUCE
// baseline compare like with like.
constexpr double processingRate = 176400.0;
constexpr int blockLength = 4096;

// Built once on first use with a fixed seed, so every benchmark and every run reads the same 4096
// samples, uniform in [-1, 1).
const std::vector<float>& noiseBlock()
{
    static const std::vector<float> block = [] {
        std::vector<float> samples ((size_t) blockLength);
        juce::Random random (42);
        for (auto& s : samples)
            s = random.nextFloat() * 2.0f - 1.0f;
        return samples;
    }();
    return block;
}

// One item is one left/right pair, so the items-per-second figure counts pairs; call it only after
// the timed loop, once iterations() holds its final count.
void countPairs (benchmark::State& state)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * blockLength);
}
} // namespace

//==============================================================================
static void BM_BassCut (benchmark::State& state)
{
    const auto& input = noiseBlock();
    BassCutFilter filter;
    filter.Setup (100.399f, (float) processingRate);

    for (auto _ : state)
    {
        for (float u : input)
        {
            float left = 0.0f, right = 0.0f;
            // The right channel gets the negated sample so that the two channels carry different
            // values.
            filter.ProcessOne (u, -u, left, right);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    }
    countPairs (state);
}
BENCHMARK (BM_BassCut);

//==============================================================================
// Baseline: a JUCE peak filter per channel, the work of one active band.
static void BM_JuceBiquadPair (benchmark::State& state)
{
    const auto& input = noiseBlock();
    // Both channel filters share one coefficient set: an 800 Hz peak with Q 0.5 and a gain factor
    // of 2, the same centre frequency as the equalizer band below.
    auto coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (processingRate, 800.0f, 0.5f, 2.0f);
    juce::dsp::IIR::Filter<float> leftFilter (coefficients), rightFilter (coefficients);

    for (auto _ : state)
    {
        for (float u : input)
        {
            float left = leftFilter.processSample (u);
            float right = rightFilter.processSample (-u);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    }
    countPairs (state);
}
BENCHMARK (BM_JuceBiquadPair);

static void runEqualizer (benchmark::State& state, float gainDb)
{
    const auto& input = noiseBlock();
    QuorvelEqualizer<float> band;
    // The band sits at 800 Hz like the JUCE peak baseline; the two benchmarks below differ only in
    // gain, 6 dB against 0 dB, so their difference shows what an inactive band costs.
    band.Setup ((float) processingRate, 800.0f, gainDb, 4.0f);

    for (auto _ : state)
    {
        for (float u : input)
        {
            float left = u, right = -u;
            band.ProcessOne (&left, &right);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    }
    countPairs (state);
}

static void BM_EqualizerActive (benchmark::State& state) { runEqualizer (state, 6.0f); }
BENCHMARK (BM_EqualizerActive);

static void BM_EqualizerInactive (benchmark::State& state) { runEqualizer (state, 0.0f); }
BENCHMARK (BM_EqualizerInactive);

//==============================================================================
// Baseline: JUCE's order-4 Butterworth design, two biquads per channel, in double.
static void BM_JuceButterworthOrder4Pair (benchmark::State& state)
{
    const auto& input = noiseBlock();
    // An order of 4 yields two biquad sections, so indices 0 and 1 are the whole cascade; the
    // cutoff matches the one given to the filter in BM_ButterworthOrder4.
    auto sections = juce::dsp::FilterDesign<double>::designIIRLowpassHighOrderButterworthMethod (5.4772, processingRate, 4);
    juce::dsp::IIR::Filter<double> left1 (sections[0]), left2 (sections[1]), right1 (sections[0]), right2 (sections[1]);

    for (auto _ : state)
    {
        for (float u : input)
        {
            // The inputs, u squared on the left and half of u on the right, are the same as in
            // BM_ButterworthOrder4, so the two timings see the same signal.
            double left = left2.processSample (left1.processSample ((double) u * u));
            double right = right2.processSample (right1.processSample ((double) u * 0.5));
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    }
    countPairs (state);
}
BENCHMARK (BM_JuceButterworthOrder4Pair);

static void BM_ButterworthOrder4 (benchmark::State& state)
{
    const auto& input = noiseBlock();
    QuorvelButterworthLowpass<double> filter;
    filter.cutoff = 5.4772;
    filter.sampleRate = processingRate;
    // Just under Nyquist: 176400 × 0.499 ≈ 88024 Hz, with 0.499 first rounded to float.
    filter.maxCutoff = processingRate * (double) 0.499f;

    // Zero input, run before timing, so that the timed loop measures only the filter's settled
    // running and not its start-up.
    for (int n = 0; n < 6000; ++n) // past the start-up hold
    {
        double left = 0.0, right = 0.0;
        filter.ProcessOne (&left, &right);
    }

    for (auto _ : state)
    {
        for (float u : input)
        {
            double left = (double) u * u, right = (double) u * 0.5;
            filter.ProcessOne (&left, &right);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    }
    countPairs (state);
}
BENCHMARK (BM_ButterworthOrder4);

BENCHMARK_MAIN();
