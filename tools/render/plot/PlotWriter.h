// The picture of a render: levels and gain reduction over time, as PNG.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "RenderJob.h"

namespace KestroRender
{

// The texts above the picture.
struct PlotCaption
{
    juce::String title;    // "in.wav -> out.wav"
    juce::String subtitle; // the settings
};

// The editor's typeface as installed here (its stand-in with the same metrics, else the
// framework's sans-serif), else any installed family; JUCE draws no text when a named family is
// missing. Empty when no typeface is installed at all.
juce::String ChoosePlotFontFamily();

// Draws the run: input and output level (peak and RMS, dBFS) over time above the gain
// reduction of the compressor and the limiter (dB) over time, with a dB and a time axis.
juce::Image DrawPlot (const RenderTrace& trace, const PlotCaption& caption, int width = 1200, int height = 720);

// Writes the picture as PNG, as OUT is written (see OutputTarget.h). Throws RenderError.
void WritePlot (const RenderTrace& trace, const PlotCaption& caption, const juce::File& file);

} // namespace KestroRender
