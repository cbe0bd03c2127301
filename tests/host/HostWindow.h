// HostWindow: the window a DAW puts a plug-in's editor in, and what the pixel checks look for in
// the editor: its size and the colours of its panels.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

constexpr int editorWidth = 700;
constexpr int editorHeight = 400;
constexpr std::uint32_t backgroundColour = 0xff586058;
constexpr std::uint32_t sensitivityPanelColour = 0xff505850;

// It lets the user resize it whatever the editor says, so that a test can try to resize a fixed
// editor.
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : DocumentWindow ("Host window", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setResizable (true, false);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};
