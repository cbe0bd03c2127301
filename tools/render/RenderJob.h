// The render itself: the plug-in's processor run over a whole input as a host plays it, with
// the levels and gain reduction the summary and the plot show.
#pragma once

#include "PluginProcessor.h"

#include "Loudness.h"

#include <functional>
#include <vector>

namespace KestroRender
{

// Peak and mean square of every sample of every channel that passed.
struct LevelSummary
{
    float peak = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 sampleCount = 0;

    void Add (const juce::AudioBuffer<float>& buffer, int startSample, int count);
    double PeakDb() const; // dBFS, -inf for silence
    double RmsDb() const;
};

// Levels and gain reduction over time, one point per window of the input's timeline.
// Levels are linear (peak and mean square over the window and both channels); reductions
// are the largest |1 - g| of the blocks that overlap the window.
struct RenderTrace
{
    double sampleRate = 0.0;
    int windowLength = 1;
    std::vector<float> inputPeak, inputMeanSquare;
    std::vector<float> outputPeak, outputMeanSquare;
    std::vector<float> compressorReduction, limiterReduction;
};

struct RenderResult
{
    int latency = 0;           // whole samples, as the processor reports it to a host
    double exactLatency = 0.0; // the oversampling filters' delay, which may hold half a sample
    juce::int64 outputLength = 0;
    bool latencyCompensated = true;
    juce::int64 prerollLength = 0; // samples of silence run before the input
    bool prerollSettled = true;    // the gains had stopped changing when the pre-roll ended
    LevelSummary input, output;
    LoudnessFigures inputLoudness, outputLoudness; // of the input and of the output as computed
    float compressorReduction = 0.0f;              // largest |1 - g| over the run
    float limiterReduction = 0.0f;
    RenderTrace trace;
};

// A largest |1 - g| as a gain in dB: 20 log10 (1 - r); -inf when r reaches 1.
double ReductionDb (float reduction);

// Runs the plug-in's processor over a whole input the way a host plays a file: the channel
// layout of the input, the host's rate and block size, then the input followed by L zeros
// so the processor's latency L flushes out. With latency compensation the first L output
// samples are dropped and the output is as long as the input; without it the output keeps
// them and is L samples longer.
//
// With a pre-roll the processor first runs on silence, as it does in a host before playback
// starts, so that the input meets the gain the plug-in rests at rather than the fresh
// instance's, which starts at 0 and rises over the release time. The silence goes in whole
// steps of PrerollStepSeconds and ends after the first step that leaves both gains exactly as
// it found them, or after PrerollLimitSeconds. On silence every other state of the processor
// (filters, oversampler, detector) stays at zero, and the gains only rise towards their
// resting value, so a step that changes neither has reached the resting state: more silence
// would change nothing, and the output equals that of a host that played any longer silence
// first. The length depends on the settings and the rate, never on the block size (the
// processor's state does not depend on how a signal is cut into blocks). The meters' peaks
// are cleared after the pre-roll: the result describes the input alone.
class RenderJob
{
public:
    struct Setup
    {
        double sampleRate = 48000.0;
        int numChannels = 2;
        int blockSize = 512;
        bool compensateLatency = true;
        bool prerollSilence = false; // off: the input meets a fresh instance
    };

    static constexpr double PrerollStepSeconds = 0.1;
    // More than twice the slowest case the tool accepts: from silence, the longest release at
    // 8 kHz settles in 12.4 s.
    static constexpr double PrerollLimitSeconds = 30.0;

    // Sets the layout (mono or stereo), the rate and block size, and prepares the processor.
    // Throws RenderError when the processor refuses the layout.
    RenderJob (KestroCompressorAudioProcessor& processor, const Setup& setup);

    int GetLatency() const noexcept { return latency; }
    juce::int64 GetOutputLength (juce::int64 inputLength) const noexcept;

    // Fills the first count samples of every channel of the block with the next input.
    using InputReader = std::function<void (juce::AudioBuffer<float>& block, int count)>;
    // Takes count output samples of every channel from startSample of the block.
    using OutputWriter = std::function<void (const juce::AudioBuffer<float>& block, int startSample, int count)>;
    // Told how many input samples each block consumed.
    using ProgressCounter = std::function<void (int count)>;

    RenderResult Run (juce::int64 inputLength, const InputReader& read, const OutputWriter& write,
                      const ProgressCounter& progress = {});

private:
    struct TraceBuilder;

    void ProcessBlock (juce::AudioBuffer<float>& block);
    float TakeReduction (ReductionMeterBallistics& meter) noexcept;
    void ProcessSilence (int length);
    void Preroll (RenderResult& result);

    KestroCompressorAudioProcessor& processor;
    Setup setup;
    int latency = 0;
};

// Renders a buffer held in memory; the same run as for a file.
juce::AudioBuffer<float> RenderBuffer (KestroCompressorAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                       const RenderJob::Setup& setup, RenderResult* result = nullptr);

} // namespace KestroRender
