// Offscreen drawing, synthetic mouse input and host-side listening for the editor tests.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

// Offscreen drawing, synthetic mouse input and host-side listening for editor tests.
namespace EditorTesting
{
// Draws a component and its children into an image, as the window would show it.
inline juce::Image Render (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

inline bool Near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
           && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

inline int CountPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& match)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (match (image.getPixelAt (x, y)))
                ++count;
    return count;
}

inline int CountColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0)
{
    return CountPixels (image, area, [=] (juce::Colour pixel) { return Near (pixel, colour, tolerance); });
}

// A mouse gesture on one component, made of hand-built events. The modifier keys of the
// press are also made current for its duration, as the windowing system does.
class Mouse
{
public:
    explicit Mouse (juce::Component& target) : component (target) {}

    ~Mouse() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }

    void Press (juce::Point<float> position, juce::ModifierKeys keys = {}, int clicks = 1)
    {
        mods = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        juce::ModifierKeys::currentModifiers = mods;
        downPosition = lastPosition = position;
        downTime = juce::Time::getCurrentTime();
        component.mouseDown (Event (position, clicks, false));
    }

    void DragTo (juce::Point<float> position)
    {
        component.mouseDrag (Event (position, 1, true));
        lastPosition = position;
    }

    void Release()
    {
        component.mouseUp (Event (lastPosition, 1, lastPosition != downPosition));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    }

    // Two clicks in a row; the framework reports the second press as a double-click.
    void DoubleClick (juce::Point<float> position)
    {
        Press (position);
        Release();
        Press (position, {}, 2);
        component.mouseDoubleClick (Event (position, 2, false));
        Release();
    }

    // A press, a straight drag by (dx, dy) in the given number of moves, and the release.
    void Drag (juce::Point<float> from, juce::Point<float> by, int moves = 10, juce::ModifierKeys keys = {})
    {
        Press (from, keys);
        for (int i = 1; i <= moves; ++i)
            DragTo (from + by * ((float) i / (float) moves));
        Release();
    }

private:
    juce::MouseEvent Event (juce::Point<float> position, int clicks, bool dragged) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition,
                                 downTime, clicks, dragged);
    }

    juce::Component& component;
    juce::ModifierKeys mods;
    juce::Point<float> downPosition, lastPosition;
    juce::Time downTime;
};

// The two ways a user returns a knob to its default, each pressed at `position`.
inline std::vector<std::pair<const char*, std::function<void (Mouse&)>>> ResetClicks (juce::Point<float> position)
{
    return { { "double-click", [position] (Mouse& mouse) { mouse.DoubleClick (position); } },
             { "Control-click", [position] (Mouse& mouse) {
                  mouse.Press (position, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
                  mouse.Release();
              } } };
}

// What a host hears from the processor: value changes and change gestures, in order.
struct HostEar : public juce::AudioProcessorListener
{
    struct Heard
    {
        enum Kind
        {
            valueChange,
            gestureBegin,
            gestureEnd
        } kind;
        int parameterIndex;
        float value;
    };

    explicit HostEar (juce::AudioProcessor& processorToHear) : processor (processorToHear)
    {
        processor.addListener (this);
    }

    ~HostEar() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        heard.push_back ({ Heard::valueChange, index, newValue });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        heard.push_back ({ Heard::gestureBegin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        heard.push_back ({ Heard::gestureEnd, index, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int Count (Heard::Kind kind) const
    {
        int count = 0;
        for (const auto& item : heard)
            count += item.kind == kind ? 1 : 0;
        return count;
    }

    juce::AudioProcessor& processor;
    std::vector<Heard> heard;
};
} // namespace EditorTesting
