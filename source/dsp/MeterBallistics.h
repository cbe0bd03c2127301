// The meters' data: levels and gain reductions fed by the audio thread, ticked into falling peaks and holds.
#pragma once

#include <algorithm>
#include <cmath>

#include "RelaxedAtomic.h"

// The processor owns one level meter and two gain-reduction meters: the audio thread feeds and
// configures them, the editor ticks them from its timer and draws what they hold.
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

// What the two kinds of meter share: the published values, the publication and the tick. The
// values are those the meter shows: a level meter's are sample magnitudes raised to its
// exponent (its display law), a reduction meter's are r = 1 - g, g being the gain applied to
// a channel.
class MeterBallistics
{
public:
    enum class Kind
    {
        level,
        reduction
    };

    Kind GetKind() const noexcept { return kind; }

    RelaxedAtomic<float> decayPerTick { 0.02f };
    RelaxedAtomic<float> exponent;
    RelaxedAtomic<float> scale { 1.0f }; // the level meter's bar: the value that fills it is 1 / scale
    RelaxedAtomic<int> holdTicks;
    RelaxedAtomic<float> smoothing { 0.00001f };
    RelaxedAtomic<float> smoothingKeep { 0.99999f };
    RelaxedAtomic<float> meanSquare[2] {};
    RelaxedAtomic<float> peak[2] {};
    float rms[2] {};
    RelaxedAtomic<float> decayingPeak[2] {};
    RelaxedAtomic<float> hold[2] {};
    float holdDb = 0.0f;
    RelaxedAtomic<int> holdCountdown[2] {};
    // Whether the meter may be drawn: the level meter once configured (its laws come with the
    // rate), the reduction meters from the start.
    RelaxedAtomic<bool> ready;

    // Audio thread, after each run of feeds.
    void Publish() noexcept
    {
        fed.PublishTo (meanSquare, peak);
    }

    // Audio thread: the largest peak of either channel published since the last call.
    float TakePublishedPeak() noexcept { return fed.TakePublishedPeak(); }

    // Message thread, every editor timer tick: takes the peaks published since the last tick
    // into the falling peaks and holds, and the mean squares into the RMS values and holdDb.
    void Tick() noexcept;

protected:
    explicit MeterBallistics (Kind kindOfMeter) noexcept;

    // Audio thread: the smoothing of the mean squares, per processed sample.
    void SetSmoothing (float perSample) noexcept;

    MeterFeedState fed;

private:
    // The hold in dB, undoing the exponent; -1000 for none.
    static float HoldInDecibels (float holdAmplitude, float meterExponent) noexcept;

    const Kind kind;
};

// Output level meter: RMS, falling peak and peak hold per channel, shown on a dB scale.
class LevelMeterBallistics : public MeterBallistics
{
public:
    LevelMeterBallistics() noexcept : MeterBallistics (Kind::level) {}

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

    // Audio thread, at every coefficient recalculation: sets the ballistics and restarts
    // the accumulators, peaks and holds.
    void Configure (float processingRate) noexcept;
};

// Gain-reduction meter: shows r = 1 - g, g being the gain applied to a channel.
class ReductionMeterBallistics : public MeterBallistics
{
public:
    ReductionMeterBallistics() noexcept : MeterBallistics (Kind::reduction) {}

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

    // Audio thread, at every coefficient recalculation; the mean square and the falling
    // peaks carry over.
    void Configure (float processingRate) noexcept;
};
