#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "LookAndFeel.h"
#include "ParameterSlider.h"
#include "PluginProcessor.h"

#include <array>

// The plug-in's fixed 700 x 400 window: ten knobs and three tick boxes bound to the
// processor's parameters, and the processor's three meters. A 16 ms timer copies every
// parameter into its control and ticks the meters.
class KestroCompressorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                             private juce::Slider::Listener,
                                             private juce::Button::Listener,
                                             private juce::Timer
{
public:
    static constexpr int TimerPeriodMs = 16;

    explicit KestroCompressorAudioProcessorEditor (KestroCompressorAudioProcessor& processorToEdit);
    ~KestroCompressorAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Copies every parameter's value into its control, without notifying anyone.
    void updateAllParameters();

    // One timer tick: follow the parameters, then tick the meters.
    void timerCallback() override;

    QuorvelLookAndFeel lookAndFeel;
    KestroCompressorAudioProcessor& processorRef;
    ParameterSlider modeSlider;
    juce::ToggleButton limiterToggle;
    juce::ToggleButton stereoLinkToggle;
    ParameterSlider thresholdSlider;
    ParameterSlider attackSlider;
    ParameterSlider releaseSlider;
    ParameterSlider ratioSlider;
    ParameterSlider outputGainSlider;
    ParameterSlider bassSlider;
    ParameterSlider highsSlider;
    ParameterSlider midsSlider;
    ParameterSlider lowsSlider;
    juce::ToggleButton listenToggle;
    const int textHeight = 16;
    const int gridLeft = 15;
    const int gridTop = 65;
    const int columnWidth = 110;
    const int rowHeight = 140;
    const int knobMargin = 0;

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // The knobs in binding order: threshold, ratio, attack, release, output gain, mode,
    // bass, lows, mids, highs.
    std::array<ParameterSlider*, 10> SlidersInOrder() noexcept;

    void PaintSensitivityPanel (juce::Graphics& g);
    void PaintCaptions (juce::Graphics& g);
    void PaintTitle (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroCompressorAudioProcessorEditor)
};
