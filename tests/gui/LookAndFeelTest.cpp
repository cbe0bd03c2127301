// The look and feel: knob drawing (ticks, zones, arc, cap), text buttons and fonts.
#include "EditorTesting.h"
#include "LookAndFeel.h"
#include "ParameterSlider.h"
#include "PlatformServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Param = juce::AudioParameterFloatQuorvel;
using Zones = QuorvelLookAndFeel::ColorZones;
using EditorTesting::Near;

const juce::Colour background { 0xff586058 };
const juce::Colour zoneRed { 0xffff4000 };
const juce::Colour zoneYellow { 0xffffd820 };
const juce::Colour zoneGreen { 0xff60b030 };

// Each key ends a band of its colour, so this table reads red up to 0.1, yellow to 0.3, green to
// 0.7, yellow to 0.9 and red to the end, as the samples in the first test expect.
const Zones timeZones { { 0.1f, zoneRed }, { 0.3f, zoneYellow }, { 0.7f, zoneGreen }, { 0.9f, zoneYellow }, { 1.0f, zoneRed } };
// The last key is 0.6815, so with the value at the top the arc is unshaded past it (Arc::none at
// 0.75 and 0.95).
const Zones thresholdZones { { 0.18f, zoneRed }, { 0.3f, zoneYellow }, { 0.6815f, zoneGreen } };

// A knob in the editor's 110 x 110 cell: its rotary area is 110 x 90 (R = 36) above the
// 20-pixel text box, so its centre is at (55, 51).
struct Knob
{
    // Sets the bounds to the editor's 110 × 110 cell so that the centre and radius constants below
    // hold.
    Knob()
    {
        slider.Assign (&parameter, juce::Slider::RotaryVerticalDrag);
        slider.setBounds (0, 0, 110, 110);
        slider.setLookAndFeel (&lookAndFeel);
    }

    // Detaches the look and feel, so the slider holds no pointer to it once the members are
    // destroyed.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Image Draw (double position)
    {
        // The slider's value is taken directly as the travel position. This holds because the
        // parameter's range is 0..1, unless a test calls setRange.
        slider.setValue (position, juce::dontSendNotification);
        return EditorTesting::Render (slider, background);
    }

    QuorvelLookAndFeel lookAndFeel;
    Param parameter { "p", "P", 0.0f, 1.0f, 0.5f, Param::Linear, "" };
    ParameterSlider slider;
};

constexpr double radius = 36.0;
constexpr double centreX = 55.0;
constexpr double centreY = 51.0;
// The travel runs clockwise from straight up, since the arc helpers take x from the sine and y
// from minus the cosine. It starts at 1.2π, at lower left, and ends at 2.8π, at lower right, a
// sweep of 1.6π (288 degrees).
constexpr float startAngle = 1.2f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.8f * juce::MathConstants<float>::pi;

// The pixel on the value arc's middle line at a position of the travel.
juce::Colour ArcPixel (const juce::Image& image, float position)
{
    // Position 0.5 gives angle 2π, straight up. At arc radius 0.91 × 36 = 32.76 that is pixel (55,
    // 51 − 32.76) ≈ (55, 18).
    const double angle = startAngle + position * (endAngle - startAngle);
    const double arcRadius = 0.91 * radius;
    return image.getPixelAt (juce::roundToInt (centreX + arcRadius * std::sin (angle)),
                             juce::roundToInt (centreY - arcRadius * std::cos (angle)));
}

// Inside the rim, everything lies under the rim's translucent shadow.
juce::Colour Shaded (juce::Colour colour)
{
    // 0x50 alpha is 80/255, about 31% black, over every colour drawn inside the rim.
    return colour.overlaidWith (juce::Colour (0x50000000));
}

// Which zone colour the arc shows at a position, or none (the shaded ring).
enum class Arc
{
    none,
    red,
    yellow,
    green
};

Arc ArcAt (const juce::Image& image, float position)
{
    // The tolerance is passed to Near for each of the expected shaded colours. Anything that
    // matches none of them fails the test and is counted as Arc::none.
    constexpr int tolerance = 6;
    const auto pixel = ArcPixel (image, position);
    if (Near (pixel, Shaded (zoneRed), tolerance))
        return Arc::red;
    if (Near (pixel, Shaded (zoneYellow), tolerance))
        return Arc::yellow;
    if (Near (pixel, Shaded (zoneGreen), tolerance))
        return Arc::green;
    if (Near (pixel, Shaded (background), tolerance))
        return Arc::none;
    ADD_FAILURE() << "unexpected colour " << pixel.toDisplayString (true) << " at " << position;
    return Arc::none;
}

TEST (KnobDrawing, ArcFollowsTheZonesUpToTheValue)
{
    struct Sample
    {
        float position;
        Arc expected;
    };
    struct Case
    {
        const char* name;
        const Zones* zones;
        double value;
        // Samples sit between the eleven default ticks, so a dark tick mark is never read as the
        // arc's colour.
        std::vector<Sample> samples; // taken between ticks
    };
    const Case cases[] = {
        { "time zones, value 0.5", &timeZones, 0.5, { { 0.05f, Arc::red }, { 0.15f, Arc::yellow }, { 0.25f, Arc::yellow }, { 0.35f, Arc::green }, { 0.45f, Arc::green }, { 0.55f, Arc::none }, { 0.95f, Arc::none } } },
        { "time zones, value 0", &timeZones, 0.0, { { 0.05f, Arc::none }, { 0.45f, Arc::none }, { 0.95f, Arc::none } } },
        { "time zones, value 1", &timeZones, 1.0, { { 0.05f, Arc::red }, { 0.25f, Arc::yellow }, { 0.65f, Arc::green }, { 0.85f, Arc::yellow }, { 0.95f, Arc::red } } },
        { "threshold zones end at their last key", &thresholdZones, 1.0, { { 0.05f, Arc::red }, { 0.25f, Arc::yellow }, { 0.65f, Arc::green }, { 0.75f, Arc::none }, { 0.95f, Arc::none } } },
        { "no zones", nullptr, 1.0, { { 0.05f, Arc::none }, { 0.45f, Arc::none }, { 0.95f, Arc::none } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh knob for each case matters, because a second zone table for the same slider does
        // not replace the first (see the next test).
        Knob knob;
        if (c.zones != nullptr)
            knob.lookAndFeel.setColorZones (&knob.slider, *c.zones);

        const auto image = knob.Draw (c.value);
        for (const auto& sample : c.samples)
        {
            SCOPED_TRACE (sample.position);
            EXPECT_EQ (ArcAt (image, sample.position), sample.expected);
        }
    }
}

TEST (KnobDrawing, FirstZoneTableStays)
{
    Knob knob;
    knob.lookAndFeel.setColorZones (&knob.slider, timeZones);
    // This table would colour the whole arc green. The red read at both ends shows that the first
    // table is still used.
    knob.lookAndFeel.setColorZones (&knob.slider, Zones { { 1.0f, zoneGreen } });

    const auto image = knob.Draw (1.0);
    EXPECT_EQ (ArcAt (image, 0.05f), Arc::red);
    EXPECT_EQ (ArcAt (image, 0.95f), Arc::red);
}

// Dark marks met walking along the ring at the arc's radius, from before the start of the
// travel to after its end.
int TicksDrawn (const juce::Image& image)
{
    // Walks the ring from 0.1 rad before the start to 0.1 rad after the end, a span of about 5.23
    // rad, in 4000 steps. Each step is about 0.0013 rad, or 0.04 px at radius 32.76, so no tick is
    // stepped over. Each change from light to dark counts one tick.
    constexpr int samples = 4000;
    int runs = 0;
    bool inTick = false;
    for (int i = 0; i <= samples; ++i)
    {
        const double angle = (startAngle - 0.1) + (endAngle - startAngle + 0.2) * i / samples;
        const double ringRadius = 0.91 * radius;
        const auto pixel = image.getPixelAt (juce::roundToInt (centreX + ringRadius * std::sin (angle)),
                                             juce::roundToInt (centreY - ringRadius * std::cos (angle)));
        // Brightness below 0.12 separates the tick marks from the shaded ring and the background.
        const bool dark = pixel.getPerceivedBrightness() < 0.12f;
        runs += (dark && ! inTick) ? 1 : 0;
        inTick = dark;
    }
    return runs;
}

TEST (KnobDrawing, TicksFollowTheStepping)
{
    struct Case
    {
        const char* name;
        double maximum;
        double interval;
        int ticks;
    };
    // Five and ten positions get one tick per position. Two positions and a hundred positions fall
    // back to eleven ticks, the same as a continuous range.
    const Case cases[] = {
        { "continuous", 1.0, 0.0, 11 },
        { "ten positions", 1.0, 1.0 / 9.0, 10 },
        { "five positions", 1.0, 0.25, 5 },
        { "two positions: too coarse, eleven ticks", 1.0, 1.0, 11 },
        { "two mode positions", 1.0 / 9.0, 1.0 / 9.0, 11 },
        { "a hundred positions: too fine, eleven ticks", 1.0, 1.0 / 99.0, 11 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Knob knob;
        // setRange replaces the parameter's range on the slider; TickPositions returns positions
        // normalised to 0..1.
        knob.slider.setRange (0.0, c.maximum, c.interval);

        const auto positions = QuorvelLookAndFeel::TickPositions (knob.slider);
        ASSERT_EQ ((int) positions.size(), c.ticks);
        EXPECT_EQ (positions.front(), 0.0f);
        EXPECT_NEAR (positions.back(), 1.0f, 1e-5f);

        // Drawn at value 0, so no arc covers the ring and only the ticks are dark.
        EXPECT_EQ (TicksDrawn (knob.Draw (0.0)), c.ticks);
    }
}

// The run of the cap's neutral grey along a row or a column through the knob.
juce::Range<int> CapRun (const juce::Image& image, bool alongRow, int through)
{
    int first = -1, last = -1;
    const int length = alongRow ? image.getWidth() : image.getHeight();
    for (int i = 0; i < length; ++i)
    {
        const auto pixel = alongRow ? image.getPixelAt (i, through) : image.getPixelAt (through, i);
        // Neutral means the channels differ by at most 2. The red bound of 0x68..0xa8 keeps out
        // the dark ticks and shadow as well as the lighter rim. With no match the run is {−1, 0}.
        const bool neutral = std::abs (pixel.getRed() - pixel.getGreen()) <= 2 && std::abs (pixel.getGreen() - pixel.getBlue()) <= 2;
        if (neutral && pixel.getRed() >= 0x68 && pixel.getRed() <= 0xa8)
        {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    return { first, last + 1 };
}

TEST (KnobDrawing, CapSitsSixPixelsBelowTheMiddle)
{
    Knob knob;
    // Position 0.25 is angle 1.6π. There the sine is −0.95 and the cosine is 0.31, so the pointer
    // lies about 18° above the horizontal line, to the left.
    const auto image = knob.Draw (0.25); // the pointer points left and up, off both lines

    const auto row = CapRun (image, true, (int) centreY);
    const auto column = CapRun (image, false, (int) centreX);
    for (const auto& run : { row, column })
    {
        // The expected width is 2 × 0.8 × 36 = 57.6 px, within 2 px, centred within 1 px on the
        // knob centre along the row (55) and the column (51).
        EXPECT_NEAR (run.getLength(), 2.0 * 0.8 * radius, 2.0);
        EXPECT_NEAR ((run.getStart() + run.getEnd()) * 0.5, run == row ? centreX : centreY, 1.0);
    }
}

TEST (ButtonDrawing, FaceShadowAndTextFollowTheButtonState)
{
    struct Case
    {
        const char* name;
        bool on;
        bool down;
        juce::Colour face;
        juce::Colour text;
    };
    // Pressing changes only where the face sits, not its colours; the toggle state alone picks the
    // face and text colours.
    const Case cases[] = {
        { "off", false, false, juce::Colour (0xff484848), juce::Colour (0xffb0b0b0) },
        { "on", true, false, juce::Colour (0xff606060), juce::Colour (0xffffffff) },
        { "off, pressed", false, true, juce::Colour (0xff484848), juce::Colour (0xffb0b0b0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuorvelLookAndFeel lookAndFeel;
        juce::TextButton button ("Go");
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 80, 24);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);

        const auto image = EditorTesting::Render (button, background);
        button.setLookAndFeel (nullptr);

        // The face is 78 x 22 at (0, 0), or at (1, 1) pressed, over a black shadow of the
        // same size at (2, 2).
        const auto black = juce::Colour (0xff000000);
        // When pressed, the face moves to (1, 1), which uncovers (0, 0) to the background. (78,
        // 22) is then the face's last pixel; unpressed, it is shadow, since the face ends at 77,
        // 21. (79, 1) lies above the shadow's top row and right of the face in both states.
        EXPECT_EQ (image.getPixelAt (0, 0), c.down ? background : c.face);
        EXPECT_EQ (image.getPixelAt (1, 1), c.face);
        EXPECT_EQ (image.getPixelAt (78, 22), c.down ? c.face : black);
        EXPECT_EQ (image.getPixelAt (79, 23), black);
        EXPECT_EQ (image.getPixelAt (79, 1), background);
        // More than five pixels in the text area (x 20, y 4, 40 × 16) must lie within 8 of the
        // text colour.
        EXPECT_GT (EditorTesting::CountColour (image, { 20, 4, 40, 16 }, c.text, 8), 5);
    }
}

TEST (Typeface, HelveticaResolvesToAnInstalledFamily)
{
    struct Case
    {
        const char* requested;
        juce::StringArray installed;
        const char* expected;
    };
    // An installed Helvetica wins. Otherwise Nimbus Sans is chosen before Liberation Sans. The
    // requested name matches regardless of case, and an unknown name or a missing substitute gives
    // the fallback.
    const Case cases[] = {
        { "Helvetica", { "DejaVu Sans", "Helvetica" }, "Helvetica" },
        { "Helvetica", { "DejaVu Sans", "Liberation Sans", "Nimbus Sans" }, "Nimbus Sans" },
        { "Helvetica", { "DejaVu Sans", "Liberation Sans" }, "Liberation Sans" },
        { "Helvetica", { "DejaVu Sans" }, "Fallback" },
        { "helvetica", { "Nimbus Sans" }, "Nimbus Sans" },
        { "Futura", { "Nimbus Sans" }, "Fallback" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested + (" among " + c.installed.joinIntoString (", ")));
        EXPECT_EQ (PlatformServices::ResolveTypefaceName (c.requested, c.installed, "Fallback"), c.expected);
    }
}

TEST (Typeface, DefaultSansSerifTextDraws)
{
    // Created first and kept alive through the whole test, so the typeface checks below run while
    // it exists.
    QuorvelLookAndFeel lookAndFeel;

    const juce::Font font (16.0f);
    const auto family = PlatformServices::ResolveTypefaceName (QuorvelLookAndFeel::DefaultTypefaceName);
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (family));
    // A font made with only a height must report the resolved default family as its typeface name.
    EXPECT_EQ (font.getTypefacePtr()->getName(), family);
    // At 16 px, nine characters wider than 40 px show that real glyph metrics were found.
    EXPECT_GT (font.getStringWidthFloat ("Threshold"), 40.0f);

    // The image starts fully transparent, so only drawn text can count as white; more than 30
    // pixels within 40 of white must appear.
    juce::Image image (juce::Image::ARGB, 100, 20, true);
    {
        // The inner scope ends the Graphics before the image is read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("Threshold", 0, 0, 100, 20, juce::Justification::centred);
    }
    EXPECT_GT (EditorTesting::CountColour (image, image.getBounds(), juce::Colours::white, 40), 30);
}
} // namespace
