// The render of a whole input through the plug-in's processor (see RenderJob.h).
#include "RenderJob.h"

#include "RenderErrors.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace KestroRender
{

namespace
{
// Window of the time trace: at 48 kHz, 0.01 s rounds to 480 samples per point.
constexpr double traceWindowSeconds = 0.01;

// Zero or negative input gives minus infinity instead of a NaN from the logarithm; 0.5 gives about
// -6.02 dB.
double ToDb (double linear)
{
    return linear > 0.0 ? 20.0 * std::log10 (linear) : -std::numeric_limits<double>::infinity();
}

// One channel maps to mono and any other count to stereo, the same set on the input and output
// bus; the constructor throws if the processor refuses it.
juce::AudioProcessor::BusesLayout LayoutFor (int numChannels)
{
    const auto channels = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    return layout;
}
} // namespace

//==============================================================================
void LevelSummary::Add (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    // Sums over every channel together, so sampleCount counts channel samples: 512 frames of
    // stereo add 1024, and the RMS is over both channels at once.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const float* samples = buffer.getReadPointer (channel, startSample);
        for (int i = 0; i < count; ++i)
        {
            peak = std::max (peak, std::abs (samples[i]));
            sumOfSquares += (double) samples[i] * (double) samples[i];
        }
    }
    sampleCount += (juce::int64) count * buffer.getNumChannels();
}

double LevelSummary::PeakDb() const
{
    return ToDb (peak);
}

double LevelSummary::RmsDb() const
{
    // Mean square over all channel samples, then its root; with no samples it gives minus infinity
    // instead of dividing by zero.
    return sampleCount > 0 ? ToDb (std::sqrt (sumOfSquares / (double) sampleCount)) : ToDb (0.0);
}

// A reduction r is 1 - g, so 20 log10 (1 - r): r = 0.5 gives about -6.02 dB, and r of 1 or more
// gives minus infinity.
double ReductionDb (float reduction)
{
    return ToDb (1.0 - (double) reduction);
}

//==============================================================================
// Collects the trace window by window while the blocks pass.
struct RenderJob::TraceBuilder
{
    // Window count is the length divided by windowLength, rounded up: 1000 samples at 480 per
    // window give (1000 + 479) / 480 = 3 windows. Every vector starts at zero, which the max and
    // sum accumulation below rely on.
    TraceBuilder (RenderTrace& traceToFill, double sampleRate, int numChannels, juce::int64 length)
        : trace (traceToFill), channels (numChannels)
    {
        trace.sampleRate = sampleRate;
        trace.windowLength = std::max (1, juce::roundToInt (sampleRate * traceWindowSeconds));
        const auto windows = (size_t) ((length + trace.windowLength - 1) / trace.windowLength);
        for (auto* points : { &trace.inputPeak, &trace.inputMeanSquare, &trace.outputPeak, &trace.outputMeanSquare,
                              &trace.compressorReduction, &trace.limiterReduction })
            points->assign (windows, 0.0f);
        inputSums.assign (windows, 0.0);
        outputSums.assign (windows, 0.0);
    }

    // position is the first sample's index on that stream's own timeline (fed for input, written
    // for output), so each sample lands in its own window; the loop stops at the first sample past
    // the last window.
    void AddLevels (bool isInput, const juce::AudioBuffer<float>& buffer, int startSample, int count,
                    juce::int64 position)
    {
        auto& peaks = isInput ? trace.inputPeak : trace.outputPeak;
        auto& sums = isInput ? inputSums : outputSums;
        for (int i = 0; i < count; ++i)
        {
            const auto window = WindowOf (position + i);
            if (window >= peaks.size())
                return;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                const float sample = buffer.getSample (channel, startSample + i);
                peaks[window] = std::max (peaks[window], std::abs (sample));
                sums[window] += (double) sample * (double) sample;
            }
        }
    }

    // A block has one reduction value, kept by max in every window it overlaps: position 400,
    // count 512 and 480-sample windows reach sample 911, so windows 0 and 1. count must be at
    // least 1.
    void AddReductions (juce::int64 position, int count, float compressor, float limiter)
    {
        const auto windows = trace.compressorReduction.size();
        const auto last = std::min (WindowOf (position + count - 1) + 1, windows);
        for (auto window = WindowOf (position); window < last; ++window)
        {
            trace.compressorReduction[window] = std::max (trace.compressorReduction[window], compressor);
            trace.limiterReduction[window] = std::max (trace.limiterReduction[window], limiter);
        }
    }

    // Call once, after the last block: it turns the sums into mean squares, each over the length
    // of its own stream.
    void Finish (juce::int64 inputLength, juce::int64 outputLength)
    {
        ToMeanSquares (inputSums, trace.inputMeanSquare, inputLength);
        ToMeanSquares (outputSums, trace.outputMeanSquare, outputLength);
    }

private:
    size_t WindowOf (juce::int64 position) const noexcept { return (size_t) (position / trace.windowLength); }

    // Divides by the samples a window actually holds times the channels, so a short last window is
    // not diluted: with 1000 samples and 480-sample windows, window 2 starts at 960 and covers 40.
    // Windows past the length keep 0.
    void ToMeanSquares (const std::vector<double>& sums, std::vector<float>& meanSquares, juce::int64 length) const
    {
        for (size_t window = 0; window < sums.size(); ++window)
        {
            const auto start = (juce::int64) window * trace.windowLength;
            const auto covered = juce::jlimit ((juce::int64) 0, (juce::int64) trace.windowLength, length - start);
            if (covered > 0)
                meanSquares[window] = (float) (sums[window] / (double) (covered * channels));
        }
    }

    // Points into the RenderResult being filled, which must outlive this builder.
    RenderTrace& trace;
    int channels;
    std::vector<double> inputSums, outputSums;
};

//==============================================================================
RenderJob::RenderJob (KestroCompressorAudioProcessor& processorToRun, const Setup& jobSetup)
    : processor (processorToRun), setup (jobSetup)
{
    // The layout must be accepted before the rate, block size and preparation; the latency is read
    // only after prepareToPlay and stays fixed for the job.
    if (! processor.setBusesLayout (LayoutFor (setup.numChannels)))
        throw RenderError (("the plug-in refuses a " + juce::String (setup.numChannels) + "-channel layout").toStdString());

    processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    processor.prepareToPlay (setup.sampleRate, setup.blockSize);
    latency = processor.getLatencySamples();
}

// Compensation drops the first latency samples. Without it, an input of 48000 samples with a
// latency of 64 gives 48064.
juce::int64 RenderJob::GetOutputLength (juce::int64 inputLength) const noexcept
{
    return setup.compensateLatency ? inputLength : inputLength + latency;
}

// Returns the larger of both channels' peaks since the last call and restarts them, so each call
// covers only the blocks processed in between.
float RenderJob::TakeReduction (ReductionMeterBallistics& meter) noexcept
{
    // No editor ticks the meters here: the tool reads and restarts their peaks itself.
    const float largest = std::max (meter.peak[0].load(), meter.peak[1].load());
    meter.peak[0] = 0.0f;
    meter.peak[1] = 0.0f;
    return largest;
}

void RenderJob::ProcessBlock (juce::AudioBuffer<float>& block)
{
    // Each block gets an empty MIDI buffer and runs under the processor's callback lock, as a host
    // calls it.
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.processBlock (block, midi);
}

// Processes in place, so the buffer is cleared before every block. The aliasing block gives the
// last chunk its own length: 4800 samples in 512-sample blocks are nine full blocks and one of
// 192.
void RenderJob::ProcessSilence (int length)
{
    juce::AudioBuffer<float> silence (setup.numChannels, setup.blockSize);
    for (int done = 0; done < length;)
    {
        const int count = std::min (setup.blockSize, length - done);
        silence.clear();
        juce::AudioBuffer<float> block (silence.getArrayOfWritePointers(), setup.numChannels, count);
        ProcessBlock (block);
        done += count;
    }
}

// At 48 kHz a step is 4800 samples and there are 30 / 0.1 = 300 steps at most. prerollLength grows
// from the result's 0. The meters are emptied afterwards so the pre-roll's reduction never reaches
// the result.
void RenderJob::Preroll (RenderResult& result)
{
    const int step = std::max (1, juce::roundToInt (setup.sampleRate * PrerollStepSeconds));
    const int steps = juce::roundToInt (PrerollLimitSeconds / PrerollStepSeconds);
    const auto gains = [this] { return std::pair { processor.gainLeft, processor.gainRight }; };

    result.prerollSettled = false;
    for (int i = 0; i < steps && ! result.prerollSettled; ++i)
    {
        const auto before = gains();
        ProcessSilence (step);
        result.prerollLength += step;
        const auto after = gains();
        result.prerollSettled = std::memcmp (&before, &after, sizeof (before)) == 0; // bit for bit
    }

    TakeReduction (processor.compressorReductionMeter);
    TakeReduction (processor.limiterReductionMeter);
}

RenderResult RenderJob::Run (juce::int64 inputLength, const InputReader& read, const OutputWriter& write,
                             const ProgressCounter& progress)
{
    RenderResult result;
    result.latency = latency;
    // The oversampler's delay can hold a fraction of a sample; without one, the whole-sample
    // latency is used.
    result.exactLatency = processor.oversampler != nullptr ? (double) processor.oversampler->getLatencyInSamples()
                                                           : (double) latency;
    result.latencyCompensated = setup.compensateLatency;
    result.outputLength = GetOutputLength (inputLength);
    // The pre-roll runs before the trace and loudness meters exist, so none of its samples are
    // measured.
    if (setup.prerollSilence)
        Preroll (result);

    // Sized to the longer stream, since without compensation the output is longer by the latency.
    TraceBuilder trace (result.trace, setup.sampleRate, setup.numChannels, std::max (inputLength, result.outputLength));

    LoudnessMeter inputLoudness (setup.numChannels, setup.sampleRate);
    LoudnessMeter outputLoudness (setup.numChannels, setup.sampleRate);

    juce::AudioBuffer<float> buffer (setup.numChannels, setup.blockSize);
    // Latency zeros follow the input so the delayed tail comes out. With latency 64, block 512 and
    // 1000 input samples, blocks of 512, 512 and 40 are fed; the second holds 488 input samples
    // and 24 zeros.
    const juce::int64 total = inputLength + latency;
    juce::int64 fed = 0;
    juce::int64 written = 0;
    juce::int64 toDrop = setup.compensateLatency ? latency : 0;

    while (fed < total)
    {
        const int count = (int) std::min ((juce::int64) setup.blockSize, total - fed);
        // Falls to 0 once the input is used up, and every later block is all zeros.
        const int inputCount = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, inputLength - fed);

        if (inputCount > 0)
        {
            read (buffer, inputCount);
            result.input.Add (buffer, 0, inputCount);
            inputLoudness.Add (buffer, 0, inputCount);
            trace.AddLevels (true, buffer, 0, inputCount, fed);
        }
        // The buffer is reused and overwritten by processing, so the part after the input is
        // cleared every time.
        for (int channel = 0; channel < setup.numChannels; ++channel)
            buffer.clear (channel, inputCount, count - inputCount);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), setup.numChannels, count);
        ProcessBlock (block);

        const float compressor = TakeReduction (processor.compressorReductionMeter);
        const float limiter = TakeReduction (processor.limiterReductionMeter);
        result.compressorReduction = std::max (result.compressorReduction, compressor);
        result.limiterReduction = std::max (result.limiterReduction, limiter);
        trace.AddReductions (fed, count, compressor, limiter);

        // With compensation, the first block of the example above drops 64 and writes 448 samples;
        // the 1000 written samples then match the input's length.
        const int dropped = (int) std::min ((juce::int64) count, toDrop);
        toDrop -= dropped;
        if (count > dropped)
        {
            write (block, dropped, count - dropped);
            result.output.Add (block, dropped, count - dropped);
            outputLoudness.Add (block, dropped, count - dropped);
            // Output levels go by written, so the output's timeline starts after the dropped
            // samples.
            trace.AddLevels (false, block, dropped, count - dropped, written);
            written += count - dropped;
        }

        fed += count;
        // Only input samples are reported, so the counts add up to inputLength; flushing blocks
        // report nothing.
        if (progress && inputCount > 0)
            progress (inputCount);
    }

    trace.Finish (inputLength, result.outputLength);
    result.inputLoudness = inputLoudness.Measure();
    result.outputLoudness = outputLoudness.Measure();
    return result;
}

//==============================================================================
juce::AudioBuffer<float> RenderBuffer (KestroCompressorAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                       const RenderJob::Setup& setup, RenderResult* result)
{
    // The channel count always follows the input buffer, whatever the setup says.
    auto jobSetup = setup;
    jobSetup.numChannels = input.getNumChannels();
    RenderJob job (processor, jobSetup);

    // Run writes exactly GetOutputLength samples, so writePosition ends at the end of this buffer.
    juce::AudioBuffer<float> output (input.getNumChannels(), (int) job.GetOutputLength (input.getNumSamples()));
    int readPosition = 0, writePosition = 0;

    // Both lambdas keep their own position, because Run passes only counts.
    auto read = [&] (juce::AudioBuffer<float>& block, int count) {
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, input, channel, readPosition, count);
        readPosition += count;
    };
    auto write = [&] (const juce::AudioBuffer<float>& block, int startSample, int count) {
        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            output.copyFrom (channel, writePosition, block, channel, startSample, count);
        writePosition += count;
    };

    auto run = job.Run (input.getNumSamples(), read, write);
    if (result != nullptr)
        *result = std::move (run);
    return output;
}

} // namespace KestroRender
