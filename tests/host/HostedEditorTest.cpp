// The plug-in's editor opened by a host through JUCE's hosting, read back from the X server.
#include "HostWindow.h"
#include "HostedPlugin.h"
#include "ScreenCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

// Names the format in failure messages; defined with the other host tests.
void PrintTo (PluginFormatKind format, std::ostream* stream);

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int timerTick = 16;
constexpr int holdTicks = 80; // the level meter's hold lasts this many editor ticks
constexpr int showTimeout = 5000;

constexpr std::uint32_t levelHoldColour = 0xffff4000;
const juce::Rectangle<int> levelMeterArea { 645, 32, 50, 363 };

juce::File PluginPath (PluginFormatKind format)
{
    return juce::File (format == PluginFormatKind::VST3 ? KESTRO_VST3_PATH : KESTRO_LV2_PATH);
}

// Runs the message loop, as a host's idle time does: timers tick, the editor paints.
void RunMessages (int milliseconds)
{
    HostedPlugin::DispatchMessagesUntil ([] { return false; }, milliseconds);
}

bool RunMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    for (;;)
    {
        RunMessages (timerTick);
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
    }
}

// The smallest rectangle holding every pixel of this colour (within an area, if given), in the
// capture's coordinates.
juce::Rectangle<int> AreaOfColour (const ScreenPixels& pixels, std::uint32_t colour,
                                   juce::Rectangle<int> within = { 0, 0, 1 << 16, 1 << 16 })
{
    within = within.getIntersection ({ pixels.width, pixels.height });
    int left = pixels.width, top = pixels.height, right = 0, bottom = 0;
    for (int y = within.getY(); y < within.getBottom(); ++y)
    {
        for (int x = within.getX(); x < within.getRight(); ++x)
        {
            if (pixels.At (x, y) != colour)
                continue;
            left = juce::jmin (left, x);
            top = juce::jmin (top, y);
            right = juce::jmax (right, x + 1);
            bottom = juce::jmax (bottom, y + 1);
        }
    }
    return right > left ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom) : juce::Rectangle<int>();
}

bool ContainsColour (const ScreenPixels& pixels, juce::Rectangle<int> area, std::uint32_t colour)
{
    area = area.getIntersection ({ pixels.width, pixels.height });
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pixels.At (x, y) == colour)
                return true;
    return false;
}

// What the screen shows of the host's editor component, the plug-in's own window included.
ScreenPixels CaptureEditor (juce::Component& hostEditor)
{
    const auto area = hostEditor.getScreenBounds();
    return CaptureScreenArea (area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

// The plug-in's panel as drawn: its background, below the title bar, out to the panel's right
// and bottom edges and no further.
bool ShowsPanelOfSize (const ScreenPixels& pixels, int width, int height)
{
    const auto panel = AreaOfColour (pixels, backgroundColour);
    return panel.getX() == 0 && panel.getRight() == width && panel.getBottom() == height;
}

bool ShowsLevelHold (const ScreenPixels& pixels)
{
    return ContainsColour (pixels, levelMeterArea, levelHoldColour);
}

// A loud sine, so that the output level meter holds a peak.
void RenderLoudBlock (HostedPlugin& plugin)
{
    juce::AudioBuffer<float> signal (2, (int) sampleRate / 4);
    for (int c = 0; c < signal.getNumChannels(); ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (c, i, 0.9f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / (float) sampleRate));
    plugin.Render (signal, blockSize);
}

//==============================================================================
// A DAW's side of the editor: it loads the plug-in, opens the editor in a window of its own
// and closes it again, on an X display (xvfb-run gives one).
class EditorHost : public ::testing::Test
{
protected:
    void LoadPlugin (PluginFormatKind format)
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display to open the editor on: run the host tests under xvfb-run";
        IgnoreXErrorsLikeAnApplication();

        plugin = std::make_unique<HostedPlugin> (format, PluginPath (format), sampleRate, blockSize);
        ASSERT_TRUE (plugin->IsLoaded()) << plugin->GetError();
        ASSERT_TRUE (plugin->Prepare (sampleRate, blockSize));
    }

    void TearDown() override
    {
        window.reset();
        plugin.reset();
    }

    juce::AudioProcessorEditor* OpenEditor()
    {
        auto& instance = plugin->GetInstance();
        EXPECT_TRUE (instance.hasEditor());
        auto* editor = instance.createEditorIfNeeded();
        if (editor != nullptr)
            window = std::make_unique<HostWindow> (editor);
        return editor;
    }

    // Waits until the plug-in has drawn its panel on screen.
    static bool WaitForPanel (juce::Component& hostEditor)
    {
        return RunMessagesUntil ([&] { return ShowsPanelOfSize (CaptureEditor (hostEditor), editorWidth, editorHeight); },
                                 showTimeout);
    }

    // What a DAW does when the user closes the window: the editor goes with it.
    void CloseEditor()
    {
        window.reset();
        RunMessages (5 * timerTick);
        EXPECT_EQ (plugin->GetInstance().getActiveEditor(), nullptr);
    }

    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<HostWindow> window;
};

class HostedEditorTest : public EditorHost, public ::testing::WithParamInterface<PluginFormatKind>
{
protected:
    void SetUp() override { LoadPlugin (GetParam()); }
};

// JUCE's LV2 host shows the UI through two nested XEmbedComponents; their hand-shake with the
// plug-in's own X connection is a race, lost about half the time, that leaves the plug-in's
// window inside a 1 x 1 embedding window. What the screen shows is therefore checked on VST3.
class HostedVst3EditorTest : public EditorHost
{
protected:
    void SetUp() override { LoadPlugin (PluginFormatKind::VST3); }
};

TEST_P (HostedEditorTest, OpensAt700By400AndOpensAgainAfterClosing)
{
    for (const char* opening : { "first", "after closing" })
    {
        SCOPED_TRACE (opening);
        auto* editor = OpenEditor();
        ASSERT_NE (editor, nullptr);
        RunMessages (5 * timerTick);
        // The host's component takes the size the plug-in asks for.
        EXPECT_EQ (editor->getWidth(), editorWidth);
        EXPECT_EQ (editor->getHeight(), editorHeight);
        CloseEditor();
    }
}

// What an LV2 host reads before it lets the user resize the UI. (JUCE's hosted editors answer
// isResizable() with false whatever the plug-in says, so the description is checked instead;
// the VST3's answer shows in ShowsItsPanelAndRefusesToBeResized.)
TEST (HostedLv2EditorTest, UiDescriptionForbidsUserResizing)
{
    const auto description = juce::File (KESTRO_LV2_PATH).getChildFile ("ui.ttl").loadFileAsString();
    const auto optionalFeatures = description.fromFirstOccurrenceOf ("lv2:optionalFeature", false, false)
                                      .upToFirstOccurrenceOf (";", false, false);
    ASSERT_TRUE (optionalFeatures.isNotEmpty()) << description;
    EXPECT_TRUE (optionalFeatures.contains ("ui:noUserResize")) << optionalFeatures;
    EXPECT_FALSE (optionalFeatures.contains ("ui:resize")) << optionalFeatures;
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditorTest, ::testing::Values (PluginFormatKind::VST3, PluginFormatKind::LV2),
                          [] (const auto& format) { return std::string (GetFormatName (format.param)); });

TEST_F (HostedVst3EditorTest, ShowsItsPanelAndRefusesToBeResized)
{
    auto* editor = OpenEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (WaitForPanel (*editor)) << "the editor's panel did not appear on screen";

    struct Attempt
    {
        const char* label;
        std::function<void()> resize;
    };
    const Attempt attempts[] = {
        { "the user drags the window larger", [this] { window->setSize (editorWidth + 200, editorHeight + 150); } },
        { "the host sets the editor's bounds", [editor] { editor->setBounds (0, 0, editorWidth + 100, editorHeight + 60); } },
    };
    for (const auto& attempt : attempts)
    {
        SCOPED_TRACE (attempt.label);
        attempt.resize();
        RunMessages (10 * timerTick);

        // The host's area grows; the plug-in keeps drawing its fixed panel in it.
        const auto shown = CaptureEditor (*editor);
        EXPECT_TRUE (ShowsPanelOfSize (shown, editorWidth, editorHeight))
            << "host area " << editor->getBounds().toString() << ", panel drawn at "
            << AreaOfColour (shown, backgroundColour).toString();
    }
}

// A host on a high-density screen passes its display scale to the plug-in's view (JUCE's
// hosting does so from the editor's setScaleFactor): the same panel, twice the size on screen.
TEST_F (HostedVst3EditorTest, FollowsTheHostsDisplayScale)
{
    const juce::Rectangle<int> aroundThePanel { 110, 170, 470, 170 };
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr || ! display->totalArea.contains (aroundThePanel * 2))
        GTEST_SKIP() << "the screen is too small for the doubled panel: run under xvfb-run's 1280 x 1024";

    auto* editor = OpenEditor();
    ASSERT_NE (editor, nullptr);
    window->setTopLeftPosition (0, 0); // as much of the doubled panel on screen as fits
    ASSERT_TRUE (WaitForPanel (*editor)) << "the editor's panel did not appear on screen";
    const auto panelAtOne = AreaOfColour (CaptureEditor (*editor), sensitivityPanelColour, aroundThePanel);
    ASSERT_FALSE (panelAtOne.isEmpty());

    editor->setScaleFactor (2.0f);
    EXPECT_TRUE (RunMessagesUntil ([editor] { return editor->getWidth() == 2 * editorWidth
                                                     && editor->getHeight() == 2 * editorHeight; }, showTimeout))
        << "the host's area is " << editor->getBounds().toString();

    // The sensitivity panel and the title bar, drawn where the scale-1 panel has them, doubled.
    juce::Rectangle<int> panelAtTwo;
    RunMessagesUntil ([&] {
        panelAtTwo = AreaOfColour (CaptureEditor (*editor), sensitivityPanelColour, aroundThePanel * 2);
        return std::abs (panelAtTwo.getWidth() - 2 * panelAtOne.getWidth()) <= 2;
    },
                      showTimeout);
    EXPECT_NEAR (panelAtTwo.getX(), 2 * panelAtOne.getX(), 2) << panelAtTwo.toString() << " vs " << panelAtOne.toString();
    EXPECT_NEAR (panelAtTwo.getY(), 2 * panelAtOne.getY(), 2) << panelAtTwo.toString() << " vs " << panelAtOne.toString();
    EXPECT_NEAR (panelAtTwo.getRight(), 2 * panelAtOne.getRight(), 2) << panelAtTwo.toString() << " vs " << panelAtOne.toString();
    EXPECT_NEAR (panelAtTwo.getBottom(), 2 * panelAtOne.getBottom(), 2) << panelAtTwo.toString() << " vs " << panelAtOne.toString();

    const auto background = AreaOfColour (CaptureEditor (*editor), backgroundColour);
    EXPECT_EQ (background.getY(), 2 * 27) << "the title bar is 27 high at scale 1";
    EXPECT_EQ (background.getBottom(), 2 * editorHeight);
}

TEST_F (HostedVst3EditorTest, ReopenedEditorStillShowsTheMetersHold)
{
    RenderLoudBlock (*plugin);

    auto* editor = OpenEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (WaitForPanel (*editor)) << "the editor's panel did not appear on screen";
    // The first tick turns the loud block's peak into a hold.
    EXPECT_TRUE (RunMessagesUntil ([editor] { return ShowsLevelHold (CaptureEditor (*editor)); }, 20 * timerTick))
        << "the loud block left no hold marker on the level meter";
    CloseEditor();

    // No audio in between: only the processor's meters can bring the hold back.
    editor = OpenEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (WaitForPanel (*editor)) << "the reopened editor's panel did not appear on screen";
    RunMessages (5 * timerTick);
    EXPECT_TRUE (ShowsLevelHold (CaptureEditor (*editor))) << "the hold was lost with the closed editor";

    // It is the hold that is seen: it goes once its time is up.
    EXPECT_TRUE (RunMessagesUntil ([editor] { return ! ShowsLevelHold (CaptureEditor (*editor)); }, 4 * holdTicks * timerTick))
        << "the hold marker never went away";
}
} // namespace
