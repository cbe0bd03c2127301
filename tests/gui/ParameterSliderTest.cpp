// The parameter knob: binding, stepping, value texts and gestures reported to the host.
#include "CompressorFixture.h"
#include "EditorTesting.h"
#include "ParameterSlider.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using Param = juce::AudioParameterFloatQuorvel;
using EditorTesting::HostEar;
using EditorTesting::Mouse;

// The point where every drag and reset click in these tests starts, in the knob's own coordinates;
// it lies inside the 110 x 110 bounds that BoundSlider gives.
const juce::Point<float> knobCentre { 55.0f, 50.0f };

// A knob as the editor lays it out, bound to one of the compressor's parameters.
struct BoundSlider
{
    // Assign binds the knob first. The bounds then give it the editor's 110 x 110 size, so that
    // mouse events at knobCentre fall inside it and drag distances are measured against a real
    // size.
    explicit BoundSlider (Param* parameter)
    {
        slider.Assign (parameter, juce::Slider::RotaryVerticalDrag);
        slider.setBounds (0, 0, 110, 110);
    }

    ParameterSlider slider;
};

// Reads the knob's text box by finding the first Label among the slider's children. When there is
// no such child, it returns a marker string, so a missing box shows up as a readable mismatch in
// the failure message.
juce::String TextBoxText (const juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return "<no text box>";
}

// A knob that has not been assigned has no parameter and already has the rotary drag style. Its
// listener's changed flag starts out set.
TEST (ParameterSlider, UnboundUntilAssigned)
{
    ParameterSlider slider;
    EXPECT_EQ (slider.parameter, nullptr);
    EXPECT_TRUE (slider.valueChangeListener.changed);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
}

// Assign makes the slider's range follow the parameter's steps. A continuous parameter keeps the
// full 0 to 1 range with a free interval. A named-mode parameter's range stops at its last named
// position. Ten steps give an interval of 1/9, so two modes sit at 0 and 1/9. Five steps give an
// interval of 0.25, so three modes sit at 0, 0.25 and 0.5.
TEST (ParameterSlider, RangeFollowsTheParameterSteps)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<Param> parameter;
        double maximum;
        double interval;
    };
    const std::vector<std::string> twoModes { "Soft", "Hard" };
    const std::vector<std::string> threeModes { "A", "B", "C" };
    const Case cases[] = {
        { "continuous", std::make_shared<Param> ("p", "P", 0.0f, 1.0f, 0.5f, Param::Linear, ""), 1.0, 0.0 },
        { "two modes of ten steps", std::make_shared<Param> ("m", "M", 0.0f, 1.0f, 1, twoModes, 10), 1.0 / 9.0, 1.0 / 9.0 },
        { "three modes of five steps", std::make_shared<Param> ("m", "M", 0.0f, 1.0f, 0, threeModes, 5), 0.5, 0.25 },
    };

    for (const auto& c : cases)
    {
        // Names the failing case in gtest's output, because all three cases share the same
        // assertions.
        SCOPED_TRACE (c.name);
        ParameterSlider slider;
        slider.Assign (c.parameter.get(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (slider.getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (slider.getMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ (slider.getInterval(), c.interval);
    }
}

// A linear parameter given five steps makes the knob snap every value set on it to one of five
// evenly spaced positions. Sweeping 0 to 1 in steps of 0.01 collects the distinct values it lands
// on.
TEST (ParameterSlider, StepsOfAPlainParameterGiveEvenPositions)
{
    auto parameter = std::make_shared<Param> ("p", "P", 0.0f, 1.0f, 0.5f, Param::Linear, "");
    parameter->steps = 5;
    ParameterSlider slider;
    slider.Assign (parameter.get(), juce::Slider::RotaryVerticalDrag);

    std::set<double> reached;
    // The accumulated 0.01 steps need not land exactly on 1.0. The top position is then reached by
    // snapping a value close to 1.0.
    for (double wanted = 0.0; wanted <= 1.0; wanted += 0.01)
    {
        // Sets the value without notifying listeners, so only the slider's own snapping decides
        // the value that is read back.
        slider.setValue (wanted, juce::dontSendNotification);
        reached.insert (slider.getValue());
    }
    EXPECT_EQ (reached, (std::set<double> { 0.0, 0.25, 0.5, 0.75, 1.0 }));
}

// Drags of every length from 300 pixels down to 300 pixels up, in steps of 7, leave the mode knob
// only at its two named positions, 0 and 1/9, and never between them.
TEST (ParameterSlider, ModeKnobReachesOnlyTheNamedPositions)
{
    CompressorFixture fixture;
    BoundSlider knob (fixture.processor->modeParam);

    std::set<double> reached;
    for (int pixels = -300; pixels <= 300; pixels += 7)
    {
        // Each drag starts from the bottom position, so the result depends on that drag's length
        // alone.
        knob.slider.setValue (0.0, juce::dontSendNotification);
        // A negative pixel count gives a downward offset, which leaves the knob at 0. Upward
        // offsets can take it no higher than 1/9.
        Mouse (knob.slider).Drag (knobCentre, { 0.0f, (float) -pixels });
        reached.insert (knob.slider.getValue());
    }
    EXPECT_EQ (reached, (std::set<double> { 0.0, 1.0 / 9.0 }));
}

// A plain upward drag of 250 pixels covers the whole range from 0 to 1. With Alt held, the same
// range takes 2500 pixels, ten times finer.
TEST (ParameterSlider, DragCoversTheWholeTravel)
{
    struct Case
    {
        const char* name;
        juce::ModifierKeys keys;
        float fullRangePixels;
    };
    const Case cases[] = {
        { "plain drag", {}, 250.0f },
        { "Alt held: fine drag", juce::ModifierKeys (juce::ModifierKeys::altModifier), 2500.0f },
    };

    CompressorFixture fixture;
    BoundSlider knob (fixture.processor->attackParam);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case restarts at 0, because the previous case ended at 0 only if its last step
        // passed.
        knob.slider.setValue (0.0, juce::dontSendNotification);

        Mouse (knob.slider).Drag (knobCentre, { 0.0f, -0.5f * c.fullRangePixels }, 10, c.keys);
        // Half the full-range distance moves the knob by half the range, from 0 to 0.5.
        EXPECT_NEAR (knob.slider.getValue(), 0.5, 1e-9);

        // Starting from 0.5, a full-range drag would go past 1.5, so the value stops at the top,
        // exactly 1.0.
        Mouse (knob.slider).Drag (knobCentre, { 0.0f, -c.fullRangePixels }, 10, c.keys);
        EXPECT_DOUBLE_EQ (knob.slider.getValue(), 1.0);

        // A full-range drag downward from 1.0 returns exactly to the bottom.
        Mouse (knob.slider).Drag (knobCentre, { 0.0f, c.fullRangePixels }, 10, c.keys);
        EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.0);
    }
}

// A drag on a knob bound to release reaches the host as a single gesture. Exactly two events are
// recorded, a begin and an end, with nothing between them, and both carry release's index.
TEST (ParameterSlider, OneGesturePerDrag)
{
    CompressorFixture fixture;
    BoundSlider knob (fixture.processor->releaseParam);
    HostEar host (*fixture.processor);

    Mouse (knob.slider).Drag (knobCentre, { 0.0f, -100.0f }, 20);

    // The index comes from the parameter itself, so the check holds whatever order the processor
    // registers its parameters in.
    const int index = fixture.processor->releaseParam->getParameterIndex();
    ASSERT_EQ (host.heard.size(), 2u);
    EXPECT_EQ (host.heard.front().kind, HostEar::Heard::gestureBegin);
    EXPECT_EQ (host.heard.back().kind, HostEar::Heard::gestureEnd);
    EXPECT_EQ (host.heard.front().parameterIndex, index);
    EXPECT_EQ (host.heard.back().parameterIndex, index);
}

// Each reset click that EditorTesting supplies returns the threshold knob to the parameter's
// default position, and the text box then reads the default's text, including its two leading
// spaces.
TEST (ParameterSlider, DoubleClickOrControlClickReturnsToTheDefault)
{
    CompressorFixture fixture;
    BoundSlider knob (fixture.processor->thresholdParam);

    for (const auto& [name, click] : EditorTesting::ResetClicks (knobCentre))
    {
        SCOPED_TRACE (name);
        // Moves the knob away from the default before each click, so that a click which does
        // nothing fails the check.
        knob.slider.setValue (0.25, juce::dontSendNotification);
        Mouse mouse (knob.slider);
        click (mouse);
        EXPECT_DOUBLE_EQ (knob.slider.getValue(), (double) fixture.processor->thresholdParam->defaultNormalised);
        EXPECT_EQ (TextBoxText (knob.slider), "  0 dB");
    }
}

// The text box is read-only and sits below the knob at 100 x 20. For each position, it shows the
// same text that the parameter gives for that normalised value.
TEST (ParameterSlider, ReadOnlyTextBoxShowsTheParameterText)
{
    CompressorFixture fixture;
    auto* threshold = fixture.processor->thresholdParam;
    BoundSlider knob (threshold);

    EXPECT_FALSE (knob.slider.isTextBoxEditable());
    EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 100);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 20);

    for (const double value : { 0.0, 0.3, 0.8, 1.0 })
    {
        SCOPED_TRACE (value);
        knob.slider.setValue (value, juce::dontSendNotification);
        // The value is narrowed to float because that is what GetValueAsText takes. The box's text
        // is compared as a std::string.
        EXPECT_EQ (TextBoxText (knob.slider).toStdString(), threshold->GetValueAsText ((float) value));
    }
}

// Once the knob is bound, a change made to the parameter itself, not through the knob, sets the
// listener's flag.
TEST (ParameterSlider, ListenerNotesParameterChanges)
{
    CompressorFixture fixture;
    auto* ratio = fixture.processor->ratioParam;
    BoundSlider knob (ratio);

    // Clears the flag by hand, so that only the change below can set it again.
    knob.slider.valueChangeListener.changed = false;
    ratio->setValueNotifyingHost (0.3f);
    EXPECT_TRUE (knob.slider.valueChangeListener.changed);
}
} // namespace
