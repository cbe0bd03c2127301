// The text kestro-render --version prints (see VersionText.h).
#include "VersionText.h"

#include <ebur128.h>
#include <sndfile.h>

namespace KestroRender
{

namespace
{
// libsndfile and libebur128 are shared libraries: the versions are those loaded at run time.
juce::String Libebur128Version()
{
    int major = 0, minor = 0, patch = 0;
    ebur128_get_version (&major, &minor, &patch);
    return "libebur128 " + juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}
} // namespace

juce::String GetVersionText()
{
    // JucePlugin_VersionString comes from the plug-in target, which CMake gives the VERSION file's text.
    return juce::String ("kestro-render " JucePlugin_VersionString " (" JucePlugin_Name ")\n")
           + sf_version_string() + "\n"
           + Libebur128Version() + "\n"
           + juce::SystemStats::getJUCEVersion() + "\n"
           + "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace KestroRender
