// The plug-in's editor window, and the notice the Standalone app shows in it without audio output.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "LookAndFeel.h"
#include "Meters.h"
#include "ParameterSlider.h"
#include "PlatformServices.h"
#include "PluginProcessor.h"

#include <array>
#include <functional>

// The Standalone's line about its audio output: shown while no output device is open, with a
// button that opens the audio settings. It sits in the panel's free corner, between the tick
// boxes and the meters.
class AudioDeviceNotice : public juce::Component,
                          private juce::ChangeListener
{
public:
    AudioDeviceNotice();
    ~AudioDeviceNotice() override;

    // Follows this device manager from now on: visible exactly while it has no open output.
    // openSettings runs when the user clicks the button.
    void Watch (juce::AudioDeviceManager& manager, std::function<void()> openSettings);

    void resized() override;

    juce::Label message;
    juce::TextButton settingsButton;

private:
    // An open device with at least one active output channel.
    static bool HasOpenOutput (juce::AudioDeviceManager& manager);

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void ShowWhileNoOutput();

    juce::AudioDeviceManager* deviceManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceNotice)
};

// The plug-in's fixed 700 x 400 window: ten knobs and three tick boxes bound to the
// processor's parameters, and views of the processor's three meters. A 16 ms timer copies every
// parameter into its control and ticks the meters. A host's display scale (setScaleFactor)
// transforms the whole window, which then draws at the screen's resolution. The window-manager
// atoms come first, so that they exist before the framework opens its display for the window.
class KestroCompressorAudioProcessorEditor : private PlatformServices::WindowManagerAtoms,
                                             public juce::AudioProcessorEditor,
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

    // Adds the notice that says, while this device manager has no open output, that none is
    // open, with a button that runs openAudioSettings. Running in the Standalone app, the editor
    // does so itself with the app's device manager and audio settings dialog.
    void ShowAudioDeviceNotice (juce::AudioDeviceManager& manager, std::function<void()> openAudioSettings);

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
    MeterView outputLevelView;
    MeterView compressorReductionView;
    MeterView limiterReductionView;
    const int textHeight = 16;
    const int gridLeft = 15;
    const int gridTop = 65;
    const int columnWidth = 110;
    const int rowHeight = 140;
    const int knobMargin = 0;
    AudioDeviceNotice audioDeviceNotice; // a child only in the Standalone app

private:
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;

    // The knobs in binding order: threshold, ratio, attack, release, output gain, mode,
    // bass, lows, mids, highs.
    std::array<ParameterSlider*, 10> SlidersInOrder() noexcept;
    std::array<MeterView*, 3> MeterViews() noexcept;

    void NameControlsForScreenReaders();

    void PaintSensitivityPanel (juce::Graphics& g);
    void PaintCaptions (juce::Graphics& g);
    void PaintTitle (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroCompressorAudioProcessorEditor)
};
