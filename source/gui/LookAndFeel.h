// The editor's look and feel: knobs, text buttons, tick boxes and fonts.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PlatformServices.h"

#include <map>
#include <vector>

class ParameterSlider;

// The editor's drawing of knobs and text buttons, and its fonts. Knobs get a ring of ticks
// that follows their stepping, a value arc coloured by zones, and a domed cap with a pointer.
class QuorvelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Position along the travel (0 = start, 1 = end) -> colour of the arc up to it.
    using ColorZones = std::map<float, juce::Colour>;

    // Every default sans-serif text of the plug-in asks for this typeface.
    static constexpr const char* DefaultTypefaceName = PlatformServices::PluginTypefaceName;

    QuorvelLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getLabelFont (juce::Label& label) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosition,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Draws the ring of tick marks: raised ones (black with a light edge) under the value
    // arc, recessed ones (translucent) over it.
    void AddSteps (juce::Graphics& g, juce::Slider& slider, float startAngle, float endAngle,
                   double radius, double unit, double centreX, double centreY, double tickLength, bool raised);

    // The first table given for a slider stays in force.
    void setColorZones (ParameterSlider* slider, ColorZones zones);

    // Where AddSteps puts its ticks, as positions along the travel.
    static std::vector<float> TickPositions (const juce::Slider& slider);

    std::map<const juce::Slider*, ColorZones> colorZones;
    float fontSize = 16.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelLookAndFeel)
};
