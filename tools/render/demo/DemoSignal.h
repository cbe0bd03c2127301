// The demo's test signal for kestro-render --demo.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

#include "ArgumentParser.h"

namespace KestroRender
{

// The demo's test signal: four seconds of a drum-like pattern (kick, snare, hats) over a
// sustained chord, stereo at 48 kHz, the same on every run, peaking at -1 dBFS.
static constexpr double DemoSampleRate = 48000.0;
juce::AudioBuffer<float> MakeDemoSignal();

// The setting the demo renders with, as command-line settings (the user's own options
// are applied after these).
std::vector<SettingAssignment> GetDemoSettings();

} // namespace KestroRender
