// Loading the built plug-in binaries through JUCE's hosting classes, the way a DAW does.
#include "HostedPlugin.h"

#include "MessagePump.h"

const char* GetFormatName (PluginFormatKind format)
{
    // Any value other than VST3 is named LV2.
    return format == PluginFormatKind::VST3 ? "VST3" : "LV2";
}

HostedPlugin::HostedPlugin (PluginFormatKind format, const juce::File& pluginPath, double sampleRate, int blockSize)
{
    // The manager holds only the one format asked for, which is why Describe can take the format
    // at index 0.
    if (format == PluginFormatKind::VST3)
        formatManager.addFormat (new juce::VST3PluginFormat());
    else
        formatManager.addFormat (new juce::LV2PluginFormat());

    // Describe has already set error on failure, so returning here leaves instance null and
    // IsLoaded() false.
    if (! Describe (format, pluginPath))
        return;

    instance = formatManager.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        // createPluginInstance can fail without filling error; the fixed text keeps GetError()
        // non-empty whenever there is no instance.
        if (error.isEmpty())
            error = "the format created no instance";
        return;
    }

    // Hosts switch on every bus the plug-in declares, in its default layout.
    instance->enableAllBuses();
}

// The instance goes before the format that loaded it.
HostedPlugin::~HostedPlugin() { instance.reset(); }

bool HostedPlugin::Describe (PluginFormatKind format, const juce::File& pluginPath)
{
    auto* pluginFormat = formatManager.getFormat (0);
    // For VST3 the bundle path is what the format looks up; for LV2 it is replaced by the
    // manifest's URI.
    juce::String identifier = pluginPath.getFullPathName();

    if (format == PluginFormatKind::LV2)
    {
        // LV2 plug-ins are known by URI once the folder holding the bundle has been scanned, as
        // after a DAW's scan of a user-chosen folder.
        identifier = ReadLv2Uri (pluginPath);
        if (identifier.isEmpty())
        {
            error = "no plug-in URI in the manifest of " + pluginPath.getFullPathName();
            return false;
        }
        // The scan has to come before findAllTypesForFile, and it covers the parent folder, not
        // recursively, rather than the bundle itself.
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (pluginPath.getParentDirectory().getFullPathName()),
                                             false, false);
    }

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        error = juce::String ("the ") + GetFormatName (format) + " format found no plug-in in " + identifier;
        return false;
    }

    // When the lookup finds several plug-in types, only the first is described and loaded.
    description = *found.getFirst();
    return true;
}

bool HostedPlugin::Prepare (double sampleRate, int blockSize, const juce::AudioChannelSet& channels)
{
    auto layout = instance->getBusesLayout();
    // Only the main input and output buses (index 0) are changed; a plug-in lacking either is
    // refused before anything is set.
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.inputBuses.getReference (0) = channels;
    layout.outputBuses.getReference (0) = channels;
    // setBusesLayout is called only when the layout would change; a refusal returns false before
    // the rate and block size are touched.
    if (layout != instance->getBusesLayout() && ! instance->setBusesLayout (layout))
        return false;

    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return true;
}

void HostedPlugin::Render (juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::MidiBuffer midi;
    // blockSize must be positive. For example, 1000 samples in blocks of 512 give blocks of 512
    // and 488. Each block is a view on the signal's own channel memory at start, so processing
    // writes in place.
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int count = juce::jmin (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, count);
        instance->processBlock (block, midi);
        // Clearing after each block keeps MIDI the plug-in wrote from reaching the next block.
        midi.clear();
    }
}

juce::AudioProcessorParameter* HostedPlugin::FindParameter (const juce::String& name) const
{
    for (auto* parameter : instance->getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

bool HostedPlugin::DispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    return MessagePump::RunUntil (condition, timeoutMilliseconds);
}

juce::String HostedPlugin::ReadLv2Uri (const juce::File& bundle)
{
    // The manifest names the plug-in as "<uri> a lv2:Plugin".
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const int declaration = manifest.indexOf ("a lv2:Plugin");
    if (declaration < 0)
        return {};

    const auto before = manifest.substring (0, declaration);
    // The URI is the last <...> before the declaration: "<urn:example> a lv2:Plugin" gives
    // "urn:example". A missing '<', or a last '>' that comes before it, gives empty text.
    const int open = before.lastIndexOfChar ('<');
    const int close = before.lastIndexOfChar ('>');
    if (open < 0 || close < open)
        return {};
    return before.substring (open + 1, close);
}
