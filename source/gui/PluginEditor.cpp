// The plug-in's 700 x 400 editor: knobs, tick boxes, meters and the painted panel.
#include "PluginEditor.h"

#include "ParameterTable.h"
#include "SwitchParameter.h"

#if JucePlugin_Build_Standalone
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

#include <cstdio>

namespace
{
// The editor's size is fixed: the constructor passes these values as both its size and its minimum
// and maximum resize limits.
constexpr int editorWidth = 700;
constexpr int editorHeight = 400;
// PaintSensitivityPanel uses this same offset to locate the highs caption, so the panel keeps
// enclosing that caption when this value changes.
constexpr int captionOverlap = 9; // a knob's caption starts this far above the knob
constexpr int tickBoxIndent = 14;
constexpr int tickBoxWidth = 250;
// The caption is drawn at the toggle's x plus 25 and given the toggle's width minus 25, so a
// 250-wide toggle leaves 225 pixels for its caption text.
constexpr int tickBoxCaptionIndent = 25; // the caption follows the tick box's square
constexpr int meterWidth = 50;
constexpr int meterTop = 32;

// Printed after the version number in the title bar. The formatted line has to fit PaintTitle's
// 64-byte buffer, or it is cut short.
const char* const makerAddress = JucePlugin_ManufacturerWebsite;
const char* const title = "Quorvel's Kestro Compressor";

const juce::Colour backgroundColour { 0xff586058 };
const juce::Colour panelColour { 0xff505850 };
const juce::Colour panelBorderListeningColour { 0xffe0f4e0 };
const juce::Colour panelBorderColour { 0xff303630 };
const juce::Colour captionColour { 0xffffffff };
const juce::Colour titleBarColour { 0xff000000 };
const juce::Colour versionColour { 0xff000000 };
const juce::Colour titleColour { 0xffd0d0d0 };

// The notice of the Standalone app without audio output, in the free area right of the tick
// boxes, below the sensitivity panel and left of the meters.
const juce::Rectangle<int> audioDeviceNoticeArea { 290, 333, 295, 62 };
// AudioDeviceNotice::resized lays out the notice with these values. The message takes y 0 to 20
// and the button y 28 to 52, which fits inside the 62-pixel-high notice area.
const juce::Colour noticeColour { 0xffffd060 };
const char* const noOutputMessage = "No audio output device is open.";
const char* const audioSettingsLabel = "Audio settings...";
constexpr int noticeMessageHeight = 20;
constexpr int noticeButtonTop = 28;
constexpr int noticeButtonWidth = 130;
constexpr int noticeButtonHeight = 24;

// The same corner size is used to fill the panel and to draw its outline, so the border follows
// the fill's rounded corners.
constexpr float panelCornerSize = 7.0f;
constexpr float panelBorderThickness = 0.6667f;
constexpr float versionFontHeight = 12.5f;

// Attack and release: red at the extremes of their travel, green in the middle.
QuorvelLookAndFeel::ColorZones TimeZones()
{
    // Keys ascend, and the list mirrors around the middle (0.1/0.9 and 0.3/0.7 share colours), so
    // both ends of the travel read the same.
    return { { 0.1f, juce::Colour (0xffff4000) },
             { 0.3f, juce::Colour (0xffffd820) },
             { 0.7f, juce::Colour (0xff60b030) },
             { 0.9f, juce::Colour (0xffffd820) },
             { 1.0f, juce::Colour (0xffff4000) } };
}

// Threshold: no arc above its last key, near 0 dB.
QuorvelLookAndFeel::ColorZones ThresholdZones()
{
    // Unlike the time zones these keys are not mirrored: the warning colours sit only at the low
    // end of the travel.
    return { { 0.18f, juce::Colour (0xffff4000) },
             { 0.3f, juce::Colour (0xffffd820) },
             { 0.6815f, juce::Colour (0xff60b030) } };
}
} // namespace

// The three views keep references to the processor's ballistics, so the processor has to outlive
// this editor.
KestroCompressorAudioProcessorEditor::KestroCompressorAudioProcessorEditor (KestroCompressorAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit), processorRef (processorToEdit),
      outputLevelView (processorToEdit.outputLevelMeter),
      compressorReductionView (processorToEdit.compressorReductionMeter),
      limiterReductionView (processorToEdit.limiterReductionMeter)
{
    setSize (editorWidth, editorHeight);
    // Some hosts (JUCE's LV2 client among them) pass resize requests straight to the editor:
    // a fixed window has to refuse them.
    setResizeLimits (editorWidth, editorHeight, editorWidth, editorHeight);

    auto& p = processorRef;
    const auto style = juce::Slider::RotaryVerticalDrag;
    // Assign sets each knob's range, text and gestures but not its value. Each knob first shows
    // its parameter's value on the first timer tick, through FollowParameter.
    thresholdSlider.Assign (p.thresholdParam, style);
    ratioSlider.Assign (p.ratioParam, style);
    attackSlider.Assign (p.attackParam, style);
    releaseSlider.Assign (p.releaseParam, style);
    outputGainSlider.Assign (p.outputGainParam, style);
    modeSlider.Assign (p.modeParam, style);
    bassSlider.Assign (p.sensBassParam, style);
    lowsSlider.Assign (p.sensLowParam, style);
    midsSlider.Assign (p.sensMidParam, style);
    highsSlider.Assign (p.sensHighParam, style);

    // The editor listens to every knob and toggle: sliderValueChanged and buttonClicked write user
    // changes to the parameters.
    for (auto* slider : SlidersInOrder())
        slider->addListener (this);

    for (auto* toggle : { &stereoLinkToggle, &limiterToggle, &listenToggle })
        toggle->addListener (this);

    // Zones are registered per slider pointer, so only these three knobs get coloured arcs.
    lookAndFeel.setColorZones (&attackSlider, TimeZones());
    lookAndFeel.setColorZones (&releaseSlider, TimeZones());
    lookAndFeel.setColorZones (&thresholdSlider, ThresholdZones());

    for (auto* slider : SlidersInOrder())
        addAndMakeVisible (slider);

    for (auto* toggle : { &stereoLinkToggle, &limiterToggle, &listenToggle })
        addAndMakeVisible (toggle);

    for (auto* meter : MeterViews())
        addAndMakeVisible (meter);

    // Screen-reader names are set once here; the knobs already took theirs in Assign.
    NameControlsForScreenReaders();
    // Set after the children are added so they pick up this look and feel. The destructor resets
    // it before the lookAndFeel member is destroyed.
    setLookAndFeel (&lookAndFeel);

#if JucePlugin_Build_Standalone
    // Only the Standalone wrapper has a holder, and getInstance can still return null, in which
    // case no notice is ever added. The lambda captures the holder's raw pointer.
    if (processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (auto* holder = juce::StandalonePluginHolder::getInstance())
            ShowAudioDeviceNotice (holder->deviceManager, [holder] { holder->showAudioSettingsDialog(); });
#endif

    // The timer is started last, so its first callback finds every knob bound and every child
    // added.
    startTimer (TimerPeriodMs);
}

KestroCompressorAudioProcessorEditor::~KestroCompressorAudioProcessorEditor()
{
    // The timer is stopped first, so no callback runs on a half-destroyed editor.
    stopTimer();
    // The look and feel is detached before the lookAndFeel member is destroyed, because JUCE
    // asserts if a LookAndFeel is deleted while a component still uses it.
    setLookAndFeel (nullptr);
}

// The knobs take their parameters' names when bound; the tick boxes and meters, whose captions
// are painted, are named here.
void KestroCompressorAudioProcessorEditor::NameControlsForScreenReaders()
{
    setTitle (title);
    stereoLinkToggle.setTitle (processorRef.linkParam->name);
    limiterToggle.setTitle (processorRef.limiterParam->name);
    listenToggle.setTitle (processorRef.listenParam->name);
    outputLevelView.setTitle ("Output level");
    compressorReductionView.setTitle ("Compressor gain reduction");
    limiterReductionView.setTitle ("Limiter gain reduction");
}

void KestroCompressorAudioProcessorEditor::ShowAudioDeviceNotice (juce::AudioDeviceManager& manager,
                                                                  std::function<void()> openAudioSettings)
{
    // The notice is added hidden; Watch then decides whether it shows.
    addChildComponent (audioDeviceNotice);
    audioDeviceNotice.Watch (manager, std::move (openAudioSettings));
}

// The order matches the grid: the first five are the top row left to right and the rest the bottom
// row. Listener setup, visibility and FollowParameter all go through this list.
std::array<ParameterSlider*, 10> KestroCompressorAudioProcessorEditor::SlidersInOrder() noexcept
{
    return { &thresholdSlider, &ratioSlider, &attackSlider, &releaseSlider, &outputGainSlider,
             &modeSlider, &bassSlider, &lowsSlider, &midsSlider, &highsSlider };
}

std::array<MeterView*, 3> KestroCompressorAudioProcessorEditor::MeterViews() noexcept
{
    return { &outputLevelView, &compressorReductionView, &limiterReductionView };
}

//==============================================================================
void KestroCompressorAudioProcessorEditor::resized()
{
    // Each knob is a square of the smaller cell side minus the margin, offset by half the margin
    // inside its cell. For example, a 100-wide column, 120-high row and margin 10 give 90-pixel
    // knobs, with column 2 starting at gridLeft + 205.
    const int size = juce::jmin (rowHeight, columnWidth) - knobMargin;
    const int half = knobMargin / 2;
    const auto column = [this, half] (int c) { return gridLeft + c * columnWidth + half; };
    const int row1 = gridTop + half;
    const int row2 = gridTop + rowHeight + half;

    thresholdSlider.setBounds (column (0), row1, size, size);
    ratioSlider.setBounds (column (1), row1, size, size);
    attackSlider.setBounds (column (2), row1, size, size);
    releaseSlider.setBounds (column (3), row1, size, size);
    outputGainSlider.setBounds (column (4), row1, size, size);
    modeSlider.setBounds (column (0), row2, size, size);
    bassSlider.setBounds (column (1), row2, size, size);
    lowsSlider.setBounds (column (2), row2, size, size);
    midsSlider.setBounds (column (3), row2, size, size);
    highsSlider.setBounds (column (4), row2, size, size);

    // The listen, link and limiter boxes stack one text height apart. The limiter's y works out to
    // listen's y plus 2 * textHeight, directly below link.
    const int tickBoxX = gridLeft + knobMargin + tickBoxIndent;
    const int tickBoxTop = gridTop + half + 2 * rowHeight - 10;
    listenToggle.setBounds (tickBoxX, tickBoxTop, tickBoxWidth, textHeight);
    stereoLinkToggle.setBounds (tickBoxX, tickBoxTop + textHeight, tickBoxWidth, textHeight);
    limiterToggle.setBounds (tickBoxX, gridTop + half + 2 * (rowHeight + textHeight) - 10, tickBoxWidth, textHeight);

    const int width = getWidth();
    const int height = getHeight();
    // At 400 pixels high, 400 * 0.6666667 truncates to a split of 266. The compressor meter then
    // spans y 32 to 261 and the limiter meter 266 to 395, level with the output meter's 32 to 395.
    // The reduction meters sit at x 590, five pixels left of the output meter at 645.
    const int split = (int) ((float) height * 0.6666667f); // the compressor's meter takes two thirds
    outputLevelView.setBounds (width - 55, meterTop, meterWidth, height - 37);
    compressorReductionView.setBounds (width - 110, meterTop, meterWidth, split - 37);
    limiterReductionView.setBounds (width - 110, split, meterWidth, height - split - 5);

    // The notice spans x 290 to 585, ending just left of the reduction meters at 590.
    audioDeviceNotice.setBounds (audioDeviceNoticeArea);
}

//==============================================================================
void KestroCompressorAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // Knob values are already normalised, so they pass straight to the parameter. A slider without
    // a bound parameter writes nothing but still requests a pre-calculation below.
    if (auto* parameterSlider = dynamic_cast<ParameterSlider*> (slider);
        parameterSlider != nullptr && parameterSlider->parameter != nullptr)
        parameterSlider->parameter->setValueNotifyingHost ((float) slider->getValue());

    processorRef.RequestPreCalculate();
}

void KestroCompressorAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // A toggle's state maps to the ends of the normalised range, 0 for off and 1 for on.
    const float value = button->getToggleState() ? 1.0f : 0.0f;

    if (button == &limiterToggle)
        processorRef.limiterParam->setValueNotifyingHost (value);
    else if (button == &stereoLinkToggle)
        processorRef.linkParam->setValueNotifyingHost (value);
    else if (button == &listenToggle)
        processorRef.listenParam->setValueNotifyingHost (value);

    processorRef.RequestPreCalculate();
}

void KestroCompressorAudioProcessorEditor::timerCallback()
{
    // Parameters are shown first, then each ballistics advances one tick, then the views are
    // marked for repaint. A view's repaint dirties its area, so the editor's paint redraws it
    // there with PaintGfx.
    updateAllParameters();
    processorRef.outputLevelMeter.Tick();
    processorRef.compressorReductionMeter.Tick();
    processorRef.limiterReductionMeter.Tick();

    for (auto* meter : MeterViews())
        meter->repaint();
}

void KestroCompressorAudioProcessorEditor::updateAllParameters()
{
    for (auto* slider : SlidersInOrder())
        slider->FollowParameter();

    // Without notification, setting a toggle does not call buttonClicked, so a displayed value is
    // never written back to its parameter.
    stereoLinkToggle.setToggleState (IsOn (*processorRef.linkParam), juce::dontSendNotification);
    listenToggle.setToggleState (IsOn (*processorRef.listenParam), juce::dontSendNotification);
    limiterToggle.setToggleState (IsOn (*processorRef.limiterParam), juce::dontSendNotification);
}

//==============================================================================
void KestroCompressorAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Later drawing covers earlier drawing: background, then panel, meters, captions and finally
    // the title bar.
    g.fillAll (backgroundColour);
    PaintSensitivityPanel (g);

    for (auto* meter : MeterViews())
        meter->PaintGfx (g);

    PaintCaptions (g);
    PaintTitle (g);
}

void KestroCompressorAudioProcessorEditor::PaintSensitivityPanel (juce::Graphics& g)
{
    // This rectangle matches the one PaintCaptions uses for the highs caption. The union with the
    // bass knob spans the whole bottom row. reduced (2, -11) narrows it by 2 pixels per side and
    // grows it by 11 pixels at top and bottom.
    const auto highsCaption = juce::Rectangle<int> (highsSlider.getX(), highsSlider.getY() - captionOverlap,
                                                    highsSlider.getWidth(), textHeight);
    const auto panel = bassSlider.getBounds().toFloat().getUnion (highsCaption.toFloat()).reduced (2.0f, -11.0f);

    g.setColour (panelColour);
    g.fillRoundedRectangle (panel, panelCornerSize);

    // The border lights up while the detector's signal is being listened to.
    g.setColour (listenToggle.getToggleState() ? panelBorderListeningColour : panelBorderColour);
    // The outline is drawn half a pixel outside the filled panel.
    g.drawRoundedRectangle (panel.expanded (0.5f), panelCornerSize, panelBorderThickness);
}

void KestroCompressorAudioProcessorEditor::PaintCaptions (juce::Graphics& g)
{
    g.setFont (juce::Font ((float) textHeight));
    g.setColour (captionColour);

    // Each caption is drawn captionOverlap pixels above its knob, centred across the knob's width
    // on a single line.
    const std::pair<const char*, const juce::Slider*> knobCaptions[] = {
        { ParameterTable::Get (ParameterTable::threshold).caption, &thresholdSlider },
        { ParameterTable::Get (ParameterTable::ratio).caption, &ratioSlider },
        { ParameterTable::Get (ParameterTable::attack).caption, &attackSlider },
        { ParameterTable::Get (ParameterTable::release).caption, &releaseSlider },
        { ParameterTable::Get (ParameterTable::output).caption, &outputGainSlider },
        { ParameterTable::Get (ParameterTable::mode).caption, &modeSlider },
        { ParameterTable::Get (ParameterTable::bass).caption, &bassSlider },
        { ParameterTable::Get (ParameterTable::lows).caption, &lowsSlider },
        { ParameterTable::Get (ParameterTable::mids).caption, &midsSlider },
        { ParameterTable::Get (ParameterTable::highs).caption, &highsSlider },
    };

    for (const auto& [caption, slider] : knobCaptions)
        g.drawFittedText (caption, slider->getX(), slider->getY() - captionOverlap, slider->getWidth(), textHeight,
                          juce::Justification::centred, 1);

    const std::pair<const char*, const juce::Button*> tickBoxCaptions[] = {
        { ParameterTable::Get (ParameterTable::listen).caption, &listenToggle },
        { ParameterTable::Get (ParameterTable::link).caption, &stereoLinkToggle },
        { ParameterTable::Get (ParameterTable::limiter).caption, &limiterToggle },
    };

    // Tick-box captions start to the right of the box's square, 2 pixels above the toggle and 3
    // pixels taller than textHeight. The width is clamped at zero for toggles narrower than the
    // indent.
    for (const auto& [caption, toggle] : tickBoxCaptions)
        g.drawFittedText (caption, toggle->getX() + tickBoxCaptionIndent, toggle->getY() - 2,
                          juce::jmax (toggle->getWidth() - tickBoxCaptionIndent, 0), textHeight + 3,
                          juce::Justification::left, 1);
}

void KestroCompressorAudioProcessorEditor::PaintTitle (juce::Graphics& g)
{
    const int width = getWidth();

    g.setColour (titleBarColour);
    // The bar is textHeight + 11 pixels high; the title is drawn at y 6 within it and the version
    // line below it at y 27.
    g.fillRect (0, 0, width, textHeight + 11);

    char version[64];
    // snprintf always null-terminates, cutting the text at 63 characters if the website string is
    // long.
    std::snprintf (version, sizeof (version), "version %d - %s", juce::AudioProcessorQuorvel::VersionNumber,
                   makerAddress);
    g.setColour (versionColour);
    g.setFont (juce::Font (versionFontHeight));
    g.drawFittedText (version, 7, 27, width - 7, textHeight, juce::Justification::centred, 1);

    g.setColour (titleColour);
    g.setFont (juce::Font ((float) textHeight));
    g.drawFittedText (title, 7, 6, width - 7, textHeight, juce::Justification::centred, 1);
}

//==============================================================================
AudioDeviceNotice::AudioDeviceNotice()
{
    message.setText (noOutputMessage, juce::dontSendNotification);
    message.setFont (message.getFont().boldened());
    message.setColour (juce::Label::textColourId, noticeColour);
    message.setJustificationType (juce::Justification::centredLeft);
    // With no border, the message text starts at the left edge, in line with the settings button.
    message.setBorderSize ({});
    settingsButton.setButtonText (audioSettingsLabel);

    addAndMakeVisible (message);
    addAndMakeVisible (settingsButton);
}

AudioDeviceNotice::~AudioDeviceNotice()
{
    // The notice unregisters itself, so the manager never calls back into a destroyed notice.
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);
}

void AudioDeviceNotice::Watch (juce::AudioDeviceManager& manager, std::function<void()> openSettings)
{
    // Re-watching first leaves the previous manager, so callbacks come from only one manager at a
    // time.
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);

    deviceManager = &manager;
    deviceManager->addChangeListener (this);
    settingsButton.onClick = std::move (openSettings);
    // Visibility is set at once from the device's current state, not only on its next change.
    ShowWhileNoOutput();
}

bool AudioDeviceNotice::HasOpenOutput (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    // An open output needs all three: a current device, that device open, and at least one active
    // output channel.
    return device != nullptr && device->isOpen() && ! device->getActiveOutputChannels().isZero();
}

void AudioDeviceNotice::resized()
{
    message.setBounds (0, 0, getWidth(), noticeMessageHeight);
    settingsButton.setBounds (0, noticeButtonTop, noticeButtonWidth, noticeButtonHeight);
}

// The device manager announces every device opened, closed or changed.
void AudioDeviceNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    ShowWhileNoOutput();
}

void AudioDeviceNotice::ShowWhileNoOutput()
{
    // With no manager being watched, the notice stays hidden.
    setVisible (deviceManager != nullptr && ! HasOpenOutput (*deviceManager));
}
