// The editor window: layout, bindings, painting, reset clicks, display scale, screen readers and
// the Standalone's audio device notice, drawn offscreen.
#include "CompressorFixture.h"
#include "EditorTesting.h"
#include "MessagePump.h"
#include "PluginEditor.h"
#include "Render.h"
#include "SwitchParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using EditorTesting::CountColour;
using EditorTesting::HostEar;
using EditorTesting::Mouse;
using EditorTesting::Near;
using Editor = KestroCompressorAudioProcessorEditor;

// Exact colours that the painted pictures are compared against. A change to the editor's palette
// must be matched in these constants.
const juce::Colour background { 0xff586058 };
const juce::Colour black { 0xff000000 };
const juce::Colour white { 0xffffffff };
const juce::Colour panelFill { 0xff505850 };
const juce::Colour levelColour { 0xff709800 };
const juce::Colour levelHoldColour { 0xffff4000 };

// Meter rectangles in editor coordinates. The compressor meter covers y 32 to 260 and the limiter
// meter covers y 266 to 394, in the same column at x 590, leaving a five-pixel gap between them.
// The level meter stands five pixels to their right, at x 645.
const juce::Rectangle<int> levelMeterArea { 645, 32, 50, 363 };
const juce::Rectangle<int> compressorMeterArea { 590, 32, 50, 229 };
const juce::Rectangle<int> limiterMeterArea { 590, 266, 50, 129 };

const juce::Point<float> knobCentre { 55.0f, 50.0f };

// A prepared compressor with its editor open, the controls already showing the parameters.
struct EditorFixture
{
    // Fails the test through an exception when the processor makes some other kind of editor,
    // because every test that uses the fixture dereferences the cast pointer. updateAllParameters
    // then puts the parameters' values on the controls before anything is drawn or clicked.
    EditorFixture()
    {
        EXPECT_TRUE (compressor.processor->hasEditor());
        editor.reset (dynamic_cast<Editor*> (compressor.processor->createEditor()));
        if (editor == nullptr)
            throw std::runtime_error ("createEditor made no KestroCompressorAudioProcessorEditor");
        editor->updateAllParameters();
    }

    KestroCompressorAudioProcessor& Processor() { return *compressor.processor; }

    juce::Image Draw() { return EditorTesting::Render (*editor); }

    // A second of a full-scale 1 kHz sine, then meter ticks as the editor's timer makes them.
    void PlayFullScaleSine (int ticks)
    {
        // Two channels of 44100 samples of a 1000 Hz sine at a 44100 Hz rate with amplitude 1.0,
        // fed to the processor in 512-sample blocks.
        auto sine = TestRender::Sine (2, 44100, 1000.0, 44100.0, 1.0f);
        TestRender::InBlocks (Processor(), sine, 512);
        // Each call performs the editor's timer work once, so the number of ticks decides how far
        // the meters have moved toward the level that was played.
        for (int i = 0; i < ticks; ++i)
            editor->timerCallback();
    }

    // Declared before the editor, so it is destroyed after it. The editor made by createEditor
    // belongs to this processor.
    CompressorFixture compressor;
    std::unique_ptr<Editor> editor;
};

// Automation as a host delivers it: the value is written into the parameter directly.
void HostWrites (juce::AudioProcessorParameter& parameter, float value)
{
    // setValue writes the value without calling any parameter listener or informing the host. The
    // editor learns of such a write only when its timer polls the parameters.
    parameter.setValue (value);
}

// The border is a 2/3-pixel line: its pixels are two thirds border, one third background.
juce::Colour BorderPixel (juce::Colour border)
{
    // Blends two thirds of the way from the background to the border colour. For the dark border
    // 0xff303630, the red channel goes from 88 toward 48, ending near 61.
    return background.interpolatedWith (border, 0.6667f);
}

// Returns the smallest rectangle, within an area, that holds every pixel within the given
// tolerance of a colour. It scans row by row and widens the rectangle with each match. When
// nothing matches, the rectangle stays empty, with zero width, which makes the width checks in the
// callers fail.
juce::Rectangle<int> Bounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    juce::Rectangle<int> found;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (Near (image.getPixelAt (x, y), colour, tolerance))
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
    return found;
}

//==============================================================================
TEST (EditorWindow, FixedSizeWithControlsAndMetersInPlace)
{
    EditorFixture fixture;
    auto& e = *fixture.editor;

    EXPECT_EQ (e.getWidth(), 700);
    EXPECT_EQ (e.getHeight(), 400);
    EXPECT_FALSE (e.isResizable());

    // A host that passes a resize request straight to the editor (as JUCE's LV2 client does).
    e.setBoundsConstrained ({ 0, 0, 900, 523 });
    // The editor keeps its fixed 700 x 400 size even when it is asked directly to grow to 900 x
    // 523.
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 700, 400));

    struct Placed
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // Knobs stand in two rows of five, 110 pixels apart, starting at x 15, with their tops at y 65
    // and 205. The tick boxes are 16 pixels high and stacked with listen on top, at y 335, 351 and
    // 367, although listen is the last tick box added. The array's order must match the order of
    // the children.
    const Placed layout[] = {
        { &e.thresholdSlider, { 15, 65, 110, 110 } },
        { &e.ratioSlider, { 125, 65, 110, 110 } },
        { &e.attackSlider, { 235, 65, 110, 110 } },
        { &e.releaseSlider, { 345, 65, 110, 110 } },
        { &e.outputGainSlider, { 455, 65, 110, 110 } },
        { &e.modeSlider, { 15, 205, 110, 110 } },
        { &e.bassSlider, { 125, 205, 110, 110 } },
        { &e.lowsSlider, { 235, 205, 110, 110 } },
        { &e.midsSlider, { 345, 205, 110, 110 } },
        { &e.highsSlider, { 455, 205, 110, 110 } },
        { &e.stereoLinkToggle, { 29, 351, 250, 16 } },
        { &e.limiterToggle, { 29, 367, 250, 16 } },
        { &e.listenToggle, { 29, 335, 250, 16 } },
        { &e.outputLevelView, levelMeterArea },
        { &e.compressorReductionView, compressorMeterArea },
        { &e.limiterReductionView, limiterMeterArea },
    };

    // The children in the order they are added: knobs, tick boxes, meters.
    ASSERT_EQ (e.getNumChildComponents(), 16);
    // The same index addresses both the editor's children and the expected layout, so inserting or
    // reordering a child shifts every later entry.
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (e.getChildComponent (i), layout[i].component);
        EXPECT_EQ (layout[i].component->getBounds(), layout[i].bounds);
        EXPECT_TRUE (layout[i].component->isVisible());
    }
}

TEST (EditorWindow, KnobsAreBoundToTheirParameters)
{
    EditorFixture fixture;
    auto& e = *fixture.editor;
    auto& p = fixture.Processor();

    const std::pair<ParameterSlider*, juce::AudioParameterFloatQuorvel*> bindings[] = {
        { &e.thresholdSlider, p.thresholdParam },
        { &e.ratioSlider, p.ratioParam },
        { &e.attackSlider, p.attackParam },
        { &e.releaseSlider, p.releaseParam },
        { &e.outputGainSlider, p.outputGainParam },
        { &e.modeSlider, p.modeParam },
        { &e.bassSlider, p.sensBassParam },
        { &e.lowsSlider, p.sensLowParam },
        { &e.midsSlider, p.sensMidParam },
        { &e.highsSlider, p.sensHighParam },
    };
    for (const auto& [slider, parameter] : bindings)
    {
        SCOPED_TRACE (parameter->paramID);
        EXPECT_EQ (slider->parameter, parameter);
        // The slider holds a double while the parameter holds a float, so the two are compared
        // within a tolerance instead of exactly.
        EXPECT_NEAR (slider->getValue(), (double) parameter->getValue(), 1e-7);
        // Every knob must draw with the editor's own look and feel.
        EXPECT_EQ (&slider->getLookAndFeel(), &e.lookAndFeel);
    }
}

//==============================================================================
TEST (EditorPainting, BackgroundPanelAndTitleBar)
{
    EditorFixture fixture;
    const auto image = fixture.Draw();

    // These spots are compared exactly, so they must lie away from any anti-aliased edge.
    EXPECT_EQ (image.getPixelAt (3, 100), background);
    EXPECT_EQ (image.getPixelAt (580, 390), background);

    // Panel behind the sensitivity knobs, 127, 185, 436 x 141, beside the knobs' caps.
    EXPECT_EQ (image.getPixelAt (131, 250), panelFill);
    // 560 and 323 lie just inside the panel's right and bottom edges, at 563 and 326. 124 lies
    // left of the border line, where the background shows.
    EXPECT_EQ (image.getPixelAt (560, 250), panelFill);
    EXPECT_EQ (image.getPixelAt (131, 323), panelFill);
    EXPECT_EQ (image.getPixelAt (124, 250), background);

    // Title bar: black across the width, the title inside it and centred.
    EXPECT_EQ (CountColour (image, { 0, 0, 700, 6 }, black), 700 * 6);
    // Rows 0 to 5 and rows 22 to 26 are entirely black. The title's glyphs lie in the rows between
    // them, which the search below covers.
    EXPECT_EQ (CountColour (image, { 0, 22, 700, 5 }, black), 700 * 5);
    // The search area spans x 7 to 699, so a title centred in that span has its centre near 353
    // rather than 350.
    const auto title = Bounds (image, { 7, 6, 693, 16 }, juce::Colour (0xffd0d0d0), 24);
    EXPECT_GT (title.getWidth(), 150);
    EXPECT_NEAR (title.getCentreX(), 353, 3);

    // Version line: black text on the background, just below the bar (left of the meters).
    const auto version = Bounds (image, { 7, 27, 580, 16 }, black, 40);
    // The search for the version line stops at x 587 to keep the meters out. Its text is still
    // expected to centre on the title's x of 353.
    EXPECT_GT (version.getWidth(), 120);
    EXPECT_NEAR (version.getCentreX(), 353, 3);
    EXPECT_GE (version.getY(), 27);
}

// Turning the listen switch on draws the sensitivity panel's border in the light colour, and
// turning it off draws it in the dark one. Each colour is checked as the blended pixel that
// BorderPixel gives.
TEST (EditorPainting, PanelBorderShowsTheListenSwitch)
{
    struct Case
    {
        float listen;
        juce::Colour border;
    };
    const Case cases[] = { { 1.0f, juce::Colour (0xffe0f4e0) }, { 0.0f, juce::Colour (0xff303630) } };

    EditorFixture fixture;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.listen);
        // The value is changed through the parameter, and updateAllParameters passes it to the
        // editor before the picture is taken.
        fixture.Processor().listenParam->setValueNotifyingHost (c.listen);
        fixture.editor->updateAllParameters();
        const auto image = fixture.Draw();

        // Top, bottom and left edges of the border around 126.5, 184.5, 437 x 142.
        for (const auto point : { juce::Point<int> (300, 184), juce::Point<int> (300, 326), juce::Point<int> (126, 250) })
        {
            // The three points sit on row 184, row 326 and column 126. Each is crossed by the
            // border line at 184.5, 326.5 and 126.5.
            SCOPED_TRACE (point.toString());
            EXPECT_TRUE (Near (image.getPixelAt (point.x, point.y), BorderPixel (c.border), 4))
                << image.getPixelAt (point.x, point.y).toDisplayString (true);
        }
    }
}

TEST (EditorPainting, CaptionsDrawOverTheKnobs)
{
    EditorFixture fixture;
    auto& e = *fixture.editor;
    const auto image = fixture.Draw();
    // A tolerance of 40 lets the anti-aliased edges of glyphs count as white.
    const auto isWhite = [] (juce::Colour pixel) { return Near (pixel, white, 40); };

    const std::pair<const char*, juce::Component*> knobs[] = {
        { "Threshold", &e.thresholdSlider },
        { "Ratio", &e.ratioSlider },
        { "Attack", &e.attackSlider },
        { "Release", &e.releaseSlider },
        { "Output gain", &e.outputGainSlider },
        { "Mode", &e.modeSlider },
        { "Bass", &e.bassSlider },
        { "Lows", &e.lowsSlider },
        { "Mids", &e.midsSlider },
        { "Highs", &e.highsSlider },
    };
    for (const auto& [caption, knob] : knobs)
    {
        SCOPED_TRACE (caption);
        // The caption's rectangle starts 9 pixels above the knob; its upper part shows, so
        // the centring is judged from the glyphs' tops only.
        const juce::Rectangle<int> above (knob->getX(), knob->getY() - 9, knob->getWidth(), 9);
        // More than 10 white pixels in the 9-row strip above each knob show that its caption is
        // drawn over the knob's area.
        EXPECT_GT (EditorTesting::CountPixels (image, above, isWhite), 10);
        EXPECT_NEAR (Bounds (image, above, white, 40).getCentreX(), knob->getBounds().getCentreX(), 5);
    }

    // Areas of the tick boxes' captions, each 19 pixels high, starting at x 54 just right of the
    // boxes.
    const std::pair<const char*, juce::Rectangle<int>> tickBoxes[] = {
        { "Listen side chain", { 54, 333, 225, 19 } },
        { "Stereo link", { 54, 349, 225, 19 } },
        { "Enable output limiter", { 54, 365, 225, 19 } },
    };
    for (const auto& [caption, area] : tickBoxes)
    {
        SCOPED_TRACE (caption);
        const auto text = Bounds (image, area, white, 40);
        EXPECT_GT (text.getWidth(), 40);
        // A caption whose text starts no further right than x 56 is left-justified, within two
        // pixels of its area's start.
        EXPECT_LE (text.getX(), 56); // left-justified
    }
}

TEST (EditorPainting, MetersBeforeTheFirstRecalculation)
{
    EditorFixture fixture;
    const auto image = fixture.Draw();
    const auto isWhite = [] (juce::Colour pixel) { return Near (pixel, white, 40); };

    // The level meter is not drawn at all until it is configured.
    EXPECT_EQ (CountColour (image, levelMeterArea, background), levelMeterArea.getWidth() * levelMeterArea.getHeight());

    // The reduction meters show black fields with their scales ("0 dB" at the top).
    for (const auto& area : { compressorMeterArea, limiterMeterArea })
    {
        SCOPED_TRACE (area.toString());
        // More than 80% of each reduction meter is black. For the compressor meter, that is more
        // than 50 * 229 * 8 / 10 = 9160 pixels.
        EXPECT_GT (CountColour (image, area, black), area.getWidth() * area.getHeight() * 8 / 10);
        // The top 12 rows hold the scale's top label, and the rows below it hold the rest of the
        // scale's text.
        EXPECT_GT (EditorTesting::CountPixels (image, area.withHeight (12), isWhite), 10);
        EXPECT_GT (EditorTesting::CountPixels (image, area.withTrimmedTop (12), isWhite), 20);
    }
}

TEST (EditorPainting, LevelMeterShowsAFullScaleSine)
{
    EditorFixture fixture;
    fixture.PlayFullScaleSine (3);
    const auto image = fixture.Draw();

    // Left bar: x 646 to 668, bottom at y 394.
    const juce::Rectangle<int> leftBar { 647, 33, 8, 362 };
    // After three ticks of a full-scale sine, a pixel near the bar's bottom has exactly the level
    // colour.
    EXPECT_EQ (image.getPixelAt (650, 385), levelColour);
    // More than 150 rows' worth of the 8-pixel-wide strip, 1200 pixels, are filled. At least one
    // pixel in the hold colour marks the held peak.
    EXPECT_GT (CountColour (image, leftBar, levelColour), leftBar.getWidth() * 150);
    EXPECT_GT (CountColour (image, leftBar, levelHoldColour), 0);
}

//==============================================================================
TEST (EditorControls, DragSendsOneGestureAroundItsValues)
{
    EditorFixture fixture;
    auto& p = fixture.Processor();
    // Attack starts at 0, so a 250-pixel drag, the whole travel, ends exactly at the top. The
    // listener is attached only afterwards, so this setup is not recorded.
    p.attackParam->setValueNotifyingHost (0.0f);
    fixture.editor->updateAllParameters();
    HostEar host (p);

    Mouse (fixture.editor->attackSlider).Drag (knobCentre, { 0.0f, -250.0f }, 25);

    EXPECT_FLOAT_EQ (p.attackParam->getValue(), 1.0f);
    // At least one value change must lie between the gesture's begin and end.
    ASSERT_GE (host.heard.size(), 3u);
    EXPECT_EQ (host.heard.front().kind, HostEar::Heard::gestureBegin);
    EXPECT_EQ (host.heard.back().kind, HostEar::Heard::gestureEnd);
    EXPECT_EQ (host.Count (HostEar::Heard::gestureBegin), 1);
    EXPECT_EQ (host.Count (HostEar::Heard::gestureEnd), 1);
    for (const auto& heard : host.heard)
        EXPECT_EQ (heard.parameterIndex, p.attackParam->getParameterIndex());
    // The last value reported before the gesture ends is the final position, 1.0.
    EXPECT_FLOAT_EQ (host.heard[host.heard.size() - 2].value, 1.0f);
}

TEST (EditorControls, ResetReturnsTheThresholdToItsDefault)
{
    // Each click kind gets a fresh editor and processor, so a click that changed something cannot
    // make the next kind pass.
    for (const auto& [name, click] : EditorTesting::ResetClicks (knobCentre))
    {
        SCOPED_TRACE (name);
        EditorFixture fixture;
        auto* threshold = fixture.Processor().thresholdParam;
        threshold->setValueNotifyingHost (0.3f);
        fixture.editor->updateAllParameters();

        Mouse mouse (fixture.editor->thresholdSlider);
        click (mouse);

        // 0.8 is where the reset lands, and it is compared exactly. Both the parameter's own text
        // and the knob's text must show that position, the knob's as "  0 dB".
        EXPECT_EQ (threshold->getValue(), 0.8f);
        EXPECT_EQ (threshold->getCurrentValueAsText(), threshold->getText (0.8f, 100));
        EXPECT_EQ (fixture.editor->thresholdSlider.getTextFromValue (fixture.editor->thresholdSlider.getValue()), "  0 dB");
    }
}

TEST (EditorControls, TickBoxesSendOnAndOffAndRecalculate)
{
    EditorFixture fixture;
    auto& e = *fixture.editor;
    auto& p = fixture.Processor();

    struct Case
    {
        const char* name;
        juce::ToggleButton* toggle;
        juce::AudioParameterBool* parameter;
        bool* processorFlag;
    };
    const Case cases[] = {
        { "Stereo link", &e.stereoLinkToggle, p.linkParam, &p.linkOn },
        { "Enable output limiter", &e.limiterToggle, p.limiterParam, &p.limiterOn },
        { "Listen side chain", &e.listenToggle, p.listenParam, &p.listenOn },
    };

    for (const auto& c : cases)
    {
        // The list is built once, before the first pass, so each tick box is first flipped and
        // then set back to its starting state. Later cases therefore begin with the editor's
        // initial state.
        for (const bool on : { ! c.toggle->getToggleState(), c.toggle->getToggleState() })
        {
            SCOPED_TRACE (juce::String (c.name) + (on ? " ticked" : " unticked"));
            HostEar host (p);
            // Cleared, so that the check after the click sees only the request this click makes.
            p.preCalculateRequested = false;

            c.toggle->setToggleState (on, juce::sendNotification); // what a click does

            // Exactly one value change reaches the host for each click, with the tick box's
            // parameter index and exactly 1 or 0.
            ASSERT_EQ (host.Count (HostEar::Heard::valueChange), 1);
            EXPECT_EQ (host.heard.front().parameterIndex, c.parameter->getParameterIndex());
            EXPECT_EQ (host.heard.front().value, on ? 1.0f : 0.0f);
            EXPECT_TRUE (p.preCalculateRequested);

            juce::AudioBuffer<float> block (2, 8);
            block.clear();
            // Processing one silent block of 8 samples is what carries the new setting into the
            // processor's own flag, so the flag is checked only afterwards.
            fixture.compressor.Process (block);
            EXPECT_EQ (*c.processorFlag, on);
        }
    }
}

TEST (EditorControls, TimerFollowsTheHostWithoutWritingBack)
{
    EditorFixture fixture;
    auto& e = *fixture.editor;
    auto& p = fixture.Processor();
    HostEar host (p);

    // The host writes values straight into the parameters, as automation does.
    HostWrites (*p.ratioParam, 0.7f);
    // 5/9 lies above 1/9, the mode knob's top position. The knob therefore shows 1/9, while the
    // parameter keeps the 5/9 written here.
    HostWrites (*p.modeParam, 5.0f / 9.0f); // a position the mode knob cannot reach
    HostWrites (*p.linkParam, 0.5f);        // a switch is on from halfway
    HostWrites (*p.limiterParam, 1.0f);
    HostWrites (*p.extremeParam, 1.0f); // no control of its own
    // A single tick polls all parameters, with no notification from them.
    e.timerCallback();

    // Compared against 0.7f widened to double, because the slider receives the parameter's float
    // value.
    EXPECT_DOUBLE_EQ (e.ratioSlider.getValue(), (double) 0.7f);
    EXPECT_DOUBLE_EQ (e.modeSlider.getValue(), 1.0 / 9.0);
    EXPECT_TRUE (e.stereoLinkToggle.getToggleState());
    EXPECT_TRUE (e.limiterToggle.getToggleState());
    EXPECT_FALSE (e.listenToggle.getToggleState());

    // The knob's clamped position is not written back, so the parameter still holds 5/9.
    EXPECT_FLOAT_EQ (p.modeParam->getValue(), 5.0f / 9.0f);
    // Following the host records no value change or gesture.
    EXPECT_EQ (host.Count (HostEar::Heard::valueChange), 0);
    EXPECT_EQ (host.Count (HostEar::Heard::gestureBegin), 0);
}

TEST (EditorControls, RestoredSettingsReachEveryControlInOneTick)
{
    // A second processor has every parameter moved away from its current side of 0.5, to 0.25 or
    // 0.75, and then saves its state. Loading that state changes every value the editor shows.
    CompressorFixture other;
    for (auto* parameter : other.processor->getParameters())
        parameter->setValue (parameter->getValue() > 0.5f ? 0.25f : 0.75f);
    juce::MemoryBlock state;
    other.processor->getStateInformation (state);

    EditorFixture fixture;
    auto& e = *fixture.editor;
    auto& p = fixture.Processor();
    p.setStateInformation (state.getData(), (int) state.getSize());
    e.timerCallback();

    // The mode knob is left out, because its range stops at 1/9 and it cannot show the value that
    // was restored.
    for (auto* slider : { &e.thresholdSlider, &e.ratioSlider, &e.attackSlider, &e.releaseSlider, &e.outputGainSlider,
                          &e.bassSlider, &e.lowsSlider, &e.midsSlider, &e.highsSlider })
    {
        SCOPED_TRACE (slider->parameter->paramID);
        EXPECT_DOUBLE_EQ (slider->getValue(), (double) slider->parameter->getValue());
        // The restored value must differ from the default, so that a knob which was never updated
        // cannot pass.
        EXPECT_NE (slider->getValue(), (double) slider->parameter->getDefaultValue());
    }
    // Tick boxes are compared with IsOn of their parameters, so a restored 0.25 or 0.75 is judged
    // by the same rule the editor uses.
    EXPECT_EQ (e.stereoLinkToggle.getToggleState(), IsOn (*p.linkParam));
    EXPECT_EQ (e.limiterToggle.getToggleState(), IsOn (*p.limiterParam));
    EXPECT_EQ (e.listenToggle.getToggleState(), IsOn (*p.listenParam));
}

//==============================================================================
TEST (EditorLifetime, MetersKeepTheirStateAcrossEditors)
{
    // The meters' ballistics live in the processor. Closing the editor leaves the held and
    // decaying peaks untouched, and a new editor's views show the same objects and the same
    // readout.
    EditorFixture fixture;
    fixture.PlayFullScaleSine (2);
    auto& meter = fixture.Processor().outputLevelMeter;
    const float hold = meter.hold[0];
    const float decayingPeak = meter.decayingPeak[0];
    const auto readout = fixture.editor->outputLevelView.ReadoutText();
    // Ensures the sine actually raised the meter. Otherwise the unchanged-value checks below would
    // pass trivially at zero.
    ASSERT_GT (hold, 0.1f);
    ASSERT_NE (readout, "");

    fixture.editor.reset();
    EXPECT_EQ (meter.hold[0], hold);
    EXPECT_EQ (meter.decayingPeak[0], decayingPeak);

    std::unique_ptr<juce::AudioProcessorEditor> reopened (fixture.Processor().createEditor());
    auto* editor = dynamic_cast<Editor*> (reopened.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->outputLevelView.ballistics, &meter);
    EXPECT_EQ (editor->outputLevelView.ReadoutText(), readout);
    EXPECT_EQ (&editor->compressorReductionView.ballistics, &fixture.Processor().compressorReductionMeter);
    EXPECT_EQ (&editor->limiterReductionView.ballistics, &fixture.Processor().limiterReductionMeter);
}

// The audio thread processes 256-sample blocks of a 0.9-amplitude sine without a pause. Meanwhile
// this thread opens, ticks and closes 100 editors, drawing every tenth, to exercise editor
// lifetime while processBlock runs.
TEST (EditorLifetime, OpenAndCloseWhileAudioRuns)
{
    CompressorFixture compressor;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        auto signal = TestRender::Sine (2, 256, 440.0, 44100.0, 0.9f);
        juce::MidiBuffer midi;
        // Only the atomic flag connects the two threads. The join below ends the audio thread
        // before the compressor goes out of scope.
        while (running)
        {
            compressor.processor->processBlock (signal, midi);
            ++blocks;
        }
    });

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (compressor.processor->createEditor());
        auto* kestroEditor = dynamic_cast<Editor*> (editor.get());
        ASSERT_NE (kestroEditor, nullptr);
        kestroEditor->timerCallback();
        if (i % 10 == 0)
            EditorTesting::Render (*editor);
    }

    running = false;
    audio.join();
    // At least one block must have been processed, so the editors were truly opened while audio
    // was running.
    EXPECT_GT (blocks.load(), 0);
}

//==============================================================================
// What a host does for a display scale: its own component holds the editor, and the editor's
// setScaleFactor (which the VST3 wrapper calls for a content scale factor) transforms it.
struct ScaledInHost
{
    // The editor is placed inside the host's component and transformed by the scale. The editor's
    // local bounds, mapped into the host's coordinates, give the host component its size: 1400 x
    // 800 at a scale of 2.
    ScaledInHost (Editor& editorToScale, float scale) : editor (editorToScale)
    {
        hostArea.addAndMakeVisible (editor);
        editor.setScaleFactor (scale);
        const auto shown = hostArea.getLocalArea (&editor, editor.getLocalBounds());
        hostArea.setSize (shown.getRight(), shown.getBottom());
    }

    // The editor is detached before its scale is reset, so it is not left inside hostArea when
    // hostArea is destroyed, and it returns to scale 1 for the fixture's further use.
    ~ScaledInHost()
    {
        hostArea.removeChildComponent (&editor);
        editor.setScaleFactor (1.0f);
    }

    Editor& editor;
    juce::Component hostArea;
};

// Each 2 x 2 block of a picture averaged into one pixel.
juce::Image HalfSize (const juce::Image& image)
{
    // The new image starts cleared. An odd width or height loses its last column or row through
    // the integer division.
    juce::Image half (juce::Image::ARGB, image.getWidth() / 2, image.getHeight() / 2, true);
    for (int y = 0; y < half.getHeight(); ++y)
    {
        for (int x = 0; x < half.getWidth(); ++x)
        {
            int sums[3] {};
            for (int dy = 0; dy < 2; ++dy)
            {
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto pixel = image.getPixelAt (2 * x + dx, 2 * y + dy);
                    sums[0] += pixel.getRed();
                    sums[1] += pixel.getGreen();
                    sums[2] += pixel.getBlue();
                }
            }
            // Adding 2 before dividing by 4 rounds to the nearest value: sums of 1, 1, 1 and 2
            // give (5 + 2) / 4 = 1. The result is opaque, because alpha is not carried over.
            half.setPixelAt (x, y, juce::Colour ((juce::uint8) ((sums[0] + 2) / 4), (juce::uint8) ((sums[1] + 2) / 4), (juce::uint8) ((sums[2] + 2) / 4)));
        }
    }
    return half;
}

// The picture magnified twice with the framework's smooth resampling: a window drawn at its
// logical size and scaled up for the screen.
juce::Image Magnified (const juce::Image& image)
{
    juce::Image magnified (juce::Image::ARGB, image.getWidth() * 2, image.getHeight() * 2, true);
    juce::Graphics g (magnified);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Draws the logical-size picture scaled up by 2 with high-quality resampling. This is what a
    // window drawn at its logical size and then scaled looks like, as opposed to one drawn at
    // twice the resolution.
    g.drawImageTransformed (image, juce::AffineTransform::scale (2.0f));
    return magnified;
}

int Difference (juce::Colour a, juce::Colour b)
{
    // The sum of the absolute differences of the red, green and blue channels, from 0 to 765.
    // Alpha is ignored.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// The shift, by up to 3 pixels each way, that lays an area of `shifted` best on the same area of
// `reference`; no shift when the two agree as well unshifted.
juce::Point<int> BestShift (const juce::Image& reference, const juce::Image& shifted, juce::Rectangle<int> area)
{
    // Tries all 49 offsets from -3 to 3 on both axes and sums the colour difference over the area
    // for each.
    constexpr int reach = 3;
    const auto differenceWhenShifted = [&] (juce::Point<int> shift) {
        long long sum = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += Difference (reference.getPixelAt (x, y), shifted.getPixelAt (x + shift.x, y + shift.y));
        return sum;
    };

    juce::Point<int> best;
    auto smallest = differenceWhenShifted (best);
    for (int dy = -reach; dy <= reach; ++dy)
    {
        for (int dx = -reach; dx <= reach; ++dx)
        {
            const auto difference = differenceWhenShifted ({ dx, dy });
            // Only a strictly smaller sum replaces the best offset. When offsets tie, the
            // unshifted one, measured first, is kept; otherwise the earliest offset in scan order
            // is kept.
            if (difference < smallest)
            {
                smallest = difference;
                best = { dx, dy };
            }
        }
    }
    return best;
}

double MeanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            sum += Difference (a.getPixelAt (x, y), b.getPixelAt (x, y));
        }
    }
    // Dividing by three times the pixel count gives the mean difference per channel, on the 0 to
    // 255 scale. A result under 3.0 means the channels differ by fewer than 3 levels on average.
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

// How much the pixels of each 2 x 2 block differ from their block's mean: the detail a picture
// drawn at twice the resolution has and a magnified one lacks.
double DetailWithinBlocks (const juce::Image& image, juce::Rectangle<int> area)
{
    double detail = 0.0;
    // The area must start on even coordinates, so that each 2 x 2 block covers the two pixels of
    // one logical pixel in each direction.
    for (int y = area.getY(); y < area.getBottom(); y += 2)
    {
        for (int x = area.getX(); x < area.getRight(); x += 2)
        {
            float brightness[4];
            float mean = 0.0f;
            for (int i = 0; i < 4; ++i)
                mean += brightness[i] = image.getPixelAt (x + i % 2, y + i / 2).getPerceivedBrightness();
            mean *= 0.25f;
            for (const float b : brightness)
                detail += std::abs (b - mean);
        }
    }
    return detail;
}

TEST (EditorScale, HostScaleOfTwoShowsTheSameLayoutAtTwiceTheResolution)
{
    EditorFixture fixture;
    fixture.PlayFullScaleSine (3);
    auto& e = *fixture.editor;
    const auto atOne = fixture.Draw();

    ScaledInHost host (e, 2.0f);
    // At a scale of 2, the host's component is 1400 x 800. The editor itself keeps its logical
    // bounds of 700 x 400, and those stay fixed even when it is asked to grow.
    EXPECT_EQ (host.hostArea.getLocalBounds(), juce::Rectangle<int> (0, 0, 1400, 800));
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 700, 400)); // logical size unchanged
    e.setBoundsConstrained ({ 0, 0, 900, 523 });
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 700, 400)); // and still fixed
    // Draws the host's component, which shows the editor at twice the resolution.
    const auto atTwo = EditorTesting::Render (host.hostArea);

    // Reduced to its logical size, each part of the picture lies best on the scale-1 picture
    // without any shift.
    const auto halved = HalfSize (atTwo);
    const std::pair<const char*, juce::Rectangle<int>> parts[] = {
        { "title bar and version line", { 0, 0, 580, 45 } },
        { "Threshold caption and knob", { 15, 56, 110, 140 } },
        { "Highs caption and knob", { 455, 196, 110, 130 } },
        { "sensitivity panel", { 120, 180, 450, 150 } },
        { "tick boxes and their captions", { 29, 333, 250, 52 } },
        { "level meter", levelMeterArea },
        { "compressor's reduction meter", compressorMeterArea },
    };
    for (const auto& [name, area] : parts)
    {
        SCOPED_TRACE (name);
        // A misplaced part would lie best on the scale-1 picture at some offset other than zero.
        const auto shift = BestShift (atOne, halved, area);
        EXPECT_EQ (shift, juce::Point<int>()) << "best laid on the scale-1 picture shifted by " << shift.toString();
    }

    // And as a whole it is the scale-1 picture but for the text's edges.
    EXPECT_LT (MeanDifference (halved, atOne), 3.0);

    // Text and knobs carry detail within each pixel of the logical size: drawn at the screen's
    // resolution, not magnified from a logical-size picture.
    const auto magnified = Magnified (atOne);
    const std::pair<const char*, juce::Rectangle<int>> detailed[] = {
        { "title", { 7, 6, 693, 16 } },
        { "knob captions", { 15, 56, 550, 9 } },
        { "tick box captions", { 54, 333, 225, 51 } },
        { "threshold knob", { 15, 65, 110, 110 } },
    };
    for (const auto& [name, area] : detailed)
    {
        SCOPED_TRACE (name);
        // Multiplying the area by 2 maps a logical rectangle onto the doubled picture and keeps
        // its origin even, so the blocks line up with logical pixels. Text drawn at full
        // resolution must have more than 1.5 times the detail of the magnified picture.
        EXPECT_GT (DetailWithinBlocks (atTwo, area * 2), 1.5 * DetailWithinBlocks (magnified, area * 2));
    }
}

//==============================================================================
// Without a window manager JUCE names WM_PROTOCOLS before anyone has created it, and Xlib's
// default handler makes that protocol error fatal; a JUCE application installs a handler that
// ignores it (JUCE does so only in applications). Xlib is the one JUCE itself loads.
void IgnoreXErrorsLikeAnApplication()
{
    using ErrorHandler = int (*) (void* display, void* event);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    // When the library or its symbol cannot be found, nothing is installed. The installed handler
    // returns 0 for every error.
    if (void* xlib = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
            setErrorHandler ([] (void*, void*) { return 0; });
}

// The framework hands screen readers a component's handler only while the component is in a
// window, so these tests put the editor on the desktop (xvfb-run gives a display).
struct EditorOnDesktop
{
    explicit EditorOnDesktop (Editor& editorToShow) : editor (editorToShow)
    {
        // The handler must be in place before addToDesktop, because that call makes the window.
        IgnoreXErrorsLikeAnApplication();
        editor.addToDesktop (0);
    }

    // The window is removed here, before the fixture that owns the editor is destroyed, because
    // that fixture is declared first in each test.
    ~EditorOnDesktop() { editor.removeFromDesktop(); }

    Editor& editor;
};

bool HasDisplay()
{
    // The accessibility tests skip when DISPLAY is empty or unset, because they need a window.
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Returns the text of the first Label among the slider's children, or a marker string when there
// is none.
juce::String TextBoxText (const juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return "<no text box>";
}

// Every knob must have the slider role, its title and a writable value whose text matches both its
// text box and the parameter's text. Every tick box must have the toggle role, its title, a
// checked state following IsOn and the parameter's text. This is checked twice: at the defaults
// and after the host has moved every parameter.
TEST (EditorAccessibility, EveryControlGivesItsParameterNameAndValueText)
{
    if (! HasDisplay())
        GTEST_SKIP() << "no X display for the editor's window: run under xvfb-run";

    EditorFixture fixture;
    auto& e = *fixture.editor;
    auto& p = fixture.Processor();
    const EditorOnDesktop window (e);

    struct Control
    {
        juce::Component* component;
        juce::AudioProcessorParameter* parameter;
        const char* title;
    };
    const Control knobs[] = {
        { &e.thresholdSlider, p.thresholdParam, "Threshold" },
        { &e.ratioSlider, p.ratioParam, "Ratio" },
        { &e.attackSlider, p.attackParam, "Attack" },
        { &e.releaseSlider, p.releaseParam, "Release" },
        { &e.outputGainSlider, p.outputGainParam, "Output gain" },
        { &e.modeSlider, p.modeParam, "Compressor mode" },
        { &e.bassSlider, p.sensBassParam, "Sensitivity bass" },
        { &e.lowsSlider, p.sensLowParam, "Sensitivity lows" },
        { &e.midsSlider, p.sensMidParam, "Sensitivity mids" },
        { &e.highsSlider, p.sensHighParam, "Sensitivity highs" },
    };
    const Control tickBoxes[] = {
        { &e.stereoLinkToggle, p.linkParam, "Stereo link" },
        { &e.limiterToggle, p.limiterParam, "Output limiter" },
        { &e.listenToggle, p.listenParam, "Listen sidechain" },
    };

    // At the defaults, then after the host moved every parameter (the next timer tick shows it).
    for (const char* state : { "defaults", "moved by the host" })
    {
        SCOPED_TRACE (state);
        if (juce::String (state) != "defaults")
        {
            for (auto* parameter : p.getParameters())
                HostWrites (*parameter, parameter->getValue() < 0.5f ? 0.75f : 0.25f);
            // A moved value of 0.25 or 0.75 lies beyond the mode knob's top position of 1/9.
            // There, the knob and its parameter would not show the same value.
            HostWrites (*p.modeParam, 0.0f); // the mode knob's other named position
            e.timerCallback();
        }

        for (const auto& knob : knobs)
        {
            SCOPED_TRACE (knob.title);
            auto* handler = knob.component->getAccessibilityHandler();
            ASSERT_NE (handler, nullptr);
            EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
            EXPECT_EQ (handler->getTitle(), knob.title);
            auto* value = handler->getValueInterface();
            ASSERT_NE (value, nullptr);
            EXPECT_FALSE (value->isReadOnly());
            // The text box's text is read through the slider, so the screen reader and the eye are
            // given the same text.
            EXPECT_EQ (value->getCurrentValueAsString(), TextBoxText (*dynamic_cast<juce::Slider*> (knob.component)));
            EXPECT_EQ (value->getCurrentValueAsString(), knob.parameter->getCurrentValueAsText());
        }

        for (const auto& tickBox : tickBoxes)
        {
            SCOPED_TRACE (tickBox.title);
            auto* handler = tickBox.component->getAccessibilityHandler();
            ASSERT_NE (handler, nullptr);
            EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
            EXPECT_EQ (handler->getTitle(), tickBox.title);
            EXPECT_EQ (handler->getCurrentState().isChecked(), IsOn (*tickBox.parameter));
            ASSERT_NE (handler->getValueInterface(), nullptr);
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), tickBox.parameter->getCurrentValueAsText());
        }
    }
}

TEST (EditorAccessibility, AScreenReaderSetsKnobsAndTicksBoxesAsTheMouseDoes)
{
    if (! HasDisplay())
        GTEST_SKIP() << "no X display for the editor's window: run under xvfb-run";

    EditorFixture fixture;
    auto& e = *fixture.editor;
    auto& p = fixture.Processor();
    const EditorOnDesktop window (e);

    {
        SCOPED_TRACE ("a value, within one gesture");
        HostEar host (p);
        // Setting a knob's value through its accessibility value interface sends exactly three
        // events: a begin, one value change and an end, as a single drag would.
        e.attackSlider.getAccessibilityHandler()->getValueInterface()->setValue (0.25);
        EXPECT_FLOAT_EQ (p.attackParam->getValue(), 0.25f);
        ASSERT_EQ (host.heard.size(), 3u);
        EXPECT_EQ (host.heard[0].kind, HostEar::Heard::gestureBegin);
        EXPECT_EQ (host.heard[1].kind, HostEar::Heard::valueChange);
        EXPECT_EQ (host.heard[2].kind, HostEar::Heard::gestureEnd);
    }

    // Typed text is read by the parameter, as the host's own text entry is.
    const std::tuple<ParameterSlider*, const char*> typed[] = {
        { &e.ratioSlider, "4:1" },
        { &e.thresholdSlider, "-20 dB" },
        { &e.modeSlider, "Soft" },
    };
    for (const auto& [slider, text] : typed)
    {
        SCOPED_TRACE (text);
        const juce::AudioProcessorParameter& parameter = *slider->parameter;
        // The parameter's own reading of the text is the reference. The knob then clamps it to its
        // range, so the expected value is clamped in the same way.
        const double read = parameter.getValueForText (text); // "Soft" reads as the knob's first position
        slider->getAccessibilityHandler()->getValueInterface()->setValueAsString (text);
        EXPECT_FLOAT_EQ (parameter.getValue(), (float) juce::jlimit (slider->getMinimum(), slider->getMaximum(), read));
    }

    {
        SCOPED_TRACE ("a tick box toggled");
        const bool wasOn = IsOn (*p.limiterParam);
        // The toggle action must be handled, with invoke returning true. It flips both the
        // parameter and the state that a screen reader reads back.
        ASSERT_TRUE (e.limiterToggle.getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::toggle));
        EXPECT_EQ (IsOn (*p.limiterParam), ! wasOn);
        EXPECT_EQ (e.limiterToggle.getAccessibilityHandler()->getCurrentState().isChecked(), ! wasOn);
    }
}

TEST (EditorAccessibility, MetersGiveTheirReadouts)
{
    if (! HasDisplay())
        GTEST_SKIP() << "no X display for the editor's window: run under xvfb-run";

    EditorFixture fixture;
    auto& p = fixture.Processor();
    const EditorOnDesktop window (*fixture.editor);

    const std::pair<juce::Component*, const char*> meters[] = {
        { &fixture.editor->outputLevelView, "Output level" },
        { &fixture.editor->compressorReductionView, "Compressor gain reduction" },
        { &fixture.editor->limiterReductionView, "Limiter gain reduction" },
    };
    // Each meter has its title and a read-only value, which is an empty string until audio has
    // been processed.
    for (const auto& [meter, title] : meters)
    {
        SCOPED_TRACE (title);
        auto* handler = meter->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), title);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_TRUE (handler->getValueInterface()->isReadOnly());
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), ""); // no readout before audio
    }

    // A full-scale sine holds the output level's readout.
    fixture.PlayFullScaleSine (3);
    const auto levelText = fixture.editor->outputLevelView.getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString();
    // The wildcard needs at least one character before the point and exactly two digits after it,
    // followed by " dB".
    EXPECT_TRUE (levelText.matchesWildcard ("?*.?? dB", false)) << levelText;
    // Two decimals round the held value by up to 0.005 dB, hence the tolerance.
    EXPECT_NEAR (levelText.getFloatValue(), p.outputLevelMeter.holdDb, 0.005f);

    // A reduction held on the right channel alone shows its readout too.
    auto& limiter = p.limiterReductionMeter;
    // Only the right channel's hold and the held dB value are set, by hand. The readout shows the
    // held dB with one decimal: -6.02 becomes "-6.0 dB".
    limiter.hold[1] = 0.5f;
    limiter.holdDb = -6.02f;
    EXPECT_EQ (fixture.editor->limiterReductionView.getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "-6.0 dB");
}

//==============================================================================
// An audio device type with one output device that opens whatever is asked of it.
class OpeningDevice : public juce::AudioIODevice
{
public:
    // A device with two outputs and no inputs, at 48000 Hz with 256-sample buffers. start does
    // nothing, so no audio callback ever runs.
    OpeningDevice() : AudioIODevice ("Test output", "Test") {}

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }

    // Opening always succeeds: the empty string is the no-error result. The device records which
    // outputs were asked for and reports them back as its active outputs.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int) override
    {
        activeOutputs = outputChannels;
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeOutputs;
    bool opened = false;
};

class OpeningDeviceType : public juce::AudioIODeviceType
{
public:
    // A device type with a single output name and no input names. It opens a device only when an
    // output name is given.
    OpeningDeviceType() : AudioIODeviceType ("Test") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Test output");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // Any output device maps to index 0, and any input or null device maps to -1.
        return device != nullptr && ! asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // The caller owns the new device. An empty output name yields none, which leaves the
        // manager with no open output, as the last step of the notice test needs.
        return outputName.isNotEmpty() ? new OpeningDevice() : nullptr;
    }
};

// The notice's area covers x 290 to 584 and y 333 to 394: the corner right of the tick boxes,
// which end at 279, and left of the meters at 590.
const juce::Rectangle<int> noticeArea { 290, 333, 295, 62 };
const juce::Colour noticeColour { 0xffffd060 };
const juce::Colour buttonFace { 0xff484848 };

// Requires every pixel outside the area to be exactly equal in both pictures. With an empty area,
// the two pictures must be identical. Both pictures are expected to have the same size.
bool PicturesDifferOnlyWithin (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! area.contains (x, y) && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (EditorAudioDeviceNotice, ShownWhileNoOutputIsOpenAndOffersTheSettings)
{
    // The device manager outlives the editor that follows it; it starts with no device.
    juce::AudioDeviceManager devices;
    // The manager starts with the test device type registered and no device open, so the notice
    // applies from the start.
    devices.addAudioDeviceType (std::make_unique<OpeningDeviceType>());
    EditorFixture fixture;
    auto& e = *fixture.editor;
    const auto withoutNotice = fixture.Draw();

    int settingsOpened = 0;
    // The notice shows itself at once, because no output is open. The callback only counts how
    // often the settings are asked for.
    e.ShowAudioDeviceNotice (devices, [&settingsOpened] { ++settingsOpened; });

    ASSERT_EQ (e.audioDeviceNotice.getParentComponent(), &e);
    EXPECT_EQ (e.audioDeviceNotice.getBounds(), noticeArea);
    EXPECT_TRUE (e.audioDeviceNotice.isVisible());
    EXPECT_EQ (e.audioDeviceNotice.message.getText(), "No audio output device is open.");

    // The line and its button fill the free corner and nothing else.
    const auto withNotice = fixture.Draw();
    EXPECT_GT (CountColour (withNotice, noticeArea, noticeColour, 16), 40);
    // More than 120 * 18 pixels of button face show that the settings button is drawn inside the
    // notice's area.
    EXPECT_GT (CountColour (withNotice, noticeArea, buttonFace), 120 * 18);
    EXPECT_TRUE (PicturesDifferOnlyWithin (withoutNotice, withNotice, noticeArea));

    e.audioDeviceNotice.settingsButton.triggerClick();
    // triggerClick delivers the click through the message loop, so the loop is run for a while
    // before the count is checked.
    MessagePump::RunFor (50);
    EXPECT_EQ (settingsOpened, 1);

    const auto deliverDeviceChanges = [&devices] { devices.dispatchPendingMessages(); };

    // Opens the test device's two outputs. The empty string means success.
    EXPECT_EQ (devices.initialise (0, 2, nullptr, true), juce::String());
    deliverDeviceChanges();
    EXPECT_FALSE (e.audioDeviceNotice.isVisible());
    // Once hidden, the notice leaves no trace at all: the picture matches the one taken before it
    // appeared.
    EXPECT_TRUE (PicturesDifferOnlyWithin (withoutNotice, fixture.Draw(), {}));

    // What the settings dialog does when the user chooses no output.
    auto setup = devices.getAudioDeviceSetup();
    // With no output name, the device type creates no device, so no output is open and the notice
    // returns.
    setup.outputDeviceName = {};
    EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    deliverDeviceChanges();
    EXPECT_TRUE (e.audioDeviceNotice.isVisible());
}

//==============================================================================
// Writes the editor's picture for the documentation:
//   KESTRO_WRITE_DOCS=docs/editor.png ./build/tests/PluginEditorTest --gtest_filter=EditorPicture.*
TEST (EditorPicture, WrittenWhenAsked)
{
    const char* path = std::getenv ("KESTRO_WRITE_DOCS");
    // An unset or empty variable skips the test, so ordinary test runs write no file.
    if (path == nullptr || *path == 0)
        GTEST_SKIP() << "set KESTRO_WRITE_DOCS to the picture's path";

    EditorFixture fixture;
    // These parameter settings and 20 ticks of a full-scale sine give the picture moving meters
    // and non-default knob positions.
    fixture.Processor().thresholdParam->setValueNotifyingHost (0.6f);
    fixture.Processor().ratioParam->setValueNotifyingHost (0.3f);
    fixture.Processor().limiterParam->setValueNotifyingHost (1.0f);
    fixture.PlayFullScaleSine (20);
    const auto image = fixture.Draw();

    // The path is resolved against the working directory. The old file is deleted first, because a
    // FileOutputStream writes after whatever an existing file already holds.
    juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
}
} // namespace
