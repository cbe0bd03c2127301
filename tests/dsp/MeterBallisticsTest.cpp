// The meters' data: feeds, publication and ticks of the level and gain-reduction meters.
#include <gtest/gtest.h>

#include "MeterBallistics.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float processingRate = 176400.0f; // 44.1 kHz oversampled four times
constexpr int samplesPerTick = 2822;        // one 16 ms editor tick at that rate

// One sample per channel, published as a block of one would be.
void FeedStereo (LevelMeterBallistics& meter, float sample)
{
    meter.Feed (0, sample);
    meter.Feed (1, sample);
    meter.Publish();
}

void FeedStereo (ReductionMeterBallistics& meter, float gain)
{
    meter.FeedGain (0, gain);
    meter.FeedGain (1, gain);
    meter.Publish();
}

// A full-scale 1 kHz sine, ticking the meter as the editor would.
void FeedFullScaleSine (LevelMeterBallistics& meter, double seconds)
{
    const auto sampleCount = (int) (seconds * processingRate);

    for (int n = 0; n < sampleCount; ++n)
    {
        FeedStereo (meter, (float) std::sin (2.0 * pi * 1000.0 * n / processingRate));

        if ((n + 1) % samplesPerTick == 0)
            meter.Tick();
    }
}

// Feeds one sample (level meter) or gain (reduction meter) per channel before each tick.
template <typename Meter>
void TickWith (Meter& meter, float value, int ticks)
{
    for (int tick = 0; tick < ticks; ++tick)
    {
        FeedStereo (meter, value);
        meter.Tick();
    }
}
} // namespace

//==============================================================================
TEST (LevelMeterBallistics, SilenceAfterFullScaleBurst)
{
    LevelMeterBallistics meter;
    meter.Configure (processingRate);
    meter.Feed (0, 1.0f);
    meter.Feed (1, -1.0f);
    meter.Publish();
    meter.Tick();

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

TEST (LevelMeterBallistics, FullScaleSineSettlesRmsAtFallingPeak)
{
    LevelMeterBallistics meter;
    meter.Configure (processingRate);
    FeedFullScaleSine (meter, 20.0); // ten time constants

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_NEAR (meter.decayingPeak[channel], 1.0f, 1.0e-4f);
        EXPECT_NEAR (meter.rms[channel], meter.decayingPeak[channel], 0.01f);
    }
}

TEST (LevelMeterBallistics, HoldReleasedToCurrentLevelThenKeptWhileCountdownIsZero)
{
    LevelMeterBallistics meter;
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

TEST (MeterKinds, LevelMeterDrawableOnlyOnceConfiguredReductionMetersAlways)
{
    LevelMeterBallistics level;
    ReductionMeterBallistics reduction;
    EXPECT_EQ (level.GetKind(), MeterBallistics::Kind::level);
    EXPECT_EQ (reduction.GetKind(), MeterBallistics::Kind::reduction);
    EXPECT_FALSE (level.ready.load());
    EXPECT_TRUE (reduction.ready.load());

    level.Configure (processingRate);
    EXPECT_TRUE (level.ready.load());
    EXPECT_EQ (level.smoothing.load(), 0.5f / processingRate);
    EXPECT_EQ (level.smoothingKeep.load(), 1.0f - 0.5f / processingRate);
}

//==============================================================================
TEST (ReductionMeterBallistics, HoldAndHoldDbFollowTheGain)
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
        ReductionMeterBallistics meter;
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

TEST (ReductionMeterBallistics, HoldReleasedToZeroAfterSixtyTicks)
{
    ReductionMeterBallistics meter;
    meter.Configure (processingRate);
    TickWith (meter, 0.5f, 1);

    TickWith (meter, 0.8f, 59);
    EXPECT_EQ (meter.hold[0], 0.5f);
    TickWith (meter, 0.8f, 1);
    EXPECT_EQ (meter.hold[0], 0.0f);
    TickWith (meter, 0.8f, 1);
    EXPECT_EQ (meter.hold[0], 1.0f - 0.8f);
}

// Unlike the level meter's, a reduction's RMS is the root of its mean square as it is: a
// steady reduction reads itself.
TEST (ReductionMeterBallistics, SteadyReductionReadsItselfAsRms)
{
    ReductionMeterBallistics meter;
    meter.Configure (processingRate);
    const auto sampleCount = (int) (7.0f * processingRate); // ten time constants

    for (int n = 0; n < sampleCount; ++n)
        meter.FeedGains (0.75f, 0.5f);
    meter.Publish();
    meter.Tick();

    EXPECT_NEAR (meter.rms[0], 0.25f, 0.01f);
    EXPECT_NEAR (meter.rms[1], 0.5f, 0.01f);
}

TEST (ReductionMeterBallistics, ConfigureAndBypassKeepTheMeanSquareAndFallingPeak)
{
    ReductionMeterBallistics meter;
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
void ExpectSameFeedState (const MeterBallistics& expected, const MeterBallistics& actual)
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

    LevelMeterBallistics levelByChannel, levelByPair;
    ReductionMeterBallistics reductionByChannel, reductionByPair;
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
                round == 1 ? meter->Configure (processingRate) : meter->Tick();
            levelByChannel.Tick();
            levelByPair.Tick();
        }
}

// The feeds keep their running values to themselves until Publish; a publication leaves what a
// store at every sample would have left, and raises a peak that a tick reset in the meantime.
TEST (MeterFeeds, PublishShowsWhatEveryFeedWouldHaveStored)
{
    LevelMeterBallistics published, perSample;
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
    published.Tick();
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

// The audio thread's reader (the LV2 meter ports) takes the largest peak published since its
// last call, whatever the editor's ticks reset in between.
TEST (MeterFeeds, TakePublishedPeakSeesPeaksTheTicksReset)
{
    LevelMeterBallistics meter;
    meter.Configure (processingRate);
    meter.FeedPair (0.5f, -0.75f);
    meter.Publish();
    meter.Tick();
    meter.FeedPair (0.25f, 0.0f);
    meter.Publish();

    EXPECT_EQ (meter.TakePublishedPeak(), 0.75f);
    EXPECT_EQ (meter.TakePublishedPeak(), 0.0f);
}
