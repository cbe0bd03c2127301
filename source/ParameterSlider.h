#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "AudioParameterFloatQuorvel.h"
#include "RelaxedAtomic.h"

// A rotary knob bound to one parameter: it works on the parameter's normalised value, steps
// as the parameter does and shows the parameter's own value text.
class ParameterSlider : public juce::Slider
{
public:
    // Notes that the bound parameter changed; the parameter calls it on whichever thread
    // changes it.
    struct ValueChangeListener : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { changed = true; }
        void parameterGestureChanged (int, bool) override {}

        RelaxedAtomic<bool> changed { true };
    };

    // Pixels of vertical drag for the whole travel; the fine drag (Alt held when the drag
    // starts) needs ten times as many.
    static constexpr int DragPixelsForFullRange = 250;
    static constexpr int FineDragPixelsForFullRange = 2500;

    ParameterSlider();
    ~ParameterSlider() override;

    // Binds the knob: stepping, value text, gestures, fine drag, reset to default.
    void Assign (juce::AudioParameterFloatQuorvel* parameterToBind, juce::Slider::SliderStyle style);

    juce::AudioParameterFloatQuorvel* parameter = nullptr;
    ValueChangeListener valueChangeListener;

private:
    void SetRangeFromParameter();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
