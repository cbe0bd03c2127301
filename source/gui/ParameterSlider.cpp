// A rotary knob bound to one parameter's normalised value and value text.
#include "ParameterSlider.h"

ParameterSlider::ParameterSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
}

ParameterSlider::~ParameterSlider()
{
    if (parameter != nullptr)
        parameter->removeListener (&valueChangeListener);
}

void ParameterSlider::Assign (juce::AudioParameterFloatQuorvel* parameterToBind, juce::Slider::SliderStyle style)
{
    if (parameter != nullptr)
        parameter->removeListener (&valueChangeListener);

    parameter = parameterToBind;
    setSliderStyle (style);

    textFromValueFunction = [this] (double value) {
        return juce::String::fromUTF8 (parameter->GetValueAsText ((float) value).c_str());
    };

    SetRangeFromParameter();

    // What a screen reader announces and types: the parameter's name, and text read the way
    // the parameter reads a host's typed text.
    setTitle (parameter->name);
    valueFromTextFunction = [this] (const juce::String& text) {
        const juce::AudioProcessorParameter& hostView = *parameter;
        return (double) hostView.getValueForText (text);
    };

    setTextBoxStyle (juce::Slider::TextBoxBelow, true, 100, 20);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff909090));

    setVelocityBasedMode (false);
    setVelocityModeParameters (1.0, 1, 0.0, false);

    onDragStart = [this] {
        parameter->beginChangeGesture();
        const bool fine = juce::ModifierKeys::currentModifiers.isAltDown();
        setMouseDragSensitivity (fine ? FineDragPixelsForFullRange : DragPixelsForFullRange);
    };
    onDragEnd = [this] { parameter->endChangeGesture(); };

    setDoubleClickReturnValue (true, parameter->defaultNormalised, juce::ModifierKeys::ctrlModifier);

    parameter->addListener (&valueChangeListener);
}

void ParameterSlider::FollowParameter()
{
    const double shown = getValue();
    setValue (parameter->getValue(), juce::dontSendNotification);

    // A change made without notification is not announced by the framework.
    if (getValue() != shown)
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void ParameterSlider::SetRangeFromParameter()
{
    const auto modeCount = (int) parameter->modeNames.size();
    const int steps = parameter->steps;

    // A mode switch covers only its named positions. With fewer than two names (or steps)
    // there is no such span, and the knob steps like any other parameter.
    if (parameter->translation == juce::AudioParameterFloatQuorvel::Modes && modeCount >= 2 && steps >= 2)
    {
        const double maximum = (double) (modeCount - 1) / (double) (steps - 1);
        setRange (0.0, maximum, maximum / (double) (modeCount - 1));
    }
    else if (steps >= 2)
    {
        setRange (0.0, 1.0, 1.0 / (double) (steps - 1));
    }
    else
    {
        setRange (0.0, 1.0, 0.0);
    }
}
