// What the render tool reports about each render: the summary as text for people, or as one
// line of JSON for scripts and batch jobs.
#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

#include "AudioFiles.h"
#include "OutputTarget.h"
#include "ProcessorSettings.h"
#include "RenderJob.h"

namespace KestroRender
{

// One render the command line asks for.
struct RenderRequest
{
    juce::File input;
    OutputTarget output;
    juce::File plot; // none: juce::File()
};

// How a render went.
struct RenderReport
{
    RenderRequest request;
    juce::String error;        // empty when the render succeeded
    bool isUsageError = false; // the error follows from the command line (exit status 2)
    juce::StringArray warnings;
    SampleFormat inputFormat, outputFormat;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 inputLength = 0; // what the input holds
    juce::int64 declaredLength = 0;
    std::vector<KnobSetting> settings;
    juce::String settingsText; // as DescribeSettings writes it
    RenderResult result;
    WrittenLevels written;
};

// Levels in dB with two decimals, "-inf" for silence.
juce::String Decibels (double db);
// A number of samples as seconds with three decimals: "1.500 s".
juce::String Seconds (juce::int64 samples, double sampleRate);

// The summary of a successful render, a few lines of text.
void PrintSummary (const RenderReport& report, std::ostream& out);

// The whole report as one line of JSON (one object), a failed render's with its error. Numbers
// are written as C reads them, whatever the locale; minus infinity (silence) as null.
void PrintJsonSummary (const RenderReport& report, std::ostream& out);

} // namespace KestroRender
