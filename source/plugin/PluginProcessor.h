// The compressor: its parameters, coefficients, per-sample gain computer, meters and bypass delay.
#pragma once

#include "AudioParameterFloatQuorvel.h"
#include "DetectorFilters.h"
#include "Maths.h"
#include "MeterBallistics.h"
#include "ProcessorBase.h"
#include "SettingGlide.h"

#include <memory>
#include <string>
#include <vector>

// Keeps the last input samples so that bypassed audio arrives with the same reported
// latency as processed audio. Fed during normal processing too, so switching bypass on
// plays the latest input rather than stale samples.
class BypassDelay
{
public:
    static constexpr int Capacity = 1024; // above any latency the oversampler reports

    void Remember (const juce::AudioBuffer<float>& buffer) noexcept;
    void Delay (juce::AudioBuffer<float>& buffer, int latency) noexcept;

private:
    static constexpr int mask = Capacity - 1;
    float history[2][Capacity] {};
    int writeIndex = 0;
};

// How the gain law raises a gain to the ratio's exponent: exponents of exactly 1 and 0 give
// the gain itself and 1 without powf.
enum class RatioLaw
{
    identity,
    unity,
    power
};

class KestroCompressorAudioProcessor : public juce::AudioProcessorQuorvel
{
public:
    KestroCompressorAudioProcessor();
    ~KestroCompressorAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return DefaultProgramName; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void PreCalculate() override;
    StereoSample ProcessPerSample (StereoSample in) override;
    void ProcessPerSampleLoop (float* left, float* right, size_t count, bool stereo) noexcept override;

    // Makes the meters' feeds since the last call visible to the editor; processBlock and
    // processBlockBypassed end with it.
    void PublishMeters() noexcept;

    static constexpr const char* PluginName = KESTRO_PRODUCT_NAME; // from the PRODUCT_NAME file

    juce::AudioParameterFloatQuorvel* modeParam = nullptr;
    juce::AudioParameterBool* limiterParam = nullptr;
    juce::AudioParameterBool* linkParam = nullptr;
    juce::AudioParameterFloatQuorvel* sensBassParam = nullptr;
    juce::AudioParameterFloatQuorvel* sensHighParam = nullptr;
    juce::AudioParameterFloatQuorvel* sensMidParam = nullptr;
    juce::AudioParameterFloatQuorvel* sensLowParam = nullptr;
    juce::AudioParameterFloatQuorvel* thresholdParam = nullptr;
    juce::AudioParameterFloatQuorvel* ratioParam = nullptr;
    juce::AudioParameterFloatQuorvel* attackParam = nullptr;
    juce::AudioParameterFloatQuorvel* releaseParam = nullptr;
    juce::AudioParameterFloatQuorvel* outputGainParam = nullptr;
    juce::AudioParameterBool* listenParam = nullptr;
    juce::AudioParameterBool* extremeParam = nullptr;

    // The meters' data, which the editor ticks and draws.
    LevelMeterBallistics outputLevelMeter;
    ReductionMeterBallistics compressorReductionMeter;
    ReductionMeterBallistics limiterReductionMeter;
    std::unique_ptr<QuorvelEqualizer<float>> highBandEqualizer;
    std::unique_ptr<QuorvelEqualizer<float>> midBandEqualizer;
    std::unique_ptr<QuorvelEqualizer<float>> lowBandEqualizer;
    std::unique_ptr<BassCutFilter> bassCut;
    std::unique_ptr<QuorvelButterworthLowpass<double>> rmsAttackLowpass;
    std::unique_ptr<QuorvelButterworthLowpass<double>> rmsReleaseLowpass;
    std::vector<std::string> modeChoices;

    // Positions of the mode knob: the two named gain computers, then the three reached from the
    // host; positions 5 to 9 pass the signal through.
    enum ModePosition : int
    {
        softMode = 0, // "Soft": feedback, the detector hears the output
        hardMode = 1, // "Hard": feed-forward
        meanSquareMode = 2,
        sineOfMagnitudesMode = 3,
        sineOfEnergiesMode = 4
    };
    int mode = hardMode;
    bool linkOn = true;
    bool listenOn = false;
    bool limiterOn = false;
    bool extremeOn = false;
    bool anyBandActive = false; // one test per sample while the three bands are bypassed
    float gainLeft = 0.0f, gainRight = 0.0f;
    float thresholdLinear = 0.0f;
    // The time laws, with T = 4 (6 with extreme on): release moves the gain at the rate
    // 0.5 * e^(T (1 - v)) / fs per sample, a time constant of 2 * e^(-T (1 - v)) s, and attack at
    // four times that rate (0.5 * e^(-T (1 - v)) s for a detector just above the threshold). Like
    // the times the knobs show, both are geometric in the knob's position, and at the top they
    // agree: 0.5 s and 2 s against the shown 500.1 ms and 2.0001 s. Their spans do not (e^4 = 55:1
    // and e^6 = 403:1 against about 500:1 and 1000:1, 10000:1 with extreme on), so below the top
    // a shown time names the position and the real constant is longer. Neither law is to be moved
    // to meet the other: saved sessions would no longer sound, or read, as they did.
    float attackRate = 0.0f, releaseRate = 0.0f;
    float ratioExponent = 0.0f;
    Maths::PowerLaw ratioPower { 0.0f }; // gain^ratioExponent
    RatioLaw ratioLaw = RatioLaw::power;
    bool detectsOutput = false; // mode 0 without listen: the detector hears the last output
    float outputGainFactor = 0.0f;
    float previousOutLeft = 0.0f, previousOutRight = 0.0f;
    float attackCoefficient = 0.0f, attackComplement = 0.0f;
    float releaseCoefficient = 0.0f, releaseComplement = 0.0f;

    BypassDelay bypassDelay;

    // Settings followed over a short time after a change once audio has run, and taken at once
    // before (PreCalculate sets their targets, every processed sample takes a step while one
    // moves): the bass-cut knob's position, so that the corner moves geometrically; the band
    // gains in dB; the output gain factor; and, from 0 (off) to 1 (on), the weights of three
    // crossfades: listen, the limiter and the soft detector's hearing of the output.
    SettingGlide bassPosition, lowBandGain, midBandGain, highBandGain, outputGain;
    SettingGlide listenMix, limiterMix, detectorHearsOutput;
    bool glidesMoving = false;
    bool audioSincePrepare = false; // samples were processed since prepareToPlay
    float processingRate = 0.0f;
    int changeSteps = 1; // samples a change takes

private:
    struct GainPair
    {
        float left;
        float right;
    };

    void SetExtremeRanges (bool extreme) noexcept;
    void PollParameters() noexcept;
    // Sets a followed setting's target: at once before audio has run, else over changeSteps.
    // Returns whether it moves, and so is applied by the steps rather than by the caller.
    bool Follow (SettingGlide& setting, float target) noexcept;
    void SetUpBassCutAndBands() noexcept;
    void AdvanceGlides() noexcept;
    GainPair HardOrSoftGains (float detectorLeft, float detectorRight) noexcept;
    GainPair MeanSquareGains (float detectorLeft, float detectorRight) noexcept;
    void FollowEnvelope (float target) noexcept;
    StereoSample ProcessPerSampleInline (StereoSample pair) noexcept; // ProcessPerSample, inlined into the loop

    juce::AudioParameterFloatQuorvel* polledParameters[10] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroCompressorAudioProcessor)
};
