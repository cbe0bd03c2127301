// The level and gain-reduction meters: fed from the audio thread, ticked and drawn by the editor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "RelaxedAtomic.h"

// The meters are owned by the processor: the audio thread feeds and configures them, the
// editor ticks them from its timer and draws them from its own paint with PaintGfx.
// Fields the audio thread writes are relaxed atomics; plain fields belong to the message
// thread alone. Pairs are indexed 0 = left, 1 = right.
//
// The feeds run for every sample and keep their running peaks and mean squares in the audio
// thread's own plain copies; Publish, after each run of samples, makes them visible to the
// editor (whose timer reads them some sixty times a second). The values are the ones a store
// at every sample would have left at that point.

// peak = max (peak, magnitude), written only when it grows: the same value as storing the
// maximum every time, without the idle store (which could also undo a tick's reset).
inline void RaisePeak (RelaxedAtomic<float>& peak, float magnitude) noexcept
{
    if (peak.load() < magnitude)
        peak = magnitude;
}

// The running values the feeds keep between two publications: audio thread only.
struct MeterFeedState
{
    float meanSquare[2] {};
    float peak[2] {};          // the largest magnitude since the last publication
    float publishedPeak[2] {}; // the largest magnitude published since TakePublishedPeak

    // The audio thread's own copies of the meter's smoothing and smoothingKeep, which only it
    // writes: the per-sample feeds read these plain values.
    float smoothing = 0.00001f;
    float smoothingKeep = 0.99999f;

    // peak = max (peak, magnitude), as RaisePeak: a magnitude that is not a number is ignored.
    void RaisePeak (int channel, float magnitude) noexcept
    {
        peak[channel] = std::max (peak[channel], magnitude);
    }

    // One value into a channel's peak and smoothed mean square.
    void Feed (int channel, float value) noexcept
    {
        RaisePeak (channel, std::abs (value));
        const float keptMeanSquare = meanSquare[channel] * smoothingKeep;
        meanSquare[channel] = keptMeanSquare + value * value * smoothing;
    }

    // Feed (channel, 0) without its idle work, for a peak that is never negative.
    void Decay (int channel) noexcept
    {
        meanSquare[channel] *= smoothingKeep;
    }

    // Stores the mean squares and raises the shared peaks (which the editor's tick resets) by
    // what was fed since the last publication.
    void PublishTo (RelaxedAtomic<float> (&sharedMeanSquare)[2], RelaxedAtomic<float> (&sharedPeak)[2]) noexcept
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            sharedMeanSquare[channel] = meanSquare[channel];
            ::RaisePeak (sharedPeak[channel], peak[channel]);
            publishedPeak[channel] = std::max (publishedPeak[channel], peak[channel]);
            peak[channel] = 0.0f;
        }
    }

    // The largest magnitude of either channel published since the last call, for a reader on
    // the audio thread (the editor's tick resets the shared peaks on its own schedule).
    float TakePublishedPeak() noexcept
    {
        const float largest = std::max (publishedPeak[0], publishedPeak[1]);
        publishedPeak[0] = publishedPeak[1] = 0.0f;
        return largest;
    }

    void Reset() noexcept { *this = {}; }
};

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

    // Audio thread, once per output sample and channel; seen by the editor after Publish.
    void Feed (int channel, float sample) noexcept
    {
        fed.Feed (channel, sample);
    }

    // Audio thread, once per output pair: Feed for both channels.
    void FeedPair (float left, float right) noexcept
    {
        fed.Feed (0, left);
        fed.Feed (1, right);
    }

    // Audio thread, after each run of feeds.
    void Publish() noexcept
    {
        fed.PublishTo (meanSquare, peak);
    }

    // Audio thread: the largest peak of either channel published since the last call.
    float TakePublishedPeak() noexcept { return fed.TakePublishedPeak(); }

    // Audio thread, at every coefficient recalculation: sets the ballistics and restarts
    // the accumulators, peaks and holds.
    void Configure (float processingRate) noexcept
    {
        fed.Reset();
        holdTicks = 80;
        smoothing = 0.5f / processingRate; // 2 s time constant
        smoothingKeep = 1.0f - smoothing.load();
        fed.smoothing = smoothing;
        fed.smoothingKeep = smoothingKeep;
        decayPerTick = 0.01f;
        exponent = 0.3f;
        scale = 0.74558991f; // +8.5 dBFS fills the bar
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

    // The held level as the readout shows it ("-3.21 dB"), empty while no readout is drawn.
    // Screen readers get it as the meter's value.
    juce::String ReadoutText() const;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    MeterFeedState fed;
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
        fed.Feed (channel, 1.0f - gain);
    }

    // Audio thread, once per sample: FeedGain for both channels.
    void FeedGains (float leftGain, float rightGain) noexcept
    {
        fed.Feed (0, 1.0f - leftGain);
        fed.Feed (1, 1.0f - rightGain);
    }

    // Audio thread, once per sample while both gains are exactly 1: the result of
    // FeedGains (1, 1) without its idle work, since a reduction of 0 leaves a peak (never
    // negative) unchanged and adds exactly 0 to the decayed mean square. Also the bypass feed.
    void FeedUnityGains() noexcept
    {
        fed.Decay (0);
        fed.Decay (1);
    }

    // Audio thread, while the host bypasses the plug-in: no reduction, so the mean decays.
    void FeedBypass (int channel) noexcept
    {
        fed.RaisePeak (channel, 0.0f);
        fed.Decay (channel);
    }

    // Audio thread, after each run of feeds.
    void Publish() noexcept
    {
        fed.PublishTo (meanSquare, peak);
    }

    // Audio thread: the largest peak of either channel published since the last call.
    float TakePublishedPeak() noexcept { return fed.TakePublishedPeak(); }

    // Audio thread, at every coefficient recalculation; the mean square and the falling
    // peaks carry over.
    void Configure (float processingRate) noexcept
    {
        fed.peak[0] = 0.0f;
        fed.peak[1] = 0.0f;
        holdTicks = 60;
        decayPerTick = 0.03f;
        smoothing = 1.5f / processingRate; // 2/3 s time constant
        smoothingKeep = 1.0f - smoothing.load();
        fed.smoothing = smoothing;
        fed.smoothingKeep = smoothingKeep;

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

    // The held reduction as the readout shows it ("-4.5 dB"), empty while no readout is drawn.
    // Screen readers get it as the meter's value.
    juce::String ReadoutText() const;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    MeterFeedState fed;
};
