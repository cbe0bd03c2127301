// The processor base the compressor derives from: per-sample driver, settings and presets.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <map>
#include <memory>
#include <vector>

#include "Oversampler.h"
#include "PlatformServices.h"
#include "RelaxedAtomic.h"

namespace juce
{

// Processor base: turns every host block into single stereo pairs at the (over)sampled rate,
// schedules coefficient recalculation, saves and restores settings and keeps a preset list.
class AudioProcessorQuorvel : public AudioProcessor,
                              public AudioProcessorParameter::Listener
{
public:
    struct StereoSample
    {
        float left;
        float right;
    };

    struct Preset
    {
        String name;
        String attributes;
    };

    // Bounds the processing-rate sample count handed to ProcessPerBuffer.
    static constexpr int ScratchLength = 524288;

    // The name of the one program a plug-in reports when it adds no presets of its own; hosts and
    // plug-in checkers expect every program to have a name.
    static constexpr const char* DefaultProgramName = "Default";

    // The plug-in's version number, saved with the settings and shown in the editor.
    static constexpr int VersionNumber = KESTRO_VERSION_NUMBER; // from the VERSION file

    AudioProcessorQuorvel();
    ~AudioProcessorQuorvel() override;

    virtual void PreCalculate() = 0;
    virtual StereoSample ProcessPerSample (StereoSample in) = 0;
    virtual void ProcessPerBuffer (AudioBuffer<float>& buffer, int processingSampleCount);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const String getProgramName (int index) override;
    void changeProgramName (int index, const String& newName) override;

    void RequestPreCalculate() noexcept { preCalculateRequested = true; }
    double GetProcessingSampleRate();
    void AddPreset (const char* name, const char* attributes);

    // The host name that saved settings record, from the host executable's path.
    static String HostNameFromPath (const String& executablePath);

    // The date that saved settings record: "YYYY-MM-DDTHH:MM:SSZ" in UTC, from seconds since
    // 1970, worked out without the C library's calendar functions, which differ by platform.
    static String UtcDateText (int64 secondsSinceEpoch);

    double lastValidSampleRate = 96000.0;
    int refreshCounter = 0;
    RelaxedAtomic<bool> preCalculateRequested { true };
    std::map<String, String> extraAttributes;
    std::vector<Preset> presets;
    int currentProgram = 0;
    int loadedProgram = -1;
    MemoryBlock presetStateBlock;
    // Zero-filled and owned for the instance's life; their pages stay untouched (and take no
    // memory) until a subclass writes to them.
    PlatformServices::ZeroedFloats scratchA, scratchB;
    float builtOversamplingFactor = 1.0f;
    size_t maxBlockSize = 32768;
    std::unique_ptr<Oversampler> oversampler;
    RelaxedAtomic<int> oversamplingFactor { 1 };
    bool listeningToParameters = false;

    // Channel count and block size the current oversampler was built for.
    int builtOversamplerChannels = 0;
    size_t oversamplerBlockSize = 0;

protected:
    // Builds the oversampler for the requested factor and the current layout, outside the
    // audio thread, so the latency is known to the host before audio starts.
    void PrepareOversampling();

    // Runs the per-sample hooks over a run of pairs at the processing rate (mono: the left
    // channel as both). A subclass may override it with RunPerSampleLoop and a per-sample function that
    // calls its own ProcessPerSample directly, sparing a virtual call at every sample.
    virtual void ProcessPerSampleLoop (float* left, float* right, size_t count, bool stereo) noexcept;

    template <typename PerSample>
    void RunPerSampleLoop (float* left, float* right, size_t count, bool stereo, PerSample&& processPerSample) noexcept
    {
        LimitRun (left, right, count, stereo);
        if (stereo)
            RunPerSampleLoopOf<true> (left, right, count, processPerSample);
        else
            RunPerSampleLoopOf<false> (left, left, count, processPerSample);
    }

private:
    static constexpr int refreshMask = 0x3FFFFF; // a PreCalculate every 2^22 - 1 samples at least

    // Sets the plug-in, version, date, host, rate and user attributes of the next save.
    void RecordDescriptiveAttributes();
    void RegisterAsParameterListener();
    bool OversamplerMatches (int factor, int channelCount) const noexcept;
    void BuildOversampler (int factor, int channelCount);
    void ProcessChunk (AudioBuffer<float>& buffer, int startSample, int numSamples);
    static void LimitRun (float* left, float* right, size_t count, bool stereo) noexcept;

    template <bool stereo, typename PerSample>
    void RunPerSampleLoopOf (float* left, float* right, size_t count, PerSample& processPerSample) noexcept
    {
        // The counter lives in a register for the loop; the field is up to date whenever a
        // subclass's code runs.
        int counter = refreshCounter;

        for (size_t i = 0; i < count; ++i)
        {
            const float l = left[i];
            const float r = stereo ? right[i] : l;

            counter = (counter + 1) & refreshMask;
            if (preCalculateRequested.load() || counter == 0)
            {
                counter = 1;
                refreshCounter = counter;
                preCalculateRequested = false;
                PreCalculate();
            }

            refreshCounter = counter;
            const StereoSample out = processPerSample (StereoSample { l, r });
            left[i] = out.left;
            if (stereo)
                right[i] = out.right;
        }
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorQuorvel)
};

} // namespace juce
