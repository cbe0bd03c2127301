// Where the Windows test finds the packaged VST3.
#pragma once

#include <juce_core/juce_core.h>

// The VST3 as JUCE's host loads it: on Windows the module inside the bundle
// (Contents/x86_64-win/<name>.vst3), which JUCE 7's Windows host wants in place of the bundle
// folder a DAW is given; elsewhere the bundle itself.
inline juce::File Vst3Module()
{
    const juce::File bundle (KESTRO_VST3_PATH);
    const auto windowsModule = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
    return windowsModule.existsAsFile() ? windowsModule : bundle;
}
