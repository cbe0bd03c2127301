// kestro-render's entry point.
#include "Application.h"
#include "LibraryMessages.h"
#include "TemporaryFiles.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    KestroRender::RemoveTemporaryFilesOnSignals();
    KestroRender::RouteLibraryMessagesToWarnings();

    // JUCE set up as for any application; nothing here opens a window.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::vector<juce::String> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back (juce::String::fromUTF8 (argv[i]));

    return KestroRender::RunCommandLine (arguments, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
}
