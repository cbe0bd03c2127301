// kestro-render as a whole: arguments in, renders, summary and exit status out.
#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

namespace KestroRender
{

// Exit statuses of the tool.
enum ExitStatus
{
    ExitSuccess = 0,
    ExitFileError = 1, // a file could not be read, processed or written
    ExitUsageError = 2 // the command line cannot be used
};

// The whole tool: reads the arguments (after the program name), renders, prints the summary
// to `out` and errors ("kestro-render: error: ...") and the progress bar to `err`.
// `errIsTerminal` enables the progress bar.
int RunCommandLine (const std::vector<juce::String>& arguments, std::ostream& out, std::ostream& err,
                    bool errIsTerminal);

} // namespace KestroRender
