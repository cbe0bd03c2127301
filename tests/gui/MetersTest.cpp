// The meters' drawing: bars, holds and readouts of the level and gain-reduction meters.
#include <gtest/gtest.h>

#include "Meters.h"

#include <cmath>

namespace
{
constexpr float processingRate = 176400.0f; // 44.1 kHz oversampled four times
constexpr int samplesPerTick = 2822;        // one 16 ms editor tick at that rate

// A full-scale 1 kHz sine, ticking the meter as the editor would.
void FeedFullScaleSine (LevelMeterBallistics& meter, double seconds)
{
    const auto sampleCount = (int) (seconds * processingRate);

    for (int n = 0; n < sampleCount; ++n)
    {
        const auto sample = (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * n / processingRate);
        meter.FeedPair (sample, sample);
        meter.Publish();

        if ((n + 1) % samplesPerTick == 0)
            meter.Tick();
    }
}

// Feeds a block of one tick at these gains, then ticks.
void TickWithGain (ReductionMeterBallistics& meter, float gain)
{
    for (int n = 0; n < samplesPerTick; ++n)
        meter.FeedGains (gain, gain);
    meter.Publish();
    meter.Tick();
}

// Draws the meter at the top left of a canvas the size of the editor's level meter.
juce::Image Render (MeterView& view, int width, int height)
{
    juce::Image image (juce::Image::ARGB, 50, 363, true);
    view.setBounds (0, 0, width, height);
    {
        juce::Graphics g (image);
        view.PaintGfx (g);
    }
    return image;
}

// At the sizes the editor gives them: the level meter's, and the compressor reduction's.
juce::Image Render (MeterView& view)
{
    const bool level = view.ballistics.GetKind() == MeterBallistics::Kind::level;
    return Render (view, 50, level ? 363 : 229);
}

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
TEST (MeterDrawing, LevelMeterDrawsNothingBeforeConfiguration)
{
    LevelMeterBallistics meter;
    meter.hold[0] = 0.5f;
    MeterView view (meter);
    EXPECT_TRUE (IsBlank (Render (view)));
    EXPECT_EQ (view.ReadoutText(), "");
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
        LevelMeterBallistics level;
        level.Configure (processingRate);
        ReductionMeterBallistics reduction;
        MeterView levelView (level), reductionView (reduction);

        EXPECT_EQ (IsBlank (Render (levelView, c.width, c.height)), ! c.drawn);
        EXPECT_EQ (IsBlank (Render (reductionView, c.width, c.height)), ! c.drawn);
    }
}

TEST (MeterDrawing, LevelMeterBarsAndHoldAfterFullScaleSine)
{
    LevelMeterBallistics meter;
    meter.Configure (processingRate);
    meter.Tick();
    MeterView view (meter);

    const auto silent = Render (view);
    EXPECT_EQ (Pixel (silent, 5, 300), 0xff000000u);
    EXPECT_EQ (Pixel (silent, 30, 300), 0xff000000u);
    EXPECT_EQ (view.ReadoutText(), "");

    FeedFullScaleSine (meter, 16.0);
    const auto image = Render (view);

    EXPECT_EQ (Pixel (image, 5, 300), 0xff709800u);
    EXPECT_EQ (Pixel (image, 30, 300), 0xff709800u);
    // Hold 1: top at 362 - (359 * 0.7455899 + 2) = 92.3, two rows high (the right bar's is under the
    // "0 dB" label).
    EXPECT_EQ (Pixel (image, 5, 93), 0xffff4000u);
    EXPECT_EQ (Pixel (image, 5, 96), 0xff709800u);
    EXPECT_TRUE (view.ReadoutText().matchesWildcard ("?*.?? dB", false)) << view.ReadoutText();
}

TEST (MeterDrawing, ReductionMeterBarsAndHold)
{
    ReductionMeterBallistics meter;
    meter.Configure (processingRate);
    TickWithGain (meter, 1.0f);
    MeterView view (meter);

    const auto unreduced = Render (view);
    EXPECT_EQ (Pixel (unreduced, 5, 100), 0xff000000u);
    EXPECT_EQ (Pixel (unreduced, 5, 1), 0xff000000u);
    EXPECT_EQ (view.ReadoutText(), "");

    meter.Configure (processingRate);
    TickWithGain (meter, 0.5f);

    const auto image = Render (view);
    // Falling peak 0.5 fills rows 1 to 114; hold 0.5 sits at 228 - (0.5 * 225 + 2) - 1.5 = 112.
    EXPECT_EQ (Pixel (image, 5, 50), 0xff007098u);
    EXPECT_EQ (Pixel (image, 5, 112), 0xffff0040u);
    EXPECT_EQ (Pixel (image, 5, 113), 0xffff0040u);
    EXPECT_EQ (Pixel (image, 5, 116), 0xff000000u);
    EXPECT_EQ (view.ReadoutText(), "-6.0 dB");
}

// The readout follows the holds the view draws: a level meter's above a tenth of its travel, a
// reduction meter's away from both ends and not for a complete reduction.
TEST (MeterDrawing, ReadoutOnlyWhileAHoldIsDrawn)
{
    struct Case
    {
        const char* name;
        MeterBallistics::Kind kind;
        float hold;
        float holdDb;
        const char* readout;
    };

    const Case cases[] = {
        { "level held", MeterBallistics::Kind::level, 0.5f, -3.21f, "-3.21 dB" },
        { "level over", MeterBallistics::Kind::level, 1.2f, 1.5f, "+1.50 dB" },
        { "level too low", MeterBallistics::Kind::level, 0.1f, -33.2f, "" },
        { "reduction held", MeterBallistics::Kind::reduction, 0.5f, -6.02f, "-6.0 dB" },
        { "reduction too small", MeterBallistics::Kind::reduction, 0.01f, -0.09f, "" },
        { "reduction near complete", MeterBallistics::Kind::reduction, 0.97f, -30.5f, "" },
        { "reduction below the floor", MeterBallistics::Kind::reduction, 0.5f, -1000.0f, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LevelMeterBallistics level;
        level.Configure (processingRate);
        ReductionMeterBallistics reduction;
        MeterBallistics& meter = c.kind == MeterBallistics::Kind::level ? (MeterBallistics&) level : reduction;
        meter.hold[1] = c.hold;
        meter.holdDb = c.holdDb;

        MeterView view (meter);
        view.setBounds (0, 0, 50, 229);
        EXPECT_EQ (view.ReadoutText(), c.readout);
    }
}
