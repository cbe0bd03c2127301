// Drives the built LV2 module through its C interface as the simplest LV2 host does: no features
// or only the URID map, optional ports left unconnected, any block length. Compares with the
// processor run in process and counts what run() allocates.
#include "AudioThreadProbe.h"
#include "ParameterPorts.h"
#include "PluginProcessor.h"
#include "Render.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int parameterCount = 14;
constexpr uint32_t inLeft = 0, inRight = 1, outLeft = 2, outRight = 3, firstControl = 4;
constexpr uint32_t enabledPort = firstControl + parameterCount, latencyPort = enabledPort + 1;

const auto& Ports() { return ParameterPorts::GetPorts(); }

size_t IndexOf (const std::string& symbol)
{
    for (size_t i = 0; i < Ports().size(); ++i)
        if (Ports()[i].symbol == symbol)
            return i;
    throw std::invalid_argument ("no port " + symbol);
}

// A URID map of our own, for the hosts that offer one.
struct UridMap
{
    static LV2_URID Map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }

    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map { this, Map };
    LV2_Feature feature { LV2_URID__map, &map };
};

struct Module
{
    Module()
    {
        const auto binary = std::string (KESTRO_LV2_PATH) + "/kestro_compressor.so";
        library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto* entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        descriptor = entry != nullptr ? entry (0) : nullptr;
    }

    ~Module()
    {
        if (library != nullptr)
            dlclose (library);
    }

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
};

Module& TheModule()
{
    static Module module;
    return module;
}

// One instance with its control ports at their declared defaults, connected or not as a host chooses.
class Lv2Instance
{
public:
    Lv2Instance (double rate, const LV2_Feature* const* features = nullptr)
    {
        const LV2_Feature* none[] = { nullptr };
        handle = TheModule().descriptor->instantiate (TheModule().descriptor, rate, KESTRO_LV2_PATH "/",
                                                      features != nullptr ? features : none);
        for (size_t i = 0; i < Ports().size(); ++i)
            controls[i] = Ports()[i].defaultValue;
    }

    ~Lv2Instance()
    {
        if (handle != nullptr)
            TheModule().descriptor->cleanup (handle);
    }

    bool IsValid() const { return handle != nullptr; }
    float& Control (const std::string& symbol) { return controls[IndexOf (symbol)]; }

    void ConnectControls (bool withEnabledAndLatency = true)
    {
        for (uint32_t i = 0; i < parameterCount; ++i)
            Connect (firstControl + i, &controls[i]);
        Connect (enabledPort, withEnabledAndLatency ? &enabled : nullptr);
        Connect (latencyPort, withEnabledAndLatency ? &latency : nullptr);
    }

    void Connect (uint32_t port, void* data) { TheModule().descriptor->connect_port (handle, port, data); }
    void Activate() { TheModule().descriptor->activate (handle); }

    // Processes the signal in place in blocks; a mono signal leaves the right ports unconnected.
    void Render (juce::AudioBuffer<float>& signal, int blockLength)
    {
        const bool stereo = signal.getNumChannels() > 1;
        for (int start = 0; start < signal.getNumSamples(); start += blockLength)
        {
            const int count = std::min (blockLength, signal.getNumSamples() - start);
            Connect (inLeft, signal.getWritePointer (0, start));
            Connect (outLeft, signal.getWritePointer (0, start));
            Connect (inRight, stereo ? signal.getWritePointer (1, start) : nullptr);
            Connect (outRight, stereo ? signal.getWritePointer (1, start) : nullptr);
            TheModule().descriptor->run (handle, (uint32_t) count);
        }
    }

    const LV2_State_Interface* State() const
    {
        return static_cast<const LV2_State_Interface*> (TheModule().descriptor->extension_data (LV2_STATE__interface));
    }

    LV2_Handle handle = nullptr;
    std::array<float, parameterCount> controls {};
    float enabled = 1.0f;
    float latency = -1.0f;
};

// The processor in process with normalised values, in the same blocks.
using Normalised = std::map<std::string, float>;

juce::AudioBuffer<float> RenderInProcess (juce::AudioBuffer<float> signal, double rate, int blockLength,
                                          const Normalised& values = {}, bool bypassed = false)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    if (signal.getNumChannels() == 1)
        processor->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
    for (const auto& [symbol, value] : values)
        processor->getParameters()[(int) IndexOf (symbol)]->setValueNotifyingHost (value);
    processor->setRateAndBufferSizeDetails (rate, 4096);
    processor->prepareToPlay (rate, 4096);
    TestRender::InBlocks (*processor, signal, blockLength, bypassed);
    return signal;
}

juce::AudioBuffer<float> TestSignal (int channels, double rate)
{
    const int length = (int) rate / 2;
    auto signal = TestRender::Noise (channels, length, 0.25f, 3);
    const auto sine = TestRender::Sine (channels, length, 220.0, rate, 0.6f);
    for (int c = 0; c < channels; ++c)
        signal.addFrom (c, 0, sine, c, 0, length);
    return signal;
}

using TestRender::FirstDifference;

class Lv2PluginTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE (TheModule().descriptor, nullptr) << dlerror(); }
};

TEST_F (Lv2PluginTest, PortsAtTheirDefaultsSoundAsTheProcessorsDefaultsAtAnyBlockLength)
{
    // No host feature at all; blocks from one sample to longer than the 4096 it prepares for.
    for (const double rate : { 44100.0, 96000.0 })
        for (const int blockLength : { 1, 7, 512, 4096, 10000 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockLength));
            Lv2Instance plugin (rate);
            ASSERT_TRUE (plugin.IsValid());
            plugin.ConnectControls();
            plugin.Activate();
            auto rendered = TestSignal (2, rate);
            plugin.Render (rendered, blockLength);
            EXPECT_EQ (FirstDifference (rendered, RenderInProcess (TestSignal (2, rate), rate, blockLength)), -1);
            EXPECT_EQ (plugin.latency, 59.0f) << "the 4x oversampler's delay";
        }
}

TEST_F (Lv2PluginTest, MonoHostLeavesTheRightPortsAndTheOptionalControlsUnconnected)
{
    Lv2Instance plugin (48000.0);
    ASSERT_TRUE (plugin.IsValid());
    plugin.ConnectControls (false);
    plugin.Control ("thresh") = -25.0f;
    auto rendered = TestSignal (1, 48000.0);
    plugin.Connect (inLeft, rendered.getWritePointer (0));
    plugin.Connect (outLeft, rendered.getWritePointer (0));
    plugin.Activate();
    plugin.Render (rendered, 512);

    const float threshold = ParameterPorts::ToNormalised (Ports()[IndexOf ("thresh")], -25.0f, false);
    EXPECT_EQ (FirstDifference (rendered, RenderInProcess (TestSignal (1, 48000.0), 48000.0, 512, { { "thresh", threshold } })), -1);
}

TEST_F (Lv2PluginTest, PortValuesOutsideTheRangeInForceAreLimitedToIt)
{
    struct Case
    {
        const char* symbol;
        float portValue;
        float normalised; // what the processor gets
    };
    const Case cases[] = {
        { "thresh", -100.0f, 0.0f },
        { "thresh", 1.0e9f, 1.0f },
        { "ratio", 1000.0f, 1.0f },
        { "ratio", 0.0f, 0.0f },
        { "output", -300.0f, 0.0f },
        { "output", 40.0f, 1.0f },
        { "attack", 0.01f, 0.0f }, // below 1.001 ms with the extreme switch off
        { "cmp_mode", 12.0f, 1.0f },
        { "cmp_mode", -3.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.symbol) + " " + juce::String (c.portValue));
        Lv2Instance plugin (48000.0);
        plugin.ConnectControls();
        plugin.Control (c.symbol) = c.portValue;
        plugin.Activate();
        auto rendered = TestSignal (2, 48000.0);
        plugin.Render (rendered, 512);
        EXPECT_EQ (FirstDifference (rendered, RenderInProcess (TestSignal (2, 48000.0), 48000.0, 512, { { c.symbol, c.normalised } })), -1);
    }
}

TEST_F (Lv2PluginTest, ExtremeSwitchKeepsTheTimesAndLevelsThePortsShow)
{
    // Attack 10 ms and lows +5 dB, then the extreme switch on in the middle: the processor moves to
    // the normalised values that show 10 ms and +5 dB in the extreme ranges; so does the release,
    // whose port stays at its default in ms.
    const int half = 12000;
    Lv2Instance plugin (48000.0);
    plugin.ConnectControls();
    plugin.Control ("attack") = 10.0f;
    plugin.Control ("senslow") = 5.0f;
    plugin.Activate();
    auto rendered = TestSignal (2, 48000.0);
    juce::AudioBuffer<float> first (rendered.getArrayOfWritePointers(), 2, 0, half);
    juce::AudioBuffer<float> second (rendered.getArrayOfWritePointers(), 2, half, rendered.getNumSamples() - half);
    plugin.Render (first, 512);
    plugin.Control ("extreme") = 1.0f;
    plugin.Render (second, 512);

    const auto& attack = Ports()[IndexOf ("attack")];
    const auto& lows = Ports()[IndexOf ("senslow")];
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto parameter = [&] (const char* symbol) { return processor->getParameters()[(int) IndexOf (symbol)]; };
    parameter ("attack")->setValueNotifyingHost (ParameterPorts::ToNormalised (attack, 10.0f, false));
    parameter ("senslow")->setValueNotifyingHost (ParameterPorts::ToNormalised (lows, 5.0f, false));
    processor->setRateAndBufferSizeDetails (48000.0, 4096);
    processor->prepareToPlay (48000.0, 4096);
    auto expected = TestSignal (2, 48000.0);
    juce::AudioBuffer<float> expectedFirst (expected.getArrayOfWritePointers(), 2, 0, half);
    juce::AudioBuffer<float> expectedSecond (expected.getArrayOfWritePointers(), 2, half, expected.getNumSamples() - half);
    TestRender::InBlocks (*processor, expectedFirst, 512);
    parameter ("extreme")->setValueNotifyingHost (1.0f);
    parameter ("attack")->setValueNotifyingHost (ParameterPorts::ToNormalised (attack, 10.0f, true));
    parameter ("senslow")->setValueNotifyingHost (ParameterPorts::ToNormalised (lows, 5.0f, true));
    const auto& release = Ports()[IndexOf ("release")];
    parameter ("release")->setValueNotifyingHost (ParameterPorts::ToNormalised (release, release.defaultValue, true));
    TestRender::InBlocks (*processor, expectedSecond, 512);

    ASSERT_NE (ParameterPorts::ToNormalised (attack, 10.0f, true), ParameterPorts::ToNormalised (attack, 10.0f, false));
    EXPECT_EQ (FirstDifference (rendered, expected), -1);
}

TEST_F (Lv2PluginTest, DisabledPortBypassesThroughTheProcessorsLatencyAlignedPath)
{
    Lv2Instance plugin (48000.0);
    plugin.ConnectControls();
    plugin.enabled = 0.0f;
    plugin.Activate();
    auto rendered = TestSignal (2, 48000.0);
    plugin.Render (rendered, 512);
    const auto expected = RenderInProcess (TestSignal (2, 48000.0), 48000.0, 512, {}, true);
    EXPECT_EQ (FirstDifference (rendered, expected), -1);
    EXPECT_NE (FirstDifference (rendered, TestSignal (2, 48000.0)), -1) << "the bypass keeps the latency";
}

TEST_F (Lv2PluginTest, StateRestoresAndPortsThatShowTheRestoredValuesChangeNothing)
{
    UridMap urids;
    const LV2_Feature* features[] = { &urids.feature, nullptr };
    std::vector<char> saved;
    uint32_t savedType = 0;
    const auto store = [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t type, uint32_t) {
        auto* target = static_cast<std::pair<std::vector<char>*, uint32_t*>*> (handle);
        target->first->assign (static_cast<const char*> (value), static_cast<const char*> (value) + size);
        *target->second = type;
        return LV2_STATE_SUCCESS;
    };

    Lv2Instance source (48000.0, features);
    source.ConnectControls();
    source.Control ("thresh") = -30.0f;
    source.Control ("cmp_mode") = 0.0f;
    source.Control ("limiter") = 1.0f;
    source.Control ("attack") = 10.0f;
    const float attack = ParameterPorts::ToNormalised (Ports()[IndexOf ("attack")], 10.0f, false);
    source.Activate();
    auto warmUp = TestSignal (2, 48000.0);
    source.Render (warmUp, 512);
    std::pair<std::vector<char>*, uint32_t*> target { &saved, &savedType };
    ASSERT_EQ (source.State()->save (source.handle, store, &target, 0, features), LV2_STATE_SUCCESS);
    ASSERT_FALSE (saved.empty());
    EXPECT_EQ (savedType, urids.ids.at ("http://lv2plug.in/ns/ext/atom#Chunk"));
    EXPECT_EQ (std::string (saved.data() + 8, 10), "<?xml vers") << "the processor's own settings block";

    const auto retrieve = [] (LV2_State_Handle handle, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) -> const void* {
        auto* stored = static_cast<std::pair<std::vector<char>*, uint32_t*>*> (handle);
        *size = stored->first->size();
        *type = *stored->second;
        *flags = LV2_STATE_IS_POD;
        return stored->first->data();
    };

    // Restored into a fresh instance, whose host then restores its ports to the values they had, as
    // lilv's hosts do. Ports that show the restored values keep them exactly (the threshold's -30 dB
    // is the saved 0.2); the attack's port value wins over the four decimals the settings keep.
    Lv2Instance restored (48000.0, features);
    restored.ConnectControls();
    restored.Activate();
    ASSERT_EQ (restored.State()->restore (restored.handle, retrieve, &target, 0, features), LV2_STATE_SUCCESS);
    restored.controls = source.controls;
    auto rendered = TestSignal (2, 48000.0);
    restored.Render (rendered, 512);

    const Normalised settings { { "thresh", 0.2f }, { "cmp_mode", 0.0f }, { "limiter", 1.0f }, { "attack", attack } };
    EXPECT_EQ (FirstDifference (rendered, RenderInProcess (TestSignal (2, 48000.0), 48000.0, 512, settings)), -1);

    // A host that restores the state alone leaves ports that show other values: they apply.
    Lv2Instance stateOnly (48000.0, features);
    stateOnly.ConnectControls();
    stateOnly.Activate();
    ASSERT_EQ (stateOnly.State()->restore (stateOnly.handle, retrieve, &target, 0, features), LV2_STATE_SUCCESS);
    auto renderedStateOnly = TestSignal (2, 48000.0);
    stateOnly.Render (renderedStateOnly, 512);
    EXPECT_EQ (FirstDifference (renderedStateOnly, RenderInProcess (TestSignal (2, 48000.0), 48000.0, 512)), -1);

    // Without a URID map there is no state, and nothing else changes.
    Lv2Instance withoutMap (48000.0);
    const LV2_Feature* noFeatures[] = { nullptr };
    EXPECT_EQ (withoutMap.State()->save (withoutMap.handle, store, &target, 0, noFeatures), LV2_STATE_ERR_NO_FEATURE);
}

// The four audio ports with some of them sharing one buffer, as LV2 allows a host to connect
// them (in place, crosswise, inputs or outputs together). Renders the signal in blocks; returns
// what the ports hold afterwards as { left output, right output }.
struct SharedBuffers
{
    const char* name;
    int first = -1, second = -1; // the ports (0 to 3) that share one buffer; -1 for none
};

juce::AudioBuffer<float> RenderWithSharedBuffers (const juce::AudioBuffer<float>& signal, int blockLength,
                                                  const SharedBuffers& sharing)
{
    Lv2Instance plugin (48000.0);
    plugin.ConnectControls();
    plugin.Control ("thresh") = -25.0f;
    plugin.Control ("link") = 0.0f;
    plugin.Activate();

    std::array<std::vector<float>, 4> memory;
    std::array<float*, 4> buffers {};
    for (int port = 0; port < 4; ++port)
    {
        memory[(size_t) port].assign ((size_t) blockLength, 0.0f);
        buffers[(size_t) port] = memory[(size_t) port].data();
    }
    if (sharing.first >= 0)
        buffers[(size_t) sharing.second] = buffers[(size_t) sharing.first];

    juce::AudioBuffer<float> output (2, signal.getNumSamples());
    for (int start = 0; start < signal.getNumSamples(); start += blockLength)
    {
        const int count = std::min (blockLength, signal.getNumSamples() - start);
        std::copy_n (signal.getReadPointer (0, start), count, buffers[inLeft]);
        std::copy_n (signal.getReadPointer (1, start), count, buffers[inRight]);
        for (uint32_t port = 0; port < 4; ++port)
            plugin.Connect (port, buffers[port]);
        TheModule().descriptor->run (plugin.handle, (uint32_t) count);
        output.copyFrom (0, start, buffers[outLeft], count);
        output.copyFrom (1, start, buffers[outRight], count);
    }
    return output;
}

TEST_F (Lv2PluginTest, EveryWayOfSharingBuffersGivesTheOutputOfSeparateBuffers)
{
    const SharedBuffers arrangements[] = {
        { "left in place", (int) inLeft, (int) outLeft },
        { "right in place", (int) inRight, (int) outRight },
        { "left input in the right output", (int) inLeft, (int) outRight },
        { "right input in the left output", (int) inRight, (int) outLeft },
        { "both inputs in one buffer", (int) inLeft, (int) inRight },
        { "both outputs in one buffer", (int) outLeft, (int) outRight },
    };

    // Left and right differ, so that a channel read after it was overwritten shows; the inputs
    // that share one buffer carry one signal.
    const auto stereo = TestSignal (2, 48000.0);
    auto dualMono = stereo;
    dualMono.copyFrom (1, 0, stereo, 0, 0, stereo.getNumSamples());

    for (const int blockLength : { 1, 512, 10000 }) // 10000: longer than the 4096 prepared
        for (const auto& sharing : arrangements)
        {
            SCOPED_TRACE (juce::String (sharing.name) + ", blocks of " + juce::String (blockLength));
            const bool sameInput = sharing.first == (int) inLeft && sharing.second == (int) inRight;
            const auto& signal = sameInput ? dualMono : stereo;
            const auto separate = RenderWithSharedBuffers (signal, blockLength, {});
            const auto shared = RenderWithSharedBuffers (signal, blockLength, sharing);

            if (sharing.first == (int) outLeft)
            {
                // One buffer can hold one output: either, whole.
                const bool holdsLeft = std::equal (shared.getReadPointer (0), shared.getReadPointer (0) + shared.getNumSamples(),
                                                   separate.getReadPointer (0));
                const bool holdsRight = std::equal (shared.getReadPointer (0), shared.getReadPointer (0) + shared.getNumSamples(),
                                                    separate.getReadPointer (1));
                EXPECT_TRUE (holdsLeft || holdsRight);
                continue;
            }
            EXPECT_EQ (FirstDifference (shared, separate), -1);
        }
}

// What the editor's meters take in at their next tick: the peaks the processor published,
// as the readouts give them in dB (the level; the reductions as the smallest gain).
struct MeterReadings
{
    float compressorReduction, limiterReduction, outputLevel;
};

float ReadoutDecibels (float magnitude, float ceiling)
{
    return magnitude > 0.0f ? juce::jlimit (-90.0f, ceiling, 20.0f * std::log10 (magnitude)) : -90.0f;
}

MeterReadings TakeEditorReadings (KestroCompressorAudioProcessor& processor)
{
    auto take = [] (auto& meter) {
        const float peak = std::max (meter.peak[0].load(), meter.peak[1].load());
        meter.peak[0] = meter.peak[1] = 0.0f; // as the editor's tick does
        return peak;
    };
    const float compressor = take (processor.compressorReductionMeter);
    const float limiter = take (processor.limiterReductionMeter);
    const float level = take (processor.outputLevelMeter);
    return { ReadoutDecibels (1.0f - compressor, 0.0f), ReadoutDecibels (1.0f - limiter, 0.0f), ReadoutDecibels (level, 24.0f) };
}

TEST_F (Lv2PluginTest, MeterPortsShowWhatTheEditorsMetersTakeInAfterEachRun)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> ports; // port values
        float enabled;
        float quietest, loudest; // the range the port readings of the reduction under test stay in
    };
    const Case cases[] = {
        { "defaults", {}, 1.0f, -90.0f, 0.0f },
        { "compressing", { { "thresh", -30.0f }, { "ratio", 10.0f } }, 1.0f, -90.0f, -6.0f },
        { "limiting", { { "limiter", 1.0f }, { "output", 12.0f } }, 1.0f, -90.0f, -1.0f },
        { "bypassed", { { "thresh", -30.0f } }, 0.0f, 0.0f, 0.0f },
    };

    constexpr int blockLength = 512;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Lv2Instance plugin (48000.0);
        plugin.ConnectControls();
        MeterReadings ports { 1.0f, 1.0f, 1.0f };
        plugin.Connect (latencyPort + 1, &ports.compressorReduction);
        plugin.Connect (latencyPort + 2, &ports.limiterReduction);
        plugin.Connect (latencyPort + 3, &ports.outputLevel);
        plugin.enabled = c.enabled;

        std::unique_ptr<juce::AudioProcessor> owner (createPluginFilter());
        auto& processor = dynamic_cast<KestroCompressorAudioProcessor&> (*owner);
        for (const auto& [symbol, value] : c.ports)
        {
            plugin.Control (symbol) = value;
            const auto& port = Ports()[IndexOf (symbol)];
            processor.getParameters()[(int) IndexOf (symbol)]->setValueNotifyingHost (ParameterPorts::ToNormalised (port, value, false));
        }
        processor.setRateAndBufferSizeDetails (48000.0, 4096);
        processor.prepareToPlay (48000.0, 4096);
        plugin.Activate();

        auto throughPlugin = TestSignal (2, 48000.0);
        auto inProcess = TestSignal (2, 48000.0);
        float deepestReduction = 0.0f;
        for (int start = 0; start < throughPlugin.getNumSamples(); start += blockLength)
        {
            const int count = std::min (blockLength, throughPlugin.getNumSamples() - start);
            juce::AudioBuffer<float> block (throughPlugin.getArrayOfWritePointers(), 2, start, count);
            plugin.Render (block, blockLength);
            juce::AudioBuffer<float> expectedBlock (inProcess.getArrayOfWritePointers(), 2, start, count);
            TestRender::InBlocks (processor, expectedBlock, blockLength, c.enabled == 0.0f);

            const auto editor = TakeEditorReadings (processor);
            ASSERT_EQ (ports.compressorReduction, editor.compressorReduction) << "block at " << start;
            ASSERT_EQ (ports.limiterReduction, editor.limiterReduction) << "block at " << start;
            ASSERT_EQ (ports.outputLevel, editor.outputLevel) << "block at " << start;
            deepestReduction = std::min ({ deepestReduction, ports.compressorReduction, ports.limiterReduction });
            ASSERT_GT (ports.outputLevel, -60.0f) << "a signal, not silence";
        }
        EXPECT_GE (deepestReduction, c.quietest);
        EXPECT_LE (deepestReduction, c.loudest);
    }

    // Silence in a pass-through position (a fresh instance's compressor gain starts low and
    // rises, which its meter shows): the level at the ports' floor, no reduction.
    Lv2Instance plugin (48000.0);
    plugin.ConnectControls();
    plugin.Control ("cmp_mode") = 5.0f;
    MeterReadings ports { 1.0f, 1.0f, 1.0f };
    plugin.Connect (latencyPort + 1, &ports.compressorReduction);
    plugin.Connect (latencyPort + 2, &ports.limiterReduction);
    plugin.Connect (latencyPort + 3, &ports.outputLevel);
    plugin.Activate();
    juce::AudioBuffer<float> silence (2, blockLength);
    silence.clear();
    plugin.Render (silence, blockLength);
    EXPECT_EQ (ports.outputLevel, -90.0f);
    EXPECT_EQ (ports.compressorReduction, 0.0f);
    EXPECT_EQ (ports.limiterReduction, 0.0f);
}

// The test signal over and over, through one instance in blocks of the given length, with the
// ports set before each block by setPorts (block number). Returns the output's peak magnitude
// and how many output samples are not finite.
struct OutputSummary
{
    float peak = 0.0f;
    long nonFinite = 0;
};

constexpr double loopedRate = 48000.0;
constexpr long loopedLatency = 59; // samples the module delays by at that rate, as its port reports

using PortSetter = std::function<void (Lv2Instance&, long)>;
using BlockWatcher = std::function<void (long block, float blockPeak)>;

// The test signal looped through a fresh instance at loopedRate, the ports set before each block;
// the output's peak, and each block's to watch if asked.
OutputSummary RenderLooped (double seconds, int blockLength, const PortSetter& setPorts, const BlockWatcher& watch = {})
{
    const auto loop = TestSignal (2, loopedRate);
    Lv2Instance plugin (loopedRate);
    plugin.ConnectControls();
    setPorts (plugin, 0);
    plugin.Activate();

    std::vector<float> left ((size_t) blockLength), right ((size_t) blockLength);
    plugin.Connect (inLeft, left.data());
    plugin.Connect (inRight, right.data());
    plugin.Connect (outLeft, left.data());
    plugin.Connect (outRight, right.data());

    OutputSummary summary;
    const long total = (long) (seconds * loopedRate);
    int position = 0;
    for (long start = 0, block = 0; start < total; start += blockLength, ++block)
    {
        for (int i = 0; i < blockLength; ++i, position = (position + 1) % loop.getNumSamples())
        {
            left[(size_t) i] = loop.getSample (0, position);
            right[(size_t) i] = loop.getSample (1, position);
        }
        setPorts (plugin, block);
        TheModule().descriptor->run (plugin.handle, (uint32_t) blockLength);
        float blockPeak = 0.0f;
        for (const auto& channel : { left, right })
            for (const float sample : channel)
            {
                summary.nonFinite += std::isfinite (sample) ? 0 : 1;
                blockPeak = std::max (blockPeak, std::abs (sample));
            }
        summary.peak = std::max (summary.peak, blockPeak);
        if (watch)
            watch (block, blockPeak);
    }
    return summary;
}

using PortValues = std::vector<std::pair<const char*, float>>;

PortSetter Held (const PortValues& values)
{
    return [values] (Lv2Instance& plugin, long) {
        for (const auto& [symbol, value] : values)
            plugin.Control (symbol) = value;
    };
}

// The peak the loudest of the given settings gives when held still, over a second of the signal.
float LoudestHeldStill (const std::vector<PortValues>& settings)
{
    float loudest = 0.0f;
    for (const auto& values : settings)
        loudest = std::max (loudest, RenderLooped (1.0, 64, Held (values)).peak);
    return loudest;
}

// Soft mode with the band sensitivities at their extreme +20 dB, the settings under which the
// listened side chain, boosted by the bands, once went round the detector's filters again.
const PortValues boostedSoft { { "cmp_mode", 0.0f }, { "extreme", 1.0f }, { "senslow", 20.0f }, { "sensmid", 20.0f }, { "senshigh", 20.0f } };

PortValues With (PortValues values, const PortValues& more)
{
    values.insert (values.end(), more.begin(), more.end());
    return values;
}

TEST_F (Lv2PluginTest, ListenSwitchedEverySampleStaysWithinWhatEitherPositionGives)
{
    const float heldStill = LoudestHeldStill ({ With (boostedSoft, { { "listen", 0.0f } }),
                                                With (boostedSoft, { { "listen", 1.0f } }) });
    const auto switched = RenderLooped (20.0, 1, [] (Lv2Instance& plugin, long block) {
        Held (boostedSoft) (plugin, block);
        plugin.Control ("listen") = (float) (block % 2);
    });
    EXPECT_EQ (switched.nonFinite, 0);
    EXPECT_LE (switched.peak, heldStill);
    std::cout << "listen switched: peak " << switched.peak << ", held still at most " << heldStill << "\n";
}

using Controls = std::array<float, parameterCount>;

// The peak of the given port values held still, over a second of the signal.
float HeldStill (const Controls& controls)
{
    return RenderLooped (1.0, 64, [controls] (Lv2Instance& plugin, long) { plugin.controls = controls; }).peak;
}

// Ports moved at random before blocks. Busy stretches, in which a quarter of the ports move before
// every block (to their lowest, their highest or a value between, a third each, so that the ends
// of the ranges, the +20 dB bands and listen, come often), alternate with still ones, in which the
// settings hold long enough for the filters and the gains to build up whatever they can.
class RandomPorts
{
public:
    explicit RandomPorts (int blockLength) : random (blockLength), blockSeconds (blockLength / loopedRate) {}

    void Move (Controls& controls)
    {
        if (secondsLeft <= 0.0)
        {
            busy = ! busy;
            secondsLeft = random.nextDouble() * (busy ? 0.1 : 0.05);
        }
        secondsLeft -= blockSeconds;
        if (! busy)
            return;

        for (size_t i = 0; i < Ports().size(); ++i)
        {
            if (random.nextFloat() >= 0.25f)
                continue;
            const auto& port = Ports()[i];
            const float choice = random.nextFloat();
            const float between = port.minimum + random.nextFloat() * (port.maximum - port.minimum);
            const float value = choice < 1.0f / 3.0f ? port.minimum : choice < 2.0f / 3.0f ? port.maximum
                                                                                           : between;
            controls[i] = port.unit == ParameterPorts::PortUnit::Mode ? std::round (value) : value;
        }
    }

private:
    juce::Random random;
    double blockSeconds;
    double secondsLeft = 0.0;
    bool busy = true;
};

// The loudest moments of a run, at least 0.1 s apart, each with the settings in force while the
// signal that reached it went through the module: those of the blocks in its latency before it.
class LoudestMoments
{
public:
    struct Moment
    {
        float peak;
        long block;
        std::vector<Controls> settings;
    };

    LoudestMoments (size_t howMany, int blockLength)
        : count (howMany),
          blocksApart ((long) (0.1 * loopedRate) / blockLength + 1),
          recent ((size_t) (loopedLatency / blockLength + 2))
    {
    }

    void Remember (long block, const Controls& controls) { recent[(size_t) block % recent.size()] = controls; }

    void Offer (long block, float peak)
    {
        for (auto& moment : moments)
            if (std::abs (moment.block - block) < blocksApart)
            {
                if (peak > moment.peak)
                    moment = { peak, block, InForce (block) };
                return;
            }

        if (moments.size() < count)
        {
            moments.push_back ({ peak, block, InForce (block) });
            return;
        }
        auto quietest = std::min_element (moments.begin(), moments.end(),
                                          [] (const Moment& a, const Moment& b) { return a.peak < b.peak; });
        if (peak > quietest->peak)
            *quietest = { peak, block, InForce (block) };
    }

    // Every setting in force at one of the moments, once.
    std::vector<Controls> Settings() const
    {
        std::vector<Controls> all;
        for (const auto& moment : moments)
            for (const auto& controls : moment.settings)
                if (std::find (all.begin(), all.end(), controls) == all.end())
                    all.push_back (controls);
        return all;
    }

private:
    std::vector<Controls> InForce (long block) const
    {
        std::vector<Controls> settings;
        for (long b = std::max (0L, block - (long) recent.size() + 1); b <= block; ++b)
            settings.push_back (recent[(size_t) b % recent.size()]);
        return settings;
    }

    size_t count;
    long blocksApart;
    std::vector<Controls> recent;
    std::vector<Moment> moments;
};

TEST_F (Lv2PluginTest, RandomPortsStayFiniteAndNoLouderThanTheirLoudestSettingHeldStill)
{
    // The loudest settings there are: the listened side chain with every band at its top, and each
    // gain computer, at the output gain's top.
    const float topOutput = Ports()[IndexOf ("output")].maximum;
    std::vector<PortValues> loudest;
    for (const float bass : { 16.0f, 630.0f })
        loudest.push_back (With (boostedSoft, { { "listen", 1.0f }, { "output", topOutput }, { "sensbass", bass } }));
    for (int mode = 0; mode < 10; ++mode)
        loudest.push_back (With (boostedSoft, { { "cmp_mode", (float) mode }, { "output", topOutput } }));
    const float loudestHeld = LoudestHeldStill (loudest);

    for (const int blockLength : { 1, 2, 64 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockLength));
        RandomPorts ports (blockLength);
        LoudestMoments moments (3, blockLength);
        const auto randomised = RenderLooped (
            60.0, blockLength,
            [&] (Lv2Instance& plugin, long block) {
                ports.Move (plugin.controls);
                moments.Remember (block, plugin.controls);
            },
            [&] (long block, float blockPeak) { moments.Offer (block, blockPeak); });

        // Moving the ports never sounds louder than the loudest of the settings the run went
        // through, held still. Among them: the loudest settings there are, and, should a louder
        // one be missing from that list, those in force at the run's three loudest moments.
        float heldStill = loudestHeld;
        for (const auto& controls : moments.Settings())
            heldStill = std::max (heldStill, HeldStill (controls));

        EXPECT_EQ (randomised.nonFinite, 0);
        EXPECT_LE (randomised.peak, heldStill);
        std::cout << "random ports, blocks of " << blockLength << ": peak " << randomised.peak
                  << ", loudest held still " << heldStill << " (" << moments.Settings().size() << " settings held)\n";
    }
}

TEST_F (Lv2PluginTest, RunAllocatesNothingWithBlocksLongerThanPreparedAndPortChanges)
{
    Lv2Instance plugin (48000.0);
    plugin.ConnectControls();
    plugin.Activate();
    auto signal = TestSignal (2, 48000.0);
    plugin.Render (signal, 512); // the first run builds nothing either, but settles the caches

    // The probe sees the module's allocations (its calls resolve to this executable's
    // replacements): instantiating makes some.
    AudioThreadProbe::Reset();
    {
        const AudioThreadProbe::Armed probe;
        Lv2Instance another (48000.0);
    }
    ASSERT_GT (AudioThreadProbe::allocations.load(), 0);

    AudioThreadProbe::Reset();
    {
        const AudioThreadProbe::Armed probe;
        plugin.Control ("thresh") = -30.0f;
        plugin.Control ("extreme") = 1.0f;
        plugin.Render (signal, 10000);
        plugin.enabled = 0.0f;
        plugin.Render (signal, 3000);
    }
    EXPECT_EQ (AudioThreadProbe::allocations.load(), 0);
}
} // namespace
