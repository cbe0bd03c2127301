// The 4x oversampler: JUCE's half-band filters, bit for bit, several samples per vector lane.
#pragma once

// The processor base's oversampler: cascaded 2x half-band equiripple FIR stages that give,
// sample for sample, the bits of juce::dsp::Oversampling<float> (filterHalfBandFIREquiripple,
// maximum quality, fractional latency), computed for several consecutive output samples at once.

#include <juce_dsp/juce_dsp.h>

#include <cstddef>
#include <memory>
#include <vector>

class Oversampler
{
public:
    // How many output samples the filters compute at once. Each vector lane takes exactly the
    // single-precision steps of the one-sample-at-a-time code, in the same order, so every
    // choice gives the same bits; the widest one the processor runs is the fastest.
    enum class InstructionSet
    {
        portable, // one sample at a time, any processor
        sse2,     // 4 lanes, every x86-64 processor
        avx2,     // 8 lanes
        avx512    // 16 lanes (AVX-512F)
    };

    static constexpr size_t defaultStages = 2; // four times the host rate
    static constexpr size_t maximumStages = 4; // as many as OversamplerTaps.h has filters for

    // numStages 0 (a plain copy, as JUCE's) to maximumStages, each doubling the rate.
    explicit Oversampler (size_t numChannels, size_t numStages = defaultStages,
                          InstructionSet instructionSet = WidestAvailable());
    ~Oversampler();

    static bool IsAvailable (InstructionSet instructionSet) noexcept;
    static InstructionSet WidestAvailable() noexcept;
    InstructionSet GetInstructionSet() const noexcept { return instructionSet; }

    // The calls of juce::dsp::Oversampling<float>, with its meaning: initProcessing allocates
    // for blocks of up to that many host samples and resets; processSamplesUp returns the
    // oversampled block (owned here, valid until the next call), which processSamplesDown
    // filters back into the given block. Nothing allocates after initProcessing.
    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);
    void reset() noexcept;
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    float getLatencyInSamples() const noexcept { return latency; }
    size_t getOversamplingFactor() const noexcept { return (size_t) 1 << stages.size(); }

private:
    // Floats whose first element starts a cache line, so that the widest loads of aligned
    // runs do not straddle two lines.
    class AlignedFloats
    {
    public:
        void Allocate (size_t count);
        float* get() const noexcept { return data; }

    private:
        std::unique_ptr<float[]> storage;
        float* data = nullptr;
    };

    // The taps of one half-band filter that the stages multiply by: every other tap from the
    // first up to the centre (each applied to a pair of samples) and the centre tap. Each is
    // stored repeated across the widest vector, so every width loads it as a whole vector.
    struct HalfBandTaps
    {
        // All length taps of the designed filter (OversamplerTaps.h).
        HalfBandTaps (const float* designed, size_t designedLength);

        AlignedFloats pairs; // numPairs repeated taps, one after the other
        AlignedFloats centre;
        size_t length = 0; // the designed filter's number of taps, 4m + 3
        size_t numPairs = 0;
        size_t span = 0; // input samples between the two of the first pair: (length - 1) / 2
    };

    // One channel of a stage. The histories hold the last span (or centre delay) inputs the
    // filter has seen, followed by the current block's, so that each output reads its inputs
    // from one linear run; after each block the last ones move to the front.
    struct StageChannel
    {
        AlignedFloats output;    // the stage's rate: the upsampled block, then the one to filter down
        AlignedFloats upInputs;  // twice the input samples, as the up filter takes them
        AlignedFloats downEvens; // the even samples of what is filtered down
        AlignedFloats downOdds;  // its odd samples, which only the centre tap reads
    };

    struct Stage
    {
        Stage (size_t numChannels, size_t index); // index 0 is the stage at twice the host rate

        HalfBandTaps up, down;
        size_t upCentreOffset;  // where the odd output's input sits in the up history, from the output's oldest
        size_t downCentreDelay; // how many odd samples back the down filter's centre tap reads
        std::vector<StageChannel> channels;
    };

    void Upsample (Stage& stage, size_t channel, const float* input, size_t count) noexcept;
    void Downsample (Stage& stage, size_t channel, float* output, size_t count) noexcept;
    juce::dsp::AudioBlock<float> StageBlock (size_t stage, size_t numSamples) noexcept;

    const size_t numChannels;
    const InstructionSet instructionSet;
    std::vector<Stage> stages;
    float latency = 0.0f;

    size_t maximumBlock = 0;
    bool isReady = false;
    std::vector<float*> outputPointers; // per stage, per channel: the blocks handed out
    AlignedFloats passThrough;          // with no stage: the copy of the input, per channel

    JUCE_DECLARE_NON_COPYABLE (Oversampler)
};
