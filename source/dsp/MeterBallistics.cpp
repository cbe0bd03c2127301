// The meters' configuration on the audio thread and their ticks on the message thread.
#include "MeterBallistics.h"

namespace
{
// Takes one tick's value into a channel's falling peak and hold. A hold that is not topped
// stays for holdTicks ticks, then drops to releasedHold.
void TickPeakAndHold (float value, float decayPerTick, int holdTicks, float& decayingPeak,
                      float& hold, int& holdCountdown, float releasedHold) noexcept
{
    decayingPeak = std::max (std::max (decayingPeak - decayPerTick, 0.0f), value);

    if (value >= hold)
    {
        hold = value;
        holdCountdown = holdTicks;
    }
    else if (holdCountdown > 0)
    {
        --holdCountdown;
        if (holdCountdown == 0)
            hold = releasedHold;
    }
}
} // namespace

MeterBallistics::MeterBallistics (Kind kindOfMeter) noexcept
    : exponent (kindOfMeter == Kind::level ? 0.33333334f : 1.0f),
      holdTicks (kindOfMeter == Kind::level ? 200 : 50),
      ready (kindOfMeter == Kind::reduction),
      kind (kindOfMeter)
{
}

void MeterBallistics::SetSmoothing (float perSample) noexcept
{
    smoothing = perSample;
    smoothingKeep = 1.0f - smoothing.load();
    fed.smoothing = smoothing;
    fed.smoothingKeep = smoothingKeep;
}

// The tick runs on the message thread for the screen alone: the C library's maths here never
// reaches the audio.
void MeterBallistics::Tick() noexcept
{
    const bool showsLevel = kind == Kind::level;
    const float meterExponent = exponent;
    const float levels[2] = { powf (peak[0], meterExponent), powf (peak[1], meterExponent) };
    peak[0] = 0.0f;
    peak[1] = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        float channelDecayingPeak = decayingPeak[channel];
        float channelHold = hold[channel];
        int channelCountdown = holdCountdown[channel];
        const float value = levels[channel];
        // A released level hold drops to the current level, a released reduction hold to none.
        const float releasedHold = showsLevel ? std::max (value, 0.0f) : 0.0f;

        TickPeakAndHold (value, decayPerTick, holdTicks, channelDecayingPeak, channelHold,
                         channelCountdown, releasedHold);

        decayingPeak[channel] = channelDecayingPeak;
        hold[channel] = channelHold;
        holdCountdown[channel] = channelCountdown;
    }

    const float largestHold = std::max (hold[0].load(), hold[1].load());
    holdDb = HoldInDecibels (showsLevel ? largestHold : 1.0f - largestHold, meterExponent);

    for (int channel = 0; channel < 2; ++channel)
    {
        // The level meter doubles the mean square, so that a sine reads its peak.
        const float meanSquareShown = showsLevel ? 2.0f * meanSquare[channel] : meanSquare[channel].load();
        rms[channel] = powf (sqrtf (meanSquareShown), meterExponent);
    }
}

float MeterBallistics::HoldInDecibels (float holdAmplitude, float meterExponent) noexcept
{
    if (! (holdAmplitude > 0.0f))
        return -1000.0f;

    return (float) (20.0 * std::log10 (std::pow ((double) holdAmplitude, 1.0 / (double) meterExponent)));
}

//==============================================================================
void LevelMeterBallistics::Configure (float processingRate) noexcept
{
    fed.Reset();
    holdTicks = 80;
    SetSmoothing (0.5f / processingRate); // 2 s time constant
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

void ReductionMeterBallistics::Configure (float processingRate) noexcept
{
    fed.peak[0] = 0.0f;
    fed.peak[1] = 0.0f;
    holdTicks = 60;
    decayPerTick = 0.03f;
    SetSmoothing (1.5f / processingRate); // 2/3 s time constant

    for (int channel = 0; channel < 2; ++channel)
    {
        peak[channel] = 0.0f;
        hold[channel] = 0.0f;
    }
}
