// kestro-plugin-scan: the plug-in scan a JUCE host runs, over the folders JUCE's VST3 and LV2
// hosting search by default (or the VST3 folders given), listing every plug-in it finds. It checks
// that an installed package puts the plug-ins where hosts look, with nothing set in the environment.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// Scans the folders as a host's plug-in manager does; returns the number of plug-ins found.
int ScanAndList (juce::AudioPluginFormat& format, const juce::FileSearchPath& folders)
{
    juce::KnownPluginList found;
    juce::PluginDirectoryScanner scanner (found, format, folders, true, juce::File(), false);
    juce::String next;
    while (scanner.scanNextFile (true, next))
    {
    }

    std::cout << format.getName() << " scan of " << folders.toString() << ": " << found.getNumTypes()
              << " plug-in(s)\n";
    for (const auto& plugin : found.getTypes())
        std::cout << "  " << plugin.name << " (" << plugin.manufacturerName << ", version " << plugin.version
                  << ", " << plugin.numInputChannels << " in, " << plugin.numOutputChannels << " out) "
                  << plugin.fileOrIdentifier << "\n";
    for (const auto& failed : scanner.getFailedFiles())
        std::cout << "  failed to load: " << failed << "\n";
    return found.getNumTypes();
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    const auto vst3Folders = argc > 1 ? juce::FileSearchPath (argv[1]) : vst3.getDefaultLocationsToSearch();
    const int vst3Count = ScanAndList (vst3, vst3Folders);
    const int lv2Count = argc > 1 ? 0 : ScanAndList (lv2, lv2.getDefaultLocationsToSearch());
    return vst3Count + lv2Count > 0 ? 0 : 1;
}
