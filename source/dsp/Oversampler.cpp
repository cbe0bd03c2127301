// The oversampler's stages and their filter kernels, one per vector width.

#include "Oversampler.h"
#include "OversamplerTaps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
 #define KESTRO_OVERSAMPLER_X86 1
#else
 #define KESTRO_OVERSAMPLER_X86 0
#endif

namespace
{
constexpr size_t widestLanes = 16; // AVX-512: sixteen floats
constexpr size_t groupVectors = 4; // vectors summed side by side, so that the adds overlap
constexpr size_t cacheLineFloats = 16;

// The last, short group of a block reads up to one group past the block's inputs.
constexpr size_t historyPadding = widestLanes * groupVectors;

// One filter as the kernels see it.
struct FilterView
{
    const float* pairTaps;  // numPairs taps, each repeated widestLanes times
    const float* centreTap; // repeated widestLanes times
    size_t numPairs;
    size_t span; // from the oldest to the newest input of an output
};

// The up filter: history holds span earlier inputs; the block's doubled inputs go after them.
// Writes 2 * count interleaved outputs: even ones from the pairs, odd ones from the centre tap
// on the input centreOffset places after the output's oldest.
using UpKernel = void (*) (const FilterView&, const float* input, float* history, size_t centreOffset,
                           float* output, size_t count) noexcept;

// The down filter: takes 2 * count interleaved inputs, the even ones after span earlier ones
// in evens, the odd ones after centreDelay earlier ones in odds; writes count outputs.
using DownKernel = void (*) (const FilterView&, const float* input, float* evens, float* odds, size_t centreDelay,
                             float* output, size_t count) noexcept;

struct Kernels
{
    UpKernel up;
    DownKernel down;
};

//==============================================================================
// Steps every width shares. Inlined into each kernel, so that they are compiled (and
// vectorised) for that kernel's instruction set.

[[gnu::always_inline]] inline void DoubleInto (float* history, const float* input, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        history[i] = 2.0f * input[i];
}

[[gnu::always_inline]] inline void SplitInto (float* evens, float* odds, const float* input, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        evens[i] = input[2 * i];
        odds[i] = input[2 * i + 1];
    }
}

// Moves the last `kept` samples of the history (its earlier ones and count new ones) to its front.
[[gnu::always_inline]] inline void KeepLatest (float* history, size_t count, size_t kept) noexcept
{
    std::memmove (history, history + count, kept * sizeof (float));
}

//==============================================================================
// One sample at a time, in the order of JUCE's stage code: the pairs' sums (older + newer)
// times their taps added to a sum that starts at +0, and on the way down the centre tap's
// product added last.

void UpsamplePortable (const FilterView& filter, const float* input, float* history, size_t centreOffset,
                       float* output, size_t count) noexcept
{
    DoubleInto (history + filter.span, input, count);

    for (size_t i = 0; i < count; ++i)
    {
        const float* x = history + i;
        float sum = 0.0f;
        for (size_t j = 0; j < filter.numPairs; ++j)
            sum += (x[j] + x[filter.span - j]) * filter.pairTaps[j * widestLanes];

        output[2 * i] = sum;
        output[2 * i + 1] = x[centreOffset] * filter.centreTap[0];
    }

    KeepLatest (history, count, filter.span);
}

void DownsamplePortable (const FilterView& filter, const float* input, float* evens, float* odds,
                         size_t centreDelay, float* output, size_t count) noexcept
{
    SplitInto (evens + filter.span, odds + centreDelay, input, count);

    for (size_t i = 0; i < count; ++i)
    {
        const float* x = evens + i;
        float sum = 0.0f;
        for (size_t j = 0; j < filter.numPairs; ++j)
            sum += (x[j] + x[filter.span - j]) * filter.pairTaps[j * widestLanes];

        output[i] = sum + odds[i] * filter.centreTap[0];
    }

    KeepLatest (evens, count, filter.span);
    KeepLatest (odds, count, centreDelay);
}

#if KESTRO_OVERSAMPLER_X86
//==============================================================================
// Several outputs at a time: lane k of a vector computes the output k places later than lane
// 0, with the scalar code's operations in the scalar code's order (no fused multiply-add: the
// build turns contraction off, and no kernel enables the FMA instructions).
//
// The helpers below pass vectors wider than the baseline's registers by value; they are always
// inlined into a kernel compiled for their width, so no call ever uses the ABI GCC warns about.
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"

// clang-format off
template <size_t lanes> struct LaneVector;
template <> struct LaneVector<4> { typedef float Type __attribute__ ((vector_size (16))); };
template <> struct LaneVector<8> { typedef float Type __attribute__ ((vector_size (32))); };
template <> struct LaneVector<16> { typedef float Type __attribute__ ((vector_size (64))); };
// clang-format on

template <size_t lanes>
using Vector = typename LaneVector<lanes>::Type;

template <size_t lanes>
[[gnu::always_inline]] inline Vector<lanes> Load (const float* source) noexcept
{
    Vector<lanes> v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

template <size_t lanes>
[[gnu::always_inline]] inline void Store (float* destination, const Vector<lanes>& v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

// destination[2k] = even[k], destination[2k + 1] = odd[k].
template <size_t lanes, size_t... k>
[[gnu::always_inline]] inline void StoreInterleaved (float* destination, const Vector<lanes>& even, const Vector<lanes>& odd,
                                                     std::index_sequence<k...>) noexcept
{
    Store<lanes> (destination, __builtin_shufflevector (even, odd, (k % 2 == 0 ? k / 2 : lanes + k / 2)...));
    Store<lanes> (destination + lanes,
                  __builtin_shufflevector (even, odd, (k % 2 == 0 ? lanes / 2 + k / 2 : lanes + lanes / 2 + k / 2)...));
}

// The inverse: even[k] = source[2k], odd[k] = source[2k + 1].
template <size_t lanes, size_t... k>
[[gnu::always_inline]] inline void SplitLanes (float* evens, float* odds, const float* source,
                                               std::index_sequence<k...>) noexcept
{
    const auto first = Load<lanes> (source);
    const auto second = Load<lanes> (source + lanes);
    Store<lanes> (evens, __builtin_shufflevector (first, second, (2 * k)...));
    Store<lanes> (odds, __builtin_shufflevector (first, second, (2 * k + 1)...));
}

template <size_t lanes>
[[gnu::always_inline]] inline void SplitIntoLanes (float* evens, float* odds, const float* input, size_t count) noexcept
{
    size_t i = 0;
    for (; i + lanes <= count; i += lanes)
        SplitLanes<lanes> (evens + i, odds + i, input + 2 * i, std::make_index_sequence<lanes>());
    SplitInto (evens + i, odds + i, input + 2 * i, count - i);
}

// The pairs' part of vectors consecutive vectors of outputs, whose oldest inputs start at x.
template <size_t lanes, size_t vectors>
[[gnu::always_inline]] inline void SumPairs (Vector<lanes> (&sum)[vectors], const FilterView& filter,
                                             const float* x) noexcept
{
    for (size_t v = 0; v < vectors; ++v)
        sum[v] = Vector<lanes> {}; // +0 in every lane

    for (size_t j = 0; j < filter.numPairs; ++j)
    {
        const auto tap = Load<lanes> (filter.pairTaps + j * widestLanes);
        const float* older = x + j;
        const float* newer = x + filter.span - j;
        for (size_t v = 0; v < vectors; ++v)
            sum[v] = sum[v] + (Load<lanes> (older + v * lanes) + Load<lanes> (newer + v * lanes)) * tap;
    }
}

template <size_t lanes, size_t vectors>
[[gnu::always_inline]] inline void UpsampleGroup (const FilterView& filter, const float* x, size_t centreOffset,
                                                  float* output) noexcept
{
    Vector<lanes> sum[vectors];
    SumPairs<lanes, vectors> (sum, filter, x);

    const auto centreTap = Load<lanes> (filter.centreTap);
    for (size_t v = 0; v < vectors; ++v)
        StoreInterleaved<lanes> (output + 2 * v * lanes, sum[v], Load<lanes> (x + centreOffset + v * lanes) * centreTap,
                                 std::make_index_sequence<lanes>());
}

template <size_t lanes, size_t vectors>
[[gnu::always_inline]] inline void DownsampleGroup (const FilterView& filter, const float* x, const float* odds,
                                                    float* output) noexcept
{
    Vector<lanes> sum[vectors];
    SumPairs<lanes, vectors> (sum, filter, x);

    const auto centreTap = Load<lanes> (filter.centreTap);
    for (size_t v = 0; v < vectors; ++v)
        Store<lanes> (output + v * lanes, sum[v] + Load<lanes> (odds + v * lanes) * centreTap);
}

// Runs group (a template on the vector count) over count outputs: whole groups, then one with
// as many vectors as the rest needs, written to a scratch area of which the real outputs are
// copied. Its spare lanes read the histories' padding and are thrown away.
template <size_t lanes, size_t outputsPerSample, typename Group>
[[gnu::always_inline]] inline void InGroups (size_t count, float* output, Group&& group) noexcept
{
    static_assert (groupVectors == 4, "the switch below covers one to four vectors");
    constexpr size_t groupSize = lanes * groupVectors;

    size_t i = 0;
    for (; i + groupSize <= count; i += groupSize)
        group (std::integral_constant<size_t, groupVectors>(), i, output + outputsPerSample * i);

    if (i == count)
        return;

    alignas (64) float last[outputsPerSample * groupSize];
    switch ((count - i + lanes - 1) / lanes)
    {
        case 1: group (std::integral_constant<size_t, 1>(), i, last); break;
        case 2: group (std::integral_constant<size_t, 2>(), i, last); break;
        case 3: group (std::integral_constant<size_t, 3>(), i, last); break;
        default: group (std::integral_constant<size_t, 4>(), i, last); break;
    }
    std::copy (last, last + outputsPerSample * (count - i), output + outputsPerSample * i);
}

template <size_t lanes>
[[gnu::always_inline]] inline void UpsampleLanes (const FilterView& filter, const float* input, float* history,
                                                  size_t centreOffset, float* output, size_t count) noexcept
{
    DoubleInto (history + filter.span, input, count);

    // clang-format off
    InGroups<lanes, 2> (count, output, [&] (auto vectors, size_t i, float* destination) __attribute__ ((always_inline))
    {
        UpsampleGroup<lanes, decltype (vectors)::value> (filter, history + i, centreOffset, destination);
    });
    // clang-format on

    KeepLatest (history, count, filter.span);
}

template <size_t lanes>
[[gnu::always_inline]] inline void DownsampleLanes (const FilterView& filter, const float* input, float* evens,
                                                    float* odds, size_t centreDelay, float* output, size_t count) noexcept
{
    SplitIntoLanes<lanes> (evens + filter.span, odds + centreDelay, input, count);

    // clang-format off
    InGroups<lanes, 1> (count, output, [&] (auto vectors, size_t i, float* destination) __attribute__ ((always_inline))
    {
        DownsampleGroup<lanes, decltype (vectors)::value> (filter, evens + i, odds + i, destination);
    });
    // clang-format on

    KeepLatest (evens, count, filter.span);
    KeepLatest (odds, count, centreDelay);
}

// The kernels proper, one per instruction set: each only instantiates the code above for its
// width, compiled with that width's instructions.
void UpsampleSse2 (const FilterView& filter, const float* input, float* history, size_t centreOffset, float* output,
                   size_t count) noexcept
{
    UpsampleLanes<4> (filter, input, history, centreOffset, output, count);
}

void DownsampleSse2 (const FilterView& filter, const float* input, float* evens, float* odds, size_t centreDelay,
                     float* output, size_t count) noexcept
{
    DownsampleLanes<4> (filter, input, evens, odds, centreDelay, output, count);
}

[[gnu::target ("avx2")]] void UpsampleAvx2 (const FilterView& filter, const float* input, float* history,
                                            size_t centreOffset, float* output, size_t count) noexcept
{
    UpsampleLanes<8> (filter, input, history, centreOffset, output, count);
}

[[gnu::target ("avx2")]] void DownsampleAvx2 (const FilterView& filter, const float* input, float* evens,
                                              float* odds, size_t centreDelay, float* output, size_t count) noexcept
{
    DownsampleLanes<8> (filter, input, evens, odds, centreDelay, output, count);
}

[[gnu::target ("avx512f")]] void UpsampleAvx512 (const FilterView& filter, const float* input, float* history,
                                                 size_t centreOffset, float* output, size_t count) noexcept
{
    UpsampleLanes<16> (filter, input, history, centreOffset, output, count);
}

[[gnu::target ("avx512f")]] void DownsampleAvx512 (const FilterView& filter, const float* input, float* evens,
                                                   float* odds, size_t centreDelay, float* output, size_t count) noexcept
{
    DownsampleLanes<16> (filter, input, evens, odds, centreDelay, output, count);
}

 #pragma GCC diagnostic pop
#endif

Kernels KernelsFor (Oversampler::InstructionSet instructionSet) noexcept
{
    switch (instructionSet)
    {
#if KESTRO_OVERSAMPLER_X86
        case Oversampler::InstructionSet::sse2: return { UpsampleSse2, DownsampleSse2 };
        case Oversampler::InstructionSet::avx2: return { UpsampleAvx2, DownsampleAvx2 };
        case Oversampler::InstructionSet::avx512: return { UpsampleAvx512, DownsampleAvx512 };
#else
        case Oversampler::InstructionSet::sse2:
        case Oversampler::InstructionSet::avx2:
        case Oversampler::InstructionSet::avx512:
#endif
        case Oversampler::InstructionSet::portable: break;
    }
    return { UpsamplePortable, DownsamplePortable };
}

FilterView ViewOf (const float* pairTaps, const float* centreTap, size_t numPairs, size_t span) noexcept
{
    return { pairTaps, centreTap, numPairs, span };
}
} // namespace

//==============================================================================
void Oversampler::AlignedFloats::Allocate (size_t count)
{
    storage.reset (new float[count + cacheLineFloats - 1]());
    const auto address = reinterpret_cast<std::uintptr_t> (storage.get());
    const auto misalignment = address % (cacheLineFloats * sizeof (float));
    data = storage.get() + (misalignment == 0 ? 0 : (cacheLineFloats * sizeof (float) - misalignment) / sizeof (float));
}

Oversampler::HalfBandTaps::HalfBandTaps (const float* taps, size_t designedLength)
{
    length = designedLength;
    jassert (length % 4 == 3); // what JUCE's stage code assumes of a half-band design

    const size_t centreIndex = length / 2;
    span = centreIndex;
    numPairs = (centreIndex + 1) / 2; // taps 0, 2, 4, ... below the centre

    pairs.Allocate (numPairs * widestLanes);
    for (size_t j = 0; j < numPairs; ++j)
        std::fill_n (pairs.get() + j * widestLanes, widestLanes, taps[2 * j]);

    centre.Allocate (widestLanes);
    std::fill_n (centre.get(), widestLanes, taps[centreIndex]);
}

// The taps are JUCE's design for this stage, shipped as constants so that no maths library
// takes part in them at run time.
Oversampler::Stage::Stage (size_t numChannels, size_t index)
    : up (OversamplerTaps::stages[index].up.taps, OversamplerTaps::stages[index].up.length),
      down (OversamplerTaps::stages[index].down.taps, OversamplerTaps::stages[index].down.length),
      // JUCE's up stage multiplies the input (span - 1) / 2 samples back by the centre tap, and its
      // down stage's circular buffer of length / 4 + 1 odd samples delays them by that many.
      upCentreOffset (up.span - (up.span - 1) / 2),
      downCentreDelay (down.length / 4 + 1),
      channels (numChannels)
{
}

//==============================================================================
Oversampler::Oversampler (size_t channelCount, size_t numStages, InstructionSet requested)
    : numChannels (channelCount),
      instructionSet (IsAvailable (requested) ? requested : WidestAvailable())
{
    static_assert (maximumStages == std::size (OversamplerTaps::stages));
    jassert (numChannels > 0 && numStages <= maximumStages);

    stages.reserve (numStages);
    for (size_t n = 0; n < numStages; ++n)
        stages.emplace_back (numChannels, n);

    // As JUCE adds it up: each stage's delay at its own rate, in single precision.
    size_t order = 1;
    for (const auto& stage : stages)
    {
        order *= 2;
        const float stageLatency = (float) ((stage.up.length - 1) + (stage.down.length - 1)) * 0.5f;
        latency += stageLatency / (float) order;
    }
}

Oversampler::~Oversampler() = default;

bool Oversampler::IsAvailable (InstructionSet requested) noexcept
{
    switch (requested)
    {
        case InstructionSet::portable: return true;
#if KESTRO_OVERSAMPLER_X86
        case InstructionSet::sse2: return true;
        case InstructionSet::avx2: __builtin_cpu_init(); return __builtin_cpu_supports ("avx2");
        case InstructionSet::avx512: __builtin_cpu_init(); return __builtin_cpu_supports ("avx512f");
#else
        case InstructionSet::sse2:
        case InstructionSet::avx2:
        case InstructionSet::avx512: return false;
#endif
    }
    return false;
}

Oversampler::InstructionSet Oversampler::WidestAvailable() noexcept
{
    for (auto candidate : { InstructionSet::avx512, InstructionSet::avx2, InstructionSet::sse2 })
        if (IsAvailable (candidate))
            return candidate;
    return InstructionSet::portable;
}

//==============================================================================
void Oversampler::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    maximumBlock = maximumNumberOfSamplesBeforeOversampling;
    outputPointers.assign (std::max ((size_t) 1, stages.size()) * numChannels, nullptr);

    size_t inputsPerBlock = maximumBlock;
    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        for (size_t c = 0; c < numChannels; ++c)
        {
            auto& channel = stage.channels[c];
            channel.output.Allocate (2 * inputsPerBlock);
            channel.upInputs.Allocate (stage.up.span + inputsPerBlock + historyPadding);
            channel.downEvens.Allocate (stage.down.span + inputsPerBlock + historyPadding);
            channel.downOdds.Allocate (stage.downCentreDelay + inputsPerBlock + historyPadding);
            outputPointers[s * numChannels + c] = channel.output.get();
        }
        inputsPerBlock *= 2;
    }

    if (stages.empty())
    {
        passThrough.Allocate (numChannels * maximumBlock);
        for (size_t c = 0; c < numChannels; ++c)
            outputPointers[c] = passThrough.get() + c * maximumBlock;
    }

    isReady = true;
    reset();
}

void Oversampler::reset() noexcept
{
    if (! isReady)
        return;

    size_t inputsPerBlock = maximumBlock;
    for (auto& stage : stages)
    {
        for (auto& channel : stage.channels)
        {
            std::fill_n (channel.output.get(), 2 * inputsPerBlock, 0.0f);
            std::fill_n (channel.upInputs.get(), stage.up.span + inputsPerBlock + historyPadding, 0.0f);
            std::fill_n (channel.downEvens.get(), stage.down.span + inputsPerBlock + historyPadding, 0.0f);
            std::fill_n (channel.downOdds.get(), stage.downCentreDelay + inputsPerBlock + historyPadding, 0.0f);
        }
        inputsPerBlock *= 2;
    }

    if (stages.empty())
        std::fill_n (passThrough.get(), numChannels * maximumBlock, 0.0f);
}

juce::dsp::AudioBlock<float> Oversampler::StageBlock (size_t stage, size_t numSamples) noexcept
{
    return { outputPointers.data() + stage * numChannels, numChannels, numSamples };
}

void Oversampler::Upsample (Stage& stage, size_t channel, const float* input, size_t count) noexcept
{
    auto& state = stage.channels[channel];
    const auto filter = ViewOf (stage.up.pairs.get(), stage.up.centre.get(), stage.up.numPairs, stage.up.span);
    KernelsFor (instructionSet).up (filter, input, state.upInputs.get(), stage.upCentreOffset, state.output.get(), count);
}

void Oversampler::Downsample (Stage& stage, size_t channel, float* output, size_t count) noexcept
{
    auto& state = stage.channels[channel];
    const auto filter = ViewOf (stage.down.pairs.get(), stage.down.centre.get(), stage.down.numPairs, stage.down.span);
    KernelsFor (instructionSet).down (filter, state.output.get(), state.downEvens.get(), state.downOdds.get(), stage.downCentreDelay, output, count);
}

// The channels each stage runs are JUCE's: the first stage those of the block handed in, the
// further stages all of them.
juce::dsp::AudioBlock<float> Oversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    if (! isReady)
        return {};

    jassert (inputBlock.getNumChannels() <= numChannels && inputBlock.getNumSamples() <= maximumBlock);
    const size_t inputChannels = std::min (inputBlock.getNumChannels(), numChannels);
    size_t count = std::min (inputBlock.getNumSamples(), maximumBlock);

    if (stages.empty())
    {
        for (size_t c = 0; c < inputChannels; ++c)
            std::copy_n (inputBlock.getChannelPointer (c), count, outputPointers[c]);
        return StageBlock (0, count);
    }

    for (size_t c = 0; c < inputChannels; ++c)
        Upsample (stages[0], c, inputBlock.getChannelPointer (c), count);

    for (size_t s = 1; s < stages.size(); ++s)
    {
        for (size_t c = 0; c < numChannels; ++c)
            Upsample (stages[s], c, stages[s - 1].channels[c].output.get(), count * 2);
        count *= 2;
    }

    return StageBlock (stages.size() - 1, count * 2);
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    if (! isReady)
        return;

    jassert (outputBlock.getNumChannels() <= numChannels && outputBlock.getNumSamples() <= maximumBlock);
    const size_t outputChannels = std::min (outputBlock.getNumChannels(), numChannels);
    const size_t count = std::min (outputBlock.getNumSamples(), maximumBlock);

    if (stages.empty())
    {
        for (size_t c = 0; c < outputChannels; ++c)
            std::copy_n (outputPointers[c], count, outputBlock.getChannelPointer (c));
        return;
    }

    for (size_t s = stages.size() - 1; s > 0; --s)
    {
        const size_t stageCount = count << s; // this stage's output samples
        for (size_t c = 0; c < numChannels; ++c)
            Downsample (stages[s], c, stages[s - 1].channels[c].output.get(), stageCount);
    }

    for (size_t c = 0; c < outputChannels; ++c)
        Downsample (stages[0], c, outputBlock.getChannelPointer (c), count);
}
