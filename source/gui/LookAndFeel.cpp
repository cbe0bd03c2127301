// Drawing of knobs, text buttons and tick boxes, and the editor's fonts.
#include "LookAndFeel.h"

#include "ParameterSlider.h"
#include "PlatformServices.h"

#include <cmath>

namespace
{
const juce::Colour black { 0xff000000 };
const juce::Colour white { 0xffffffff };

const juce::Colour raisedTickEdgeColour { 0x40ffffff };
const juce::Colour recessedTickColour { 0x50000000 };
const juce::Colour rimShadowColour { 0x50000000 };
const juce::Colour capCentreColour { 0xffa0a0a0 };
const juce::Colour capEdgeColour { 0xff707070 };
const juce::Colour pointerColour { 0xfff0f0f0 };

const juce::Colour buttonFaceOnColour { 0xff606060 };
const juce::Colour buttonFaceOffColour { 0xff484848 };
const juce::Colour buttonTextOffColour { 0xffb0b0b0 };

// A continuous knob, or one with too few or too many positions, gets eleven ticks.
constexpr float fallbackTickStep = 0.1f;
constexpr float largestTickStep = 0.79f;
constexpr float smallestTickStep = 0.019f;

juce::Path Circle (double centreX, double centreY, double radius)
{
    juce::Path path;
    // addEllipse takes the bounding box, so the top-left corner is the centre minus the radius.
    path.addEllipse ((float) (centreX - radius), (float) (centreY - radius), (float) (2.0 * radius), (float) (2.0 * radius));
    return path;
}

// Shadow radii and offsets are whole pixels: the integer parts of sizes derived from the knob.
// The framework renders a shadow into an image of the context's logical size; on a denser
// screen (or at a host's content scale) that image would be magnified, so there the shadow is
// rendered in device pixels instead, with its radius and offset scaled alike.
void DrawShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, double blur, int offsetY)
{
    // The blur is truncated to whole pixels, with at least 1, so a sub-pixel unit still casts a
    // shadow.
    const int radius = juce::jmax (1, (int) blur);
    const float pixelsPerUnit = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (pixelsPerUnit <= 1.0f)
    {
        juce::DropShadow (colour, radius, { 0, offsetY }).drawForPath (g, path);
        return;
    }

    // Restores the transform when the function returns, so the scale-down below never reaches
    // later drawing.
    const juce::Graphics::ScopedSaveState saved (g);
    // The context shrinks and the path grows by the same factor, so the shadow lands where the
    // logical path is but renders at device resolution. For example, at scale 2 a radius of 3 and
    // an offset of 1 become 6 and 2.
    g.addTransform (juce::AffineTransform::scale (1.0f / pixelsPerUnit));

    juce::Path inDevicePixels (path);
    inDevicePixels.applyTransform (juce::AffineTransform::scale (pixelsPerUnit));
    const juce::DropShadow shadow (colour, juce::roundToInt ((float) radius * pixelsPerUnit),
                                   { 0, juce::roundToInt ((float) offsetY * pixelsPerUnit) });
    shadow.drawForPath (g, inDevicePixels);
}
} // namespace

QuorvelLookAndFeel::QuorvelLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffa0a0a0));

    auto& defaultLookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    // Sets the typeface on the shared default look and feel, so it reaches components that do not
    // use this one.
    defaultLookAndFeel.setDefaultSansSerifTypefaceName (DefaultTypefaceName);
    PlatformServices::UseInstalledDefaultSansSerif (defaultLookAndFeel, DefaultTypefaceName);
}

//==============================================================================
void QuorvelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool, bool shouldDrawButtonAsDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    // The shadow offset is capped at the button's size so a tiny button never gets a negative
    // rectangle.
    const int shadowX = juce::jmin (2, width);
    const int shadowY = juce::jmin (2, height);

    g.setColour (black);
    g.fillRect (shadowX, shadowY, width - shadowX, height - shadowY);

    const int faceOffset = shouldDrawButtonAsDown ? 1 : 0;
    g.setColour (button.getToggleState() ? buttonFaceOnColour : buttonFaceOffColour);
    // The face has the same size as the shadow, drawn from (0,0), or from (1,1) when pressed. That
    // leaves a black strip on the right and bottom, which the pressed face moves 1 pixel into.
    g.fillRect (faceOffset, faceOffset, width - shadowX, height - shadowY);
}

juce::Font QuorvelLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (fontSize, juce::Font::plain);
}

void QuorvelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();

    auto font = getTextButtonFont (button, height);
    // Button text is 3 units smaller than the button font, 13 at the default size of 16.
    font.setHeight (font.getHeight() - 3.0f);
    g.setFont (font);
    g.setColour (button.getToggleState() ? white : buttonTextOffColour);

    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side connected to another button takes a quarter of the corner size rather than half, so
    // the text gets closer to that side.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;

    if (textWidth > 0)
    {
        // Pressed text moves 3 pixels rather than 1.
        const int pressOffset = shouldDrawButtonAsDown ? 3 : 1;
        g.drawFittedText (button.getButtonText(), leftIndent + pressOffset, yIndent + pressOffset, textWidth,
                          height - yIndent * 2 - 4, juce::Justification::centred, 2, 0.0f);
    }
}

juce::Font QuorvelLookAndFeel::getLabelFont (juce::Label& label)
{
    // The label height is 0.8 of fontSize, which is 12.8 at the default 16.
    return label.getFont().withHeight (0.8f * fontSize);
}

//==============================================================================
void QuorvelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // For example, a 100 by 120 area gives a radius of 40, a unit of 1.6 and ticks 4 long. All
    // other sizes scale from these values.
    const double radius = 0.4 * juce::jmin (width, height);
    const double unit = 0.04 * radius;
    const double tickLength = (float) (0.1 * radius);
    const double centreX = x + 0.5 * width;
    const double centreY = y + 0.5 * height + 6.0; // the knob sits below the middle of its area
    const float travel = rotaryEndAngle - rotaryStartAngle;
    const float valueAngle = rotaryStartAngle + sliderPosition * travel;

    // The order of drawing makes the layers: raised ticks first, then the value arc over them,
    // then recessed ticks over the arc.
    AddSteps (g, slider, rotaryStartAngle, rotaryEndAngle, radius, unit, centreX, centreY, tickLength, true);

    // Value arc: each zone shows the part of its span that the value has reached.
    const auto found = colorZones.find (&slider);
    // A slider with no table gets an empty map and so no arc.
    const ColorZones zones = found != colorZones.end() ? found->second : ColorZones {};
    const double arcRadius = radius - 2.25 * unit;
    const juce::PathStrokeType arcStroke ((float) (1.8 * tickLength), juce::PathStrokeType::mitered,
                                          juce::PathStrokeType::butt);
    float from = rotaryStartAngle;

    // The map runs in ascending key order, and each zone ends at its key, clipped to the value.
    // For example, zones {0.5: A, 1: B} on a travel from -2.5 to 2.5 at position 0.7 give a value
    // angle of 1.0. A is drawn from -2.5 to 0 and B from 0 to 1.0, and any later zone is skipped.
    for (const auto& [key, colour] : zones)
    {
        const float to = juce::jmin (valueAngle, rotaryStartAngle + key * travel);

        if (from < valueAngle)
        {
            juce::Path arc;
            arc.addCentredArc ((float) centreX, (float) centreY, (float) arcRadius, (float) arcRadius, 0.0f, from, to, true);
            g.setColour (colour);
            g.strokePath (arc, arcStroke);
            from = to;
        }
    }

    AddSteps (g, slider, rotaryStartAngle, rotaryEndAngle, radius, unit, centreX, centreY, tickLength, false);

    const auto rim = Circle (centreX, centreY, 1.02 * radius);
    g.setColour (black);
    g.strokePath (rim, juce::PathStrokeType ((float) (0.5 * unit)));
    // The negative offset casts the rim shadow upward.
    DrawShadow (g, rim, rimShadowColour, 0.5 * unit, -(int) unit);

    // Cap: the white and black crescents left visible around the face light its upper rim
    // and shade its lower one.
    const auto cap = Circle (centreX, centreY, 0.8 * radius);
    DrawShadow (g, cap, black, unit, (int) unit);
    g.setColour (white);
    g.fillPath (cap, juce::AffineTransform::translation (0.0f, -1.0f));
    g.setColour (black);
    g.fillPath (cap, juce::AffineTransform::translation (0.0f, 1.0f));
    // The radial gradient is centred above the middle and reaches the edge colour just past the
    // bottom, so the cap's lower part is darker.
    g.setGradientFill (juce::ColourGradient (capCentreColour, (float) centreX, (float) (centreY - 0.6 * radius),
                                             capEdgeColour, (float) centreX, (float) (centreY + radius + 0.1), true));
    g.fillPath (cap);

    juce::Path pointer;
    // The pointer is built pointing straight up from the origin: 3 units wide, lying in the outer
    // half of the cap's radius. The rotation then swings it to the value angle about the knob
    // centre.
    pointer.addRectangle ((float) (-1.5 * unit), (float) (2.0 * unit - 0.8 * radius), (float) (3.0 * unit),
                          (float) (0.4 * radius));
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated ((float) centreX, (float) centreY));
    DrawShadow (g, pointer, black, 0.5 * unit, (int) unit);
    g.setColour (pointerColour);
    g.fillPath (pointer);
}

std::vector<float> QuorvelLookAndFeel::TickPositions (const juce::Slider& slider)
{
    const auto range = slider.getRange();
    // The step is a fraction of the range. For example, interval 1 over 0..10 gives 0.1, which is
    // eleven ticks. Interval 0 gives 0, an empty range gives NaN or infinity, and all of these
    // fall back.
    float step = (float) (slider.getInterval() / (range.getEnd() - range.getStart()));

    if (step > largestTickStep || step < smallestTickStep || std::isnan (step))
        step = fallbackTickStep;

    std::vector<float> positions;
    // The bound of 1.01 rather than 1 keeps the last tick when float sums overshoot, as ten steps
    // of 0.1 do.
    for (float position = 0.0f; position <= 1.01f; position += step)
        positions.push_back (position);
    return positions;
}

void QuorvelLookAndFeel::AddSteps (juce::Graphics& g, juce::Slider& slider, float startAngle, float endAngle,
                                   double radius, double unit, double centreX, double centreY, double tickLength,
                                   bool raised)
{
    // Raised ticks are wider than recessed ones, so the recessed ones drawn over them leave an
    // edge.
    const double tickWidth = (double) (raised ? 0.707f : 0.4f) * unit;

    juce::Path tick;
    // The tick starts one unit inside the radius and runs tickLength toward the centre, at angle
    // zero.
    tick.addRectangle ((float) -tickWidth, (float) -(radius - unit), (float) tickWidth, (float) tickLength);

    for (const float position : TickPositions (slider))
    {
        const float angle = startAngle + position * (endAngle - startAngle);
        juce::Path rotated (tick);
        rotated.applyTransform (juce::AffineTransform::rotation (angle).translated ((float) centreX, (float) centreY));

        if (raised)
        {
            // A light shadow shifted down under the black tick gives it a lit lower edge.
            DrawShadow (g, rotated, raisedTickEdgeColour, 0.1 * unit, (int) (0.25 * unit));
            g.setColour (black);
        }
        else
        {
            g.setColour (recessedTickColour);
        }

        g.fillPath (rotated);
    }
}

void QuorvelLookAndFeel::setColorZones (ParameterSlider* slider, ColorZones zones)
{
    // The ParameterSlider pointer is stored as the Slider pointer that drawRotarySlider looks up
    // with the slider's address.
    colorZones.emplace (slider, std::move (zones));
}
