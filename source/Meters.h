#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

#include "RelaxedAtomic.h"

// The meters are owned by the processor: the audio thread feeds and configures them, the
// editor ticks them from its timer and draws them from its own paint with PaintGfx.
// Fields the audio thread writes are relaxed atomics; plain fields belong to the message
// thread alone. Pairs are indexed 0 = left, 1 = right.

// Output level meter: RMS, falling peak and peak hold per channel, shown on a dB scale.
class VuMeter : public juce::Component
{
public:
    VuMeter() = default;
    ~VuMeter() override;

    RelaxedAtomic<float> decayPerTick { 0.02f };
    RelaxedAtomic<float> exponent { 0.33333334f };
    RelaxedAtomic<float> scale { 1.0f };
    RelaxedAtomic<int> holdTicks { 200 };
    RelaxedAtomic<float> smoothing { 0.00001f };
    RelaxedAtomic<float> smoothingKeep { 0.99999f };
    RelaxedAtomic<float> meanSquare[2] {};
    RelaxedAtomic<float> peak[2] {};
    float rms[2] {};
    RelaxedAtomic<float> decayingPeak[2] {};
    RelaxedAtomic<float> hold[2] {};
    float holdDb = 0.0f;
    RelaxedAtomic<int> holdCountdown[2] {};
    RelaxedAtomic<bool> ready { false };

    // Audio thread, once per output sample and channel.
    void Feed (int channel, float sample) noexcept
    {
        peak[channel] = std::max (peak[channel].load(), std::abs (sample));
        const float keptMeanSquare = meanSquare[channel].load() * smoothingKeep.load();
        meanSquare[channel] = keptMeanSquare + sample * sample * smoothing.load();
    }

    // Audio thread, at every coefficient recalculation: sets the ballistics and restarts
    // the accumulators, peaks and holds.
    void Configure (float processingRate) noexcept
    {
        holdTicks = 80;
        smoothing = 0.5f / processingRate;   // 2 s time constant
        smoothingKeep = 1.0f - smoothing.load();
        decayPerTick = 0.01f;
        exponent = 0.3f;
        scale = 0.74558991f;                 // +8.5 dBFS fills the bar
        ready = true;

        for (int channel = 0; channel < 2; ++channel)
        {
            meanSquare[channel] = 0.0f;
            peak[channel] = 0.0f;
            decayingPeak[channel] = 0.0f;
            hold[channel] = 0.0f;
            holdCountdown[channel] = 1;
        }
    }

    // Message thread, every editor timer tick.
    void TimerCallback();

    // Draws into the editor's graphics at this meter's bounds within the editor.
    void PaintGfx (juce::Graphics& g);
    void DrawLabelDb (juce::Graphics& g, float dB, int x, int baselineY, float height, float width) const;
};

// Gain-reduction meter: shows r = 1 - g, g being the gain applied to a channel.
class VuMeterReduction : public juce::Component
{
public:
    VuMeterReduction() = default;
    ~VuMeterReduction() override;

    RelaxedAtomic<float> decayPerTick { 0.02f };
    float exponent = 1.0f;
    RelaxedAtomic<int> holdTicks { 50 };
    RelaxedAtomic<float> smoothing { 0.00001f };
    RelaxedAtomic<float> smoothingKeep { 0.99999f };
    RelaxedAtomic<float> meanSquare[2] {};
    RelaxedAtomic<float> peak[2] {};
    float rms[2] {};
    float decayingPeak[2] {};
    RelaxedAtomic<float> hold[2] {};
    float holdDb = 0.0f;
    int holdCountdown[2] {};

    // Audio thread, once per sample and channel, with the gain applied to that channel.
    void FeedGain (int channel, float gain) noexcept
    {
        const float reduction = 1.0f - gain;
        peak[channel] = std::max (peak[channel].load(), std::abs (reduction));
        const float keptMeanSquare = meanSquare[channel].load() * smoothingKeep.load();
        meanSquare[channel] = keptMeanSquare + reduction * reduction * smoothing.load();
    }

    // Audio thread, while the host bypasses the plug-in: no reduction, so the mean decays.
    void FeedBypass (int channel) noexcept
    {
        peak[channel] = std::max (peak[channel].load(), 0.0f);
        meanSquare[channel] = meanSquare[channel].load() * smoothingKeep.load();
    }

    // Audio thread, at every coefficient recalculation; the mean square and the falling
    // peaks carry over.
    void Configure (float processingRate) noexcept
    {
        holdTicks = 60;
        decayPerTick = 0.03f;
        smoothing = 1.5f / processingRate;   // 2/3 s time constant
        smoothingKeep = 1.0f - smoothing.load();

        for (int channel = 0; channel < 2; ++channel)
        {
            peak[channel] = 0.0f;
            hold[channel] = 0.0f;
        }
    }

    // Message thread, every editor timer tick.
    void TimerCallback();

    // Draws into the editor's graphics at this meter's bounds within the editor.
    void PaintGfx (juce::Graphics& g);
};
