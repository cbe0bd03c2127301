// The editor's knob, bound to one of the plug-in's parameters.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "AudioParameterFloatQuorvel.h"
#include "RelaxedAtomic.h"

// A rotary knob bound to one parameter: it works on the parameter's normalised value, steps
// as the parameter does and shows the parameter's own value text. Screen readers get the
// framework's slider: the parameter's name as its title and the shown text as its value.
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

    // Binds the knob: stepping, value text, gestures, fine drag, reset to default, and the
    // name and text reading that screen readers use.
    void Assign (juce::AudioParameterFloatQuorvel* parameterToBind, juce::Slider::SliderStyle style);

    // Shows the parameter's current value without notifying the slider's listeners (so
    // nothing is written back), and tells screen readers when what the knob shows changed.
    void FollowParameter();

    juce::AudioParameterFloatQuorvel* parameter = nullptr;
    ValueChangeListener valueChangeListener;

private:
    void SetRangeFromParameter();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
