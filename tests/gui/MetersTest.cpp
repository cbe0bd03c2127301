// The meters: ballistics of level and gain-reduction meters, and what they draw.
#include <gtest/gtest.h>

#include "Meters.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr float processingRate = 176400.0f; // 44.1 kHz oversampled four times
constexpr int samplesPerTick = 2822;        // one 16 ms editor tick at that rate

// One sample per channel, published as a block of one would be.
void FeedStereo (VuMeter& meter, float sample)
{
    meter.Feed (0, sample);
    meter.Feed (1, sample);
    meter.Publish();
}

void FeedStereo (VuMeterReduction& meter, float gain)
{
    meter.FeedGain (0, gain);
    meter.FeedGain (1, gain);
    meter.Publish();
}

// A full-scale 1 kHz sine, ticking the meter as the editor would.
void FeedFullScaleSine (VuMeter& meter, double seconds)
{
    const auto sampleCount = (int) (seconds * processingRate);

    for (int n = 0; n < sampleCount; ++n)
    {
        FeedStereo (meter, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / processingRate));

        if ((n + 1) % samplesPerTick == 0)
            meter.TimerCallback();
    }
}

// Feeds one sample (level meter) or gain (reduction meter) per channel before each tick.
template <typename Meter>
void TickWith (Meter& meter, float value, int ticks)
{
    for (int tick = 0; tick < ticks; ++tick)
    {
        FeedStereo (meter, value);
        meter.TimerCallback();
    }
}

// Draws the meter at the top left of a canvas the size of the editor's level meter.
template <typename Meter>
juce::Image Render (Meter& meter, int width, int height)
{
    juce::Image image (juce::Image::ARGB, 50, 363, true);
    meter.setBounds (0, 0, width, height);
    {
        juce::Graphics g (image);
        meter.PaintGfx (g);
    }
    return image;
}

juce::Image Render (VuMeter& meter) { return Render (meter, 50, 363); }
juce::Image Render (VuMeterReduction& meter) { return Render (meter, 50, 229); }

bool IsBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

juce::uint32 Pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}
} // namespace

//==============================================================================
TEST (VuMeterBallistics, SilenceAfterFullScaleBurst)
{
    VuMeter meter;
    meter.Configure (processingRate);
    meter.Feed (0, 1.0f);
    meter.Feed (1, -1.0f);
    meter.Publish();
    meter.TimerCallback();

    ASSERT_EQ (meter.decayingPeak[0], 1.0f);
    ASSERT_EQ (meter.hold[1], 1.0f);
    ASSERT_EQ (meter.holdDb, 0.0f);

    int holdReleasedAt = -1, peakAtZeroAt = -1;

    for (int tick = 1; tick <= 200; ++tick)
    {
        TickWith (meter, 0.0f, 1);

        if (holdReleasedAt < 0 && meter.hold[0] == 0.0f && meter.hold[1] == 0.0f)
            holdReleasedAt = tick;

        if (peakAtZeroAt < 0 && meter.decayingPeak[0] == 0.0f && meter.decayingPeak[1] == 0.0f)
            peakAtZeroAt = tick;
    }

    EXPECT_EQ (holdReleasedAt, 80);
    // 0.01f is not exact: a hundred single-precision steps down from 1 leave a sliver above 0.
    EXPECT_EQ (peakAtZeroAt, 101);
    EXPECT_EQ (meter.holdDb, -1000.0f);
}

TEST (VuMeterBallistics, FullScaleSineSettlesRmsAtFallingPeak)
{
    VuMeter meter;
    meter.Configure (processingRate);
    FeedFullScaleSine (meter, 20.0); // ten time constants

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_NEAR (meter.decayingPeak[channel], 1.0f, 1.0e-4f);
        EXPECT_NEAR (meter.rms[channel], meter.decayingPeak[channel], 0.01f);
    }
}

TEST (VuMeterBallistics, HoldReleasedToCurrentLevelThenKeptWhileCountdownIsZero)
{
    VuMeter meter;
    meter.Configure (processingRate);
    TickWith (meter, 1.0f, 1);

    TickWith (meter, 0.5f, 79);
    EXPECT_EQ (meter.hold[0], 1.0f);
    TickWith (meter, 0.5f, 1);
    EXPECT_EQ (meter.hold[0], powf (0.5f, 0.3f));
    EXPECT_EQ (meter.holdCountdown[0], 0);
    EXPECT_NEAR (meter.holdDb, -6.0206f, 1.0e-4f);

    // With the countdown spent, a lower level never releases the hold.
    TickWith (meter, 0.25f, 300);
    EXPECT_EQ (meter.hold[0], powf (0.5f, 0.3f));
}

TEST (VuMeterReductionBallistics, HoldAndHoldDbFollowTheGain)
{
    struct Case
    {
        float gain;
        float expectedHold;
        float expectedHoldDb;
    };

    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f }, // no reduction
        { 0.5f, 0.5f, -6.0206f },
        { 0.0f, 1.0f, -1000.0f }, // complete reduction
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gain);
        VuMeterReduction meter;
        meter.Configure (processingRate);
        FeedStereo (meter, c.gain);
        EXPECT_EQ (meter.peak[0], c.expectedHold);
        TickWith (meter, c.gain, 3);

        EXPECT_EQ (meter.decayingPeak[1], c.expectedHold);
        EXPECT_EQ (meter.hold[0], c.expectedHold);
        EXPECT_EQ (meter.hold[1], c.expectedHold);
        EXPECT_NEAR (meter.holdDb, c.expectedHoldDb, 1.0e-4f);
    }
}

TEST (VuMeterReductionBallistics, HoldReleasedToZeroAfterSixtyTicks)
{
    VuMeterReduction meter;
    meter.Configure (processingRate);
    TickWith (meter, 0.5f, 1);

    TickWith (meter, 0.8f, 59);
    EXPECT_EQ (meter.hold[0], 0.5f);
    TickWith (meter, 0.8f, 1);
    EXPECT_EQ (meter.hold[0], 0.0f);
    TickWith (meter, 0.8f, 1);
    EXPECT_EQ (meter.hold[0], 1.0f - 0.8f);
}

TEST (VuMeterReductionBallistics, ConfigureAndBypassKeepTheMeanSquareAndFallingPeak)
{
    VuMeterReduction meter;
    meter.Configure (processingRate);
    TickWith (meter, 0.5f, 1);
    FeedStereo (meter, 0.5f);

    const float meanSquare = meter.meanSquare[0];
    ASSERT_GT (meanSquare, 0.0f);

    meter.Configure (processingRate);
    EXPECT_EQ (meter.meanSquare[0], meanSquare);
    EXPECT_EQ (meter.decayingPeak[0], 0.5f);
    EXPECT_EQ (meter.peak[0], 0.0f);
    EXPECT_EQ (meter.hold[0], 0.0f);

    meter.FeedBypass (0);
    meter.Publish();
    EXPECT_EQ (meter.meanSquare[0], meanSquare * meter.smoothingKeep);
    EXPECT_EQ (meter.peak[0], 0.0f);
}

//==============================================================================
// The compressor feeds pairs, and feeds exactly unity gains through a shortcut; both must leave
// the fields bit for bit as the per-channel feeds do, across ticks and reconfigurations.
template <typename Meter>
void ExpectSameFeedState (const Meter& expected, const Meter& actual)
{
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c == 0 ? "left" : "right");
        const float wantPeak = expected.peak[c], gotPeak = actual.peak[c];
        const float wantMean = expected.meanSquare[c], gotMean = actual.meanSquare[c];
        EXPECT_EQ (std::memcmp (&wantPeak, &gotPeak, sizeof (float)), 0) << wantPeak << " / " << gotPeak;
        EXPECT_EQ (std::memcmp (&wantMean, &gotMean, sizeof (float)), 0) << wantMean << " / " << gotMean;
    }
}

TEST (MeterFeeds, PairAndUnityFeedsMatchTheChannelFeedsBitForBit)
{
    struct Step
    {
        const char* name;
        float left, right;
    };
    const Step steps[] = {
        { "silence", 0.0f, 0.0f },
        { "full scale", 1.0f, -1.0f },
        { "unity gains", 1.0f, 1.0f },
        { "reduction", 0.25f, 0.75f },
        { "hot", 7.5f, -3.0f },
        { "unity again", 1.0f, 1.0f },
    };

    VuMeter levelByChannel, levelByPair;
    VuMeterReduction reductionByChannel, reductionByPair;
    for (auto* meter : { &reductionByChannel, &reductionByPair })
        meter->Configure (processingRate);
    levelByChannel.Configure (processingRate);
    levelByPair.Configure (processingRate);

    for (int round = 0; round < 3; ++round)
        for (const auto& step : steps)
        {
            SCOPED_TRACE (testing::Message() << step.name << ", round " << round);
            for (int n = 0; n < 500; ++n)
            {
                levelByChannel.Feed (0, step.left);
                levelByChannel.Feed (1, step.right);
                levelByPair.FeedPair (step.left, step.right);

                reductionByChannel.FeedGain (0, step.left);
                reductionByChannel.FeedGain (1, step.right);
                if (step.left == 1.0f && step.right == 1.0f)
                    reductionByPair.FeedUnityGains();
                else
                    reductionByPair.FeedGains (step.left, step.right);
            }
            for (auto* meter : { &reductionByChannel, &reductionByPair })
                meter->Publish();
            levelByChannel.Publish();
            levelByPair.Publish();
            ExpectSameFeedState (levelByChannel, levelByPair);
            ExpectSameFeedState (reductionByChannel, reductionByPair);

            for (auto* meter : { &reductionByChannel, &reductionByPair })
                round == 1 ? meter->Configure (processingRate) : meter->TimerCallback();
            levelByChannel.TimerCallback();
            levelByPair.TimerCallback();
        }
}

// The feeds keep their running values to themselves until Publish; a publication leaves what a
// store at every sample would have left, and raises a peak that a tick reset in the meantime.
TEST (MeterFeeds, PublishShowsWhatEveryFeedWouldHaveStored)
{
    VuMeter published, perSample;
    published.Configure (processingRate);
    perSample.Configure (processingRate);

    for (int n = 0; n < 300; ++n)
    {
        const float left = 0.5f * std::sin (0.05f * (float) n), right = n == 120 ? -2.0f : 0.25f;
        published.FeedPair (left, right);
        perSample.FeedPair (left, right);
        perSample.Publish();
        if (n == 99)
        {
            EXPECT_EQ (published.meanSquare[0], 0.0f);
            EXPECT_EQ (published.peak[0], 0.0f);
        }
    }
    published.Publish();
    ExpectSameFeedState (perSample, published);
    EXPECT_EQ (published.peak[1], 2.0f);

    // A tick reads and resets the peaks; the next publication raises them by the new feeds only.
    published.TimerCallback();
    published.FeedPair (0.125f, 0.0f);
    published.Publish();
    EXPECT_EQ (published.peak[0], 0.125f);
    EXPECT_EQ (published.peak[1], 0.0f);

    // A reconfiguration restarts what was fed and not yet published.
    published.FeedPair (0.75f, 0.75f);
    published.Configure (processingRate);
    published.Publish();
    EXPECT_EQ (published.peak[0], 0.0f);
    EXPECT_EQ (published.meanSquare[0], 0.0f);
}

//==============================================================================
TEST (MeterDrawing, LevelMeterDrawsNothingBeforeConfiguration)
{
    VuMeter meter;
    meter.hold[0] = 0.5f;
    EXPECT_TRUE (IsBlank (Render (meter)));
}

TEST (MeterDrawing, MeterTooSmallDrawsNothing)
{
    struct Case
    {
        int width, height;
        bool drawn;
    };

    const Case cases[] = { { 1, 229, false }, { 50, 2, false }, { 2, 229, true }, { 50, 3, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        VuMeter level;
        level.Configure (processingRate);
        VuMeterReduction reduction;

        EXPECT_EQ (IsBlank (Render (level, c.width, c.height)), ! c.drawn);
        EXPECT_EQ (IsBlank (Render (reduction, c.width, c.height)), ! c.drawn);
    }
}

TEST (MeterDrawing, LevelMeterBarsAndHoldAfterFullScaleSine)
{
    VuMeter meter;
    meter.Configure (processingRate);
    meter.TimerCallback();

    const auto silent = Render (meter);
    EXPECT_EQ (Pixel (silent, 5, 300), 0xff000000u);
    EXPECT_EQ (Pixel (silent, 30, 300), 0xff000000u);

    FeedFullScaleSine (meter, 16.0);
    const auto image = Render (meter);

    EXPECT_EQ (Pixel (image, 5, 300), 0xff709800u);
    EXPECT_EQ (Pixel (image, 30, 300), 0xff709800u);
    // Hold 1: top at 362 - (359 * 0.7455899 + 2) = 92.3, two rows high (the right bar's is under the
    // "0 dB" label).
    EXPECT_EQ (Pixel (image, 5, 93), 0xffff4000u);
    EXPECT_EQ (Pixel (image, 5, 96), 0xff709800u);
}

TEST (MeterDrawing, ReductionMeterBarsAndHold)
{
    VuMeterReduction meter;
    meter.Configure (processingRate);
    TickWith (meter, 1.0f, 1);

    const auto unreduced = Render (meter);
    EXPECT_EQ (Pixel (unreduced, 5, 100), 0xff000000u);
    EXPECT_EQ (Pixel (unreduced, 5, 1), 0xff000000u);

    meter.Configure (processingRate);
    for (int n = 0; n < samplesPerTick; ++n)
        FeedStereo (meter, 0.5f);
    meter.TimerCallback();

    const auto image = Render (meter);
    // Falling peak 0.5 fills rows 1 to 114; hold 0.5 sits at 228 - (0.5 * 225 + 2) - 1.5 = 112.
    EXPECT_EQ (Pixel (image, 5, 50), 0xff007098u);
    EXPECT_EQ (Pixel (image, 5, 112), 0xffff0040u);
    EXPECT_EQ (Pixel (image, 5, 113), 0xffff0040u);
    EXPECT_EQ (Pixel (image, 5, 116), 0xff000000u);
}
