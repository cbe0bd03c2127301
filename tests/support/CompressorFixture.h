// A compressor created and prepared as a host does, for unit tests.
#pragma once

#include "ParameterLookup.h"
#include "PluginProcessor.h"

#include <memory>

// A compressor as a host creates and prepares it, with direct access to the per-sample
// path for tests that need the processing rate.
struct CompressorFixture
{
    explicit CompressorFixture (double hostRate = 44100.0, int channels = 2)
        : processor (static_cast<KestroCompressorAudioProcessor*> (createPluginFilter()))
    {
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor->setBusesLayout (mono);
        }
        processor->setRateAndBufferSizeDetails (hostRate, 512);
        processor->prepareToPlay (hostRate, 512);
    }

    juce::AudioProcessorParameter& Parameter (const juce::String& id) const
    {
        if (auto* parameter = FindParameterById (*processor, id))
            return *parameter;
        throw std::runtime_error ("no parameter " + id.toStdString());
    }

    // Sets a value the way restored settings do (no notification) and recalculates at once.
    void Set (const juce::String& id, float normalised)
    {
        Parameter (id).setValue (normalised);
        processor->PreCalculate();
    }

    void SetMode (int index) { Set ("cmp_mode", (float) index / 9.0f); }

    // One processed sample, its meter feeds published as at the end of a block.
    juce::AudioProcessorQuorvel::StereoSample Run (float left, float right)
    {
        const auto out = processor->ProcessPerSample ({ left, right });
        processor->PublishMeters();
        return out;
    }

    void Process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    std::unique_ptr<KestroCompressorAudioProcessor> processor;
};
