// What kestro-render --version prints: the tool's version and those of the libraries it runs on.
#pragma once

#include <juce_core/juce_core.h>

namespace KestroRender
{

// The tool's name and version (the project's, from its VERSION file) on the first line, then the
// libraries it uses as they name themselves, then the licence.
juce::String GetVersionText();

} // namespace KestroRender
