// A packaged plug-in loaded through JUCE's hosting classes, as a DAW loads it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The plug-in formats a HostedPlugin can load.
enum class PluginFormatKind
{
    VST3,
    LV2
};

const char* GetFormatName (PluginFormatKind format);

// One plug-in binary loaded through JUCE's hosting classes, the way a DAW loads it: the format
// scans the binary, describes the plug-in and creates the instance. Create and destroy it on the
// message thread.
class HostedPlugin
{
public:
    // pluginPath is the ".vst3" bundle or the ".lv2" bundle folder. When loading fails, IsLoaded()
    // is false and GetError() says why.
    HostedPlugin (PluginFormatKind format, const juce::File& pluginPath, double sampleRate, int blockSize);
    ~HostedPlugin();

    bool IsLoaded() const noexcept { return instance != nullptr; }
    const juce::String& GetError() const noexcept { return error; }
    const juce::PluginDescription& GetDescription() const noexcept { return description; }
    juce::AudioPluginInstance& GetInstance() const noexcept { return *instance; }

    // What a host does before playback: sets the channel layout on the main buses (false when the
    // plug-in refuses it), then the rate and block size, and prepares the plug-in.
    bool Prepare (double sampleRate, int blockSize,
                  const juce::AudioChannelSet& channels = juce::AudioChannelSet::stereo());

    // Processes a whole signal in place, in host blocks of at most blockSize samples.
    void Render (juce::AudioBuffer<float>& signal, int blockSize);

    // The plug-in's parameter with this name as the host shows it, or nullptr.
    juce::AudioProcessorParameter* FindParameter (const juce::String& name) const;

    // Runs the message loop, as a host's idle time does, until the condition holds or the time is
    // up; returns the condition's last answer. Plug-ins report some changes (a VST3's latency)
    // through messages. Call it on the message thread.
    static bool DispatchMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

    // The URI of the plug-in that an LV2 bundle's manifest declares, or an empty text.
    static juce::String ReadLv2Uri (const juce::File& bundle);

private:
    bool Describe (PluginFormatKind format, const juce::File& pluginPath);

    juce::AudioPluginFormatManager formatManager;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (HostedPlugin)
};
