// A minimal processor on the base that records what the driver hands it.
#pragma once

#include "ProcessorBase.h"

#include <functional>
#include <vector>

// A minimal processor on the base: passes every pair through (or through a hook) and records
// what the base hands it, so tests can check the driver without the compressor's maths.
class RecordingProcessor : public juce::AudioProcessorQuorvel
{
public:
    explicit RecordingProcessor (int factor = 4, int parameterCount = 2)
        : requestedFactor (factor)
    {
        for (int i = 0; i < parameterCount; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p" + juce::String (i), 0 },
                                                         "Parameter " + juce::String (i),
                                                         juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        RequestPreCalculate();
        enableAllBuses();
    }

    const juce::String getName() const override { return "Recording"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    void prepareToPlay (double, int) override
    {
        oversamplingFactor = requestedFactor;
        RequestPreCalculate();
        PrepareOversampling();
    }

    void PreCalculate() override
    {
        preCalculateAt.push_back (samplesProcessed);
        lastProcessingRate = GetProcessingSampleRate();
    }

    StereoSample ProcessPerSample (StereoSample in) override
    {
        if (recordInputs)
            inputs.push_back (in);
        ++samplesProcessed;
        return hook ? hook (in) : in;
    }

    void ProcessPerBuffer (juce::AudioBuffer<float>&, int processingSampleCount) override
    {
        perBufferCounts.push_back (processingSampleCount);
    }

    int requestedFactor;
    bool recordInputs = false;
    long long samplesProcessed = 0;
    double lastProcessingRate = 0.0;
    std::vector<long long> preCalculateAt;
    std::vector<StereoSample> inputs;
    std::vector<int> perBufferCounts;
    std::function<StereoSample (StereoSample)> hook;
};
