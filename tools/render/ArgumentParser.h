// The render tool's command line: its options, files and usage text.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

#include "FileFormats.h"

namespace KestroRender
{

// One parameter setting from the command line, kept as typed: knob texts can only be
// converted once the ranges in force (after --settings and --extreme) are known.
struct SettingAssignment
{
    juce::String option;      // "--threshold", or "--set" for a raw normalised value
    juce::String parameterId; // "thresh"
    juce::String text;        // "-12dB", or "0.5" after --set
};

// What the command line asks for.
struct RenderOptions
{
    enum class Task
    {
        Help,        // print the usage text
        Version,     // print the versions of the tool and its libraries
        RenderOne,   // IN OUT
        RenderMany,  // --out-dir DIR IN...
        Demo,        // --demo DIR
        SettingsOnly // only --save-settings (with --settings and parameter options)
    };

    Task task = Task::Help;
    std::vector<juce::String> inputs;
    juce::String output; // a path, or "-" for standard output
    juce::String outputDirectory;
    juce::String demoDirectory;

    int blockSize = 512;
    int jobs = 0; // 0: one per core
    bool keepLatency = false;
    bool floatOutput = false;
    std::optional<FileFormat> outputFormat;   // --format
    std::optional<SampleFormat> outputCoding; // --bits
    bool json = false;                        // the summary as JSON
    bool quiet = false;
    bool noPreroll = false; // start from a fresh instance instead of the pre-rolled one
    bool noClip = false;    // clipping in an integer OUT is an error
    bool noClobber = false; // an existing OUT is an error

    juce::String plotFile; // ends with .png
    juce::String settingsFile;
    juce::String saveSettingsFile;
    std::vector<SettingAssignment> assignments; // in command-line order
};

// Block sizes the tool accepts for --block.
static constexpr int MaximumBlockSize = 65536;

// Reads the arguments after the program name. Throws UsageError with a one-line message.
RenderOptions ParseArguments (const std::vector<juce::String>& arguments);

// The text --help prints.
juce::String GetUsageText();

} // namespace KestroRender
