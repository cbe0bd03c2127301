// The Windows VST3's editor opened by JUCE's VST3 hosting in a host window: its panel is
// 700 x 400 in the design's colours where the Linux editor test looks. Text is drawn with the
// system's fonts (GDI under Wine), so text areas are not compared pixel by pixel: only the
// panel's background extent and the panels' fill colours are.
#include "HostWindow.h"
#include "HostedPlugin.h"
#include "ScreenCapture.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
constexpr int showTimeout = 10000;
// Well over a sixth of the panel shows the background; the sensitivity panel is a large block.
constexpr int minBackgroundPixels = 50000;
constexpr int minSensitivityPanelPixels = 5000;

ScreenPixels CaptureEditor (juce::Component& hostEditor)
{
    const auto area = hostEditor.getScreenBounds();
    return CaptureScreenArea (area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

juce::Rectangle<int> AreaOfColour (const ScreenPixels& pixels, std::uint32_t colour, int& count)
{
    int left = pixels.width, top = pixels.height, right = 0, bottom = 0;
    count = 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.At (x, y) == colour)
            {
                ++count;
                left = juce::jmin (left, x);
                top = juce::jmin (top, y);
                right = juce::jmax (right, x + 1);
                bottom = juce::jmax (bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom) : juce::Rectangle<int>();
}

TEST (WindowsVst3Editor, OpensAt700By400InTheDesignColours)
{
    HostedPlugin plugin (PluginFormatKind::VST3, Vst3Module(), 48000.0, 512);
    ASSERT_TRUE (plugin.IsLoaded()) << plugin.GetError();
    ASSERT_TRUE (plugin.Prepare (48000.0, 512));
    auto* editor = plugin.GetInstance().createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<HostWindow> (editor);
    EXPECT_EQ (editor->getWidth(), editorWidth);
    EXPECT_EQ (editor->getHeight(), editorHeight);

    ScreenPixels shown;
    int backgroundPixels = 0;
    juce::Rectangle<int> panel;
    HostedPlugin::DispatchMessagesUntil (
        [&] {
            shown = CaptureEditor (*editor);
            panel = AreaOfColour (shown, backgroundColour, backgroundPixels);
            return panel.getX() == 0 && panel.getRight() == editorWidth && panel.getBottom() == editorHeight
                   && backgroundPixels >= minBackgroundPixels;
        },
        showTimeout);
    ASSERT_FALSE (shown.IsEmpty()) << "the screen could not be read";
    EXPECT_EQ (panel.getX(), 0) << panel.toString();
    EXPECT_EQ (panel.getRight(), editorWidth) << panel.toString();
    EXPECT_EQ (panel.getBottom(), editorHeight) << panel.toString();
    EXPECT_GE (backgroundPixels, minBackgroundPixels);
    int sensitivityPixels = 0;
    AreaOfColour (shown, sensitivityPanelColour, sensitivityPixels);
    EXPECT_GE (sensitivityPixels, minSensitivityPanelPixels);

    window.reset();
    HostedPlugin::DispatchMessagesUntil ([] { return false; }, 100);
}
} // namespace
