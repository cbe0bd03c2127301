// Drives the built LV2 module through its C interface as the simplest LV2 host does: no features
// or only the URID map, optional ports left unconnected, any block length. Compares with the
// processor run in process and counts what run() allocates.
#include "AudioThreadProbe.h"
#include "ParameterPorts.h"
#include "Render.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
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
