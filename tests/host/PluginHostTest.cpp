// The packaged VST3 and LV2 in JUCE's hosting: parameters, latency, audio equal to in-process,
// state, buses, locale and typed values.
#include "HostLocale.h"
#include "HostSettings.h"
#include "HostedPlugin.h"
#include "ParameterPorts.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Names the format in the test names.
void PrintTo (PluginFormatKind format, std::ostream* stream) { *stream << GetFormatName (format); }

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int oneSecond = 48000;
constexpr int reportedLatency = 59; // the 4x oversampler's delay at the host rate

const char* const pluginName = "Quorvel Kestro Compressor";

// Every knob at a random value off the four-decimal grid (Ratio 0.591716, not 0.5917), as a
// drag or a host's automation leaves it; the settings must bring back these values, not their
// four-decimal neighbours, or a reopened project no longer nulls against its mix.
Settings OffGridSettings()
{
    juce::Random random (22);
    Settings settings { { "Compressor mode", 0.0f }, { "Output limiter", 1.0f }, { "Stereo link", 0.0f } };
    for (const char* knob : { "Threshold", "Ratio", "Attack", "Release", "Sensitivity bass", "Sensitivity lows",
                              "Sensitivity mids", "Sensitivity highs", "Output gain" })
        settings.push_back ({ knob, 0.25f + 0.5f * random.nextFloat() });
    return settings;
}

// The same settings as four decimals keep them.
Settings RoundedToFourDecimals (Settings settings)
{
    for (auto& setting : settings)
        setting.value = (float) (std::round ((double) setting.value * 10000.0) / 10000.0);
    return settings;
}

juce::File PluginPath (PluginFormatKind format)
{
    return juce::File (format == PluginFormatKind::VST3 ? KESTRO_VST3_PATH : KESTRO_LV2_PATH);
}

// The plug-in's own parameters as a host lists them, without the bypass switch the format adds.
std::vector<juce::AudioProcessorParameter*> PluginParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.push_back (parameter);
    return result;
}

juce::AudioProcessorParameter* ParameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// Changes parameters as a host's automation or a user's edit does.
void Apply (juce::AudioProcessor& processor, const Settings& settings)
{
    for (const auto& setting : settings)
    {
        auto* parameter = ParameterNamed (processor, setting.parameterName);
        ASSERT_NE (parameter, nullptr) << setting.parameterName;
        parameter->setValueNotifyingHost (setting.value);
    }
}

//==============================================================================
// An LV2 control port carries the value in the knob's unit, and JUCE's LV2 host maps its own
// normalised value linearly onto the port's range. A setting (the plug-in's normalised value)
// goes to the port through the value laws, in the ranges of the setting's extreme state.
const ParameterPorts::Port& PortNamed (const juce::String& name)
{
    for (const auto& port : ParameterPorts::GetPorts())
        if (name == port.name.c_str())
            return port;
    throw std::invalid_argument (("no LV2 port named " + name).toStdString());
}

bool ExtremeIn (const Settings& settings)
{
    for (const auto& setting : settings)
        if (juce::String (setting.parameterName) == "Extreme mode")
            return setting.value >= 0.5f;
    return false;
}

juce::NormalisableRange<float> HostRange (const ParameterPorts::Port& port)
{
    return { port.minimum, port.maximum };
}

// The value JUCE's LV2 host is given so that the port shows the setting in its unit.
float Lv2HostValue (const Setting& setting, bool extreme)
{
    const auto& port = PortNamed (setting.parameterName);
    return HostRange (port).convertTo0to1 (ParameterPorts::ToPortValue (port, setting.value, extreme));
}

// The normalised value the plug-in takes from the port value that the host writes for it: the
// exact default for the declared default, else the port value back through the value laws.
float Lv2PluginValue (const Setting& setting, bool extreme)
{
    const auto& port = PortNamed (setting.parameterName);
    const float portValue = HostRange (port).convertFrom0to1 (Lv2HostValue (setting, extreme));
    if (portValue == port.defaultValue && ! (extreme && port.FollowsExtreme()))
        return port.defaultNormalised;
    return ParameterPorts::ToNormalised (port, portValue, extreme);
}

// Sets parameters as a host does through the format's own parameters.
void ApplyAsHost (PluginFormatKind format, juce::AudioProcessor& instance, const Settings& settings)
{
    if (format == PluginFormatKind::VST3)
        return Apply (instance, settings);

    const bool extreme = ExtremeIn (settings);
    Settings hostValues;
    for (const auto& setting : settings)
        hostValues.push_back ({ setting.parameterName, Lv2HostValue (setting, extreme) });
    Apply (instance, hostValues);
}

// The plug-in's normalised values that a host's settings arrive as.
Settings AsReceived (PluginFormatKind format, const Settings& settings)
{
    if (format == PluginFormatKind::VST3)
        return settings;

    const bool extreme = ExtremeIn (settings);
    Settings received;
    for (const auto& setting : settings)
        received.push_back ({ setting.parameterName, Lv2PluginValue (setting, extreme) });
    return received;
}

std::unique_ptr<juce::AudioProcessor> CreateInProcess()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

void PrepareInProcess (juce::AudioProcessor& processor, double rate, int block)
{
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
}

// Noise with a sine on top, loud enough to make the compressor work.
juce::AudioBuffer<float> TestSignal (int channels)
{
    auto signal = TestRender::Noise (channels, oneSecond, 0.25f, 7);
    const auto sine = TestRender::Sine (channels, oneSecond, 220.0, sampleRate, 0.6f);
    for (int c = 0; c < channels; ++c)
        signal.addFrom (c, 0, sine, c, 0, oneSecond);
    return signal;
}

using TestRender::FirstDifference;

juce::AudioBuffer<float> RenderInProcess (const Settings& settings, int channels = 2)
{
    auto processor = CreateInProcess();
    if (channels == 1)
        processor->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });
    Apply (*processor, settings);
    PrepareInProcess (*processor, sampleRate, blockSize);
    auto signal = TestSignal (channels);
    TestRender::InBlocks (*processor, signal, blockSize);
    return signal;
}

//==============================================================================
class HostedPluginTest : public ::testing::TestWithParam<PluginFormatKind>
{
protected:
    std::unique_ptr<HostedPlugin> Load (double rate = sampleRate)
    {
        return std::make_unique<HostedPlugin> (GetParam(), PluginPath (GetParam()), rate, blockSize);
    }

    bool IsVst3() const { return GetParam() == PluginFormatKind::VST3; }
};

#define ASSERT_LOADED(plugin) ASSERT_TRUE ((plugin)->IsLoaded()) << (plugin)->GetError()

TEST_P (HostedPluginTest, ShowsNameAndFourteenParametersWithTheirDefaults)
{
    struct Expected
    {
        const char* name;
        float value;
        const char* text;
    };
    const Expected expected[] = {
        { "Compressor mode", 1.0f / 9.0f, "Hard" },
        { "Threshold", 0.8f, "  0 dB" },
        { "Ratio", 1.0f, "40:1" },
        { "Attack", 0.5f, "22 ms" },
        { "Release", 0.5f, "63 ms" },
        { "Sensitivity bass", 0.5f, "100 Hz" },
        { "Sensitivity lows", 0.5f, "  0.0 dB" },
        { "Sensitivity mids", 0.5f, "  0.0 dB" },
        { "Sensitivity highs", 0.5f, "  0.0 dB" },
        { "Output gain", 0.5f, "+0.0 dB" },
        { "Stereo link", 1.0f, "On" },
        { "Output limiter", 0.0f, "Off" },
        { "Listen sidechain", 0.0f, "Off" },
        { "Extreme mode", 0.0f, "Off" },
    };

    auto plugin = Load();
    ASSERT_LOADED (plugin);
    auto& instance = plugin->GetInstance();
    EXPECT_EQ (plugin->GetDescription().name, pluginName);
    EXPECT_EQ (instance.getName(), pluginName);
    // The LV2 bundle's preset, listed by name. (JUCE's VST3 host lists programs only beside a
    // program-change parameter, which a plug-in of one program has not.)
    if (! IsVst3())
    {
        EXPECT_EQ (instance.getNumPrograms(), 1);
        EXPECT_EQ (instance.getProgramName (0), "Default");
    }

    const auto parameters = PluginParameters (instance);
    ASSERT_EQ (parameters.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        // VST3 keeps the plug-in's order; JUCE's LV2 host lists parameters by URI.
        auto* parameter = IsVst3() ? parameters[i] : plugin->FindParameter (e.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (100), e.name);
        // An LV2 port shows the default in the knob's unit, on a range JUCE's host maps linearly.
        const float hostValue = IsVst3() ? e.value : Lv2HostValue ({ e.name, e.value }, false);
        EXPECT_NEAR (parameter->getValue(), hostValue, 1.0e-6f);
        EXPECT_NEAR (parameter->getDefaultValue(), hostValue, 1.0e-6f);
        // LV2 has no value texts of the plug-in's own: JUCE's LV2 host shows the numbers.
        if (IsVst3())
        {
            EXPECT_EQ (parameter->getCurrentValueAsText(), e.text);
        }
    }
}

TEST_P (HostedPluginTest, ReportsTheOversamplerLatency)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = Load (rate);
        ASSERT_LOADED (plugin);
        ASSERT_TRUE (plugin->Prepare (rate, blockSize));

        // A VST3 reports it through a message, an LV2 through its latency port after a run.
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        plugin->Render (silence, blockSize);
        auto& instance = plugin->GetInstance();
        HostedPlugin::DispatchMessagesUntil ([&] { return instance.getLatencySamples() == reportedLatency; }, 2000);
        EXPECT_EQ (instance.getLatencySamples(), reportedLatency);
        if (IsVst3()) // an LV2 has no way to report a tail
        {
            EXPECT_EQ (instance.getTailLengthSeconds(), 0.0);
        }
    }
}

TEST_P (HostedPluginTest, RendersBitForBitAsInProcess)
{
    struct Case
    {
        const char* label;
        Settings settings;
    };
    const Case cases[] = {
        { "defaults", {} },
        { "soft mode with limiter",
          { { "Compressor mode", 0.0f }, { "Ratio", 0.5f }, { "Threshold", 0.3f }, { "Output limiter", 1.0f } } },
        { "extreme, unlinked, sensitivities",
          { { "Extreme mode", 1.0f }, { "Stereo link", 0.0f }, { "Attack", 0.2f }, { "Release", 0.65f }, { "Threshold", 0.45f }, { "Sensitivity bass", 0.35f }, { "Sensitivity lows", 0.25f }, { "Sensitivity mids", 0.6f }, { "Sensitivity highs", 0.85f }, { "Output gain", 0.55f } } },
    };

    const auto defaults = RenderInProcess ({});
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto expected = RenderInProcess (AsReceived (GetParam(), c.settings));
        if (! c.settings.empty())
        {
            ASSERT_NE (FirstDifference (expected, defaults), -1) << "the settings do not change the audio";
        }

        auto plugin = Load();
        ASSERT_LOADED (plugin);
        // After preparing, as a DAW does: JUCE's LV2 host makes a new instance when it prepares and
        // keeps only what its ports held, and it writes parameter changes to the ports in a run.
        ASSERT_TRUE (plugin->Prepare (sampleRate, blockSize));
        ApplyAsHost (GetParam(), plugin->GetInstance(), c.settings);
        auto rendered = TestSignal (2);
        plugin->Render (rendered, blockSize);

        EXPECT_EQ (FirstDifference (rendered, expected), -1);
    }
}

TEST_P (HostedPluginTest, HostParameterChangeTakesEffectAtTheNextBlock)
{
    constexpr int changeAt = 40 * blockSize;
    const Settings change { { "Threshold", 0.3f } };

    auto processor = CreateInProcess();
    PrepareInProcess (*processor, sampleRate, blockSize);
    auto expected = TestSignal (2);
    juce::AudioBuffer<float> expectedBefore (expected.getArrayOfWritePointers(), 2, 0, changeAt);
    juce::AudioBuffer<float> expectedAfter (expected.getArrayOfWritePointers(), 2, changeAt, oneSecond - changeAt);
    TestRender::InBlocks (*processor, expectedBefore, blockSize);
    Apply (*processor, AsReceived (GetParam(), change));
    TestRender::InBlocks (*processor, expectedAfter, blockSize);

    auto plugin = Load();
    ASSERT_LOADED (plugin);
    ASSERT_TRUE (plugin->Prepare (sampleRate, blockSize));
    auto rendered = TestSignal (2);
    juce::AudioBuffer<float> renderedBefore (rendered.getArrayOfWritePointers(), 2, 0, changeAt);
    juce::AudioBuffer<float> renderedAfter (rendered.getArrayOfWritePointers(), 2, changeAt, oneSecond - changeAt);
    plugin->Render (renderedBefore, blockSize);
    ApplyAsHost (GetParam(), plugin->GetInstance(), change);
    plugin->Render (renderedAfter, blockSize);

    EXPECT_EQ (FirstDifference (rendered, expected), -1);
    const int firstChanged = FirstDifference (rendered, RenderInProcess ({}));
    EXPECT_GE (firstChanged, changeAt);
    EXPECT_LT (firstChanged, changeAt + blockSize) << "the change must be heard from its block on";
}

TEST_P (HostedPluginTest, SavedStateRestoresEveryParameterInAFreshInstance)
{
    const auto offGridSettings = OffGridSettings();
    const auto offGridRendered = RenderInProcess (offGridSettings);
    ASSERT_NE (FirstDifference (RenderInProcess (RoundedToFourDecimals (offGridSettings)), offGridRendered), -1)
        << "four decimals would restore these settings exactly";

    for (const auto* settings : { &compressingSettings, &listeningSettings, &offGridSettings })
    {
        SCOPED_TRACE (settings == &compressingSettings ? "compressing" : settings == &listeningSettings ? "listening"
                                                                                                        : "off the grid");
        juce::MemoryBlock state;
        {
            auto source = Load();
            ASSERT_LOADED (source);
            ASSERT_TRUE (source->Prepare (sampleRate, blockSize));
            ApplyAsHost (GetParam(), source->GetInstance(), *settings);
            juce::AudioBuffer<float> block (2, blockSize);
            block.clear();
            source->Render (block, blockSize); // as in a running session: LV2 hands values over in a run
            source->GetInstance().getStateInformation (state);
        }
        ASSERT_GT (state.getSize(), 0u);

        auto restored = Load();
        ASSERT_LOADED (restored);
        restored->GetInstance().setStateInformation (state.getData(), (int) state.getSize());

        // The host shows the restored values: the VST3 client reports them, an LV2 host restores
        // its ports with the plug-in's state.
        const bool extreme = ExtremeIn (*settings);
        for (const auto& setting : *settings)
        {
            SCOPED_TRACE (setting.parameterName);
            auto* parameter = restored->FindParameter (setting.parameterName);
            ASSERT_NE (parameter, nullptr);
            if (IsVst3())
            {
                EXPECT_EQ (parameter->getValue(), setting.value);
            }
            else
            {
                EXPECT_NEAR (parameter->getValue(), Lv2HostValue (setting, extreme), 1.0e-6f);
            }
        }

        ASSERT_TRUE (restored->Prepare (sampleRate, blockSize));
        auto rendered = TestSignal (2);
        restored->Render (rendered, blockSize);
        const auto expected = RenderInProcess (AsReceived (GetParam(), *settings));
        ASSERT_NE (FirstDifference (expected, RenderInProcess ({})), -1) << "the settings do not change the audio";
        EXPECT_EQ (FirstDifference (rendered, expected), -1);
    }
}

TEST_P (HostedPluginTest, MainBusesAreActiveByDefaultSoADefaultHostProcessesStereo)
{
    auto plugin = Load();
    ASSERT_LOADED (plugin);
    auto& instance = plugin->GetInstance();
    for (const bool isInput : { true, false })
    {
        SCOPED_TRACE (isInput ? "input" : "output");
        auto* bus = instance.getBus (isInput, 0);
        ASSERT_NE (bus, nullptr);
        EXPECT_TRUE (bus->isEnabledByDefault());
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }

    // A host that takes the default layout, changing nothing, gets two channels each way.
    PrepareInProcess (instance, sampleRate, blockSize);
    ASSERT_EQ (instance.getTotalNumInputChannels(), 2);
    ASSERT_EQ (instance.getTotalNumOutputChannels(), 2);
    auto rendered = TestSignal (2);
    TestRender::InBlocks (instance, rendered, blockSize);
    EXPECT_EQ (FirstDifference (rendered, RenderInProcess ({})), -1);
}

TEST_P (HostedPluginTest, SettingsSavedUnderACommaDecimalLocaleRestore)
{
    juce::MemoryBlock state;
    {
        const ScopedHostLocale hostLocale;
        ASSERT_TRUE (hostLocale.IsActive()) << "scripts/setup.sh installs " << ScopedHostLocale::commaDecimal;
        auto source = Load();
        ASSERT_LOADED (source);
        ASSERT_TRUE (source->Prepare (sampleRate, blockSize));
        ApplyAsHost (GetParam(), source->GetInstance(), compressingSettings);
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        source->Render (block, blockSize);
        if (IsVst3())
        {
            EXPECT_EQ (source->FindParameter ("Ratio")->getText (0.5f, 100), "3.2:1");
        }
        source->GetInstance().getStateInformation (state);
    }

    auto restored = Load();
    ASSERT_LOADED (restored);
    restored->GetInstance().setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (restored->Prepare (sampleRate, blockSize));
    auto rendered = TestSignal (2);
    restored->Render (rendered, blockSize);
    EXPECT_EQ (FirstDifference (rendered, RenderInProcess (AsReceived (GetParam(), compressingSettings))), -1);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, ::testing::Values (PluginFormatKind::VST3, PluginFormatKind::LV2),
                          [] (const auto& format) { return std::string (GetFormatName (format.param)); });

//==============================================================================
TEST (HostedVst3Test, OffersTheLayoutsTheProcessorAccepts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* label;
        Set input, output;
        bool accepted;
        bool vst3CanRequest;
    };
    const Case cases[] = {
        { "stereo", Set::stereo(), Set::stereo(), true, true },
        { "mono", Set::mono(), Set::mono(), true, true },
        { "mono to stereo", Set::mono(), Set::stereo(), false, true },
        { "stereo to mono", Set::stereo(), Set::mono(), false, true },
        { "5.1", Set::create5point1(), Set::create5point1(), false, true },
        // VST3 switches a bus off without changing its arrangement: the plug-in keeps its layout.
        { "no input", Set::disabled(), Set::stereo(), false, false },
    };

    HostedPlugin plugin (PluginFormatKind::VST3, PluginPath (PluginFormatKind::VST3), sampleRate, blockSize);
    ASSERT_LOADED (&plugin);
    auto processor = CreateInProcess();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const juce::AudioProcessor::BusesLayout layout { { c.input }, { c.output } };
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted);
        if (c.vst3CanRequest)
        {
            EXPECT_EQ (plugin.GetInstance().checkBusesLayoutSupported (layout), c.accepted);
        }
    }
}

TEST (HostedVst3Test, ShowsThePluginsTextForAnyValue)
{
    struct Case
    {
        const char* name;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "Compressor mode", 0.0f, "Soft" },
        { "Threshold", 0.0f, "-40 dB" },
        { "Ratio", 0.5f, "3.2:1" },
        { "Release", 1.0f, "2 sec" },
        { "Sensitivity highs", 1.0f, "-10.0 dB" },
        { "Output gain", 0.0f, "OFF" },
        { "Stereo link", 0.0f, "Off" },
    };

    HostedPlugin plugin (PluginFormatKind::VST3, PluginPath (PluginFormatKind::VST3), sampleRate, blockSize);
    ASSERT_LOADED (&plugin);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* parameter = plugin.FindParameter (c.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (c.value, 100), c.text);
    }
}

// The mode reaches hosts as a ten-position switch (VST3 step count 9), at the positions and with
// the texts it always had; a value the host's automation writes between positions is kept, and
// saved, as the nearest position.
TEST (HostedVst3Test, ModeIsATenPositionSwitchWhoseValuesLandOnPositions)
{
    HostedPlugin plugin (PluginFormatKind::VST3, PluginPath (PluginFormatKind::VST3), sampleRate, blockSize);
    ASSERT_LOADED (&plugin);
    ASSERT_TRUE (plugin.Prepare (sampleRate, blockSize));
    auto* mode = plugin.FindParameter ("Compressor mode");
    ASSERT_NE (mode, nullptr);
    EXPECT_TRUE (mode->isDiscrete());
    EXPECT_EQ (mode->getNumSteps(), 10);
    EXPECT_EQ (mode->getText (0.0f, 100), "Soft");
    EXPECT_EQ (mode->getText (1.0f / 9.0f, 100), "Hard");

    struct Case
    {
        float written;
        float kept;
    };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 0.06f, 1.0f / 9.0f }, Case { 0.52f, 5.0f / 9.0f },
                           Case { 0.97f, 1.0f }, Case { 2.0f / 9.0f, 2.0f / 9.0f } })
    {
        SCOPED_TRACE (c.written);
        mode->setValueNotifyingHost (c.written);
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        plugin.Render (block, blockSize); // the value reaches the processor with the block
        juce::MemoryBlock state;
        plugin.GetInstance().getStateInformation (state);

        // What the plug-in kept, as a reopened project shows it.
        HostedPlugin reopened (PluginFormatKind::VST3, PluginPath (PluginFormatKind::VST3), sampleRate, blockSize);
        ASSERT_LOADED (&reopened);
        reopened.GetInstance().setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (reopened.FindParameter ("Compressor mode")->getValue(), c.kept);
    }
}

// A host's text entry: the host passes the typed text to the plug-in (getParamValueByString),
// which reads it in the knob's unit; every text a knob shows reads back as itself.
TEST (HostedVst3Test, TypedTextIsReadInTheKnobsUnit)
{
    struct Case
    {
        const char* name;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        { "Threshold", "-20", "-20 dB" },
        { "Threshold", "-20 dB", "-20 dB" },
        { "Ratio", "4:1", "4.0:1" },
        { "Attack", "10 ms", "10 ms" },
        { "Release", "2 sec", "2 sec" },
        { "Sensitivity bass", "1.2 kHz", "630 Hz" },
        { "Output gain", "0", "+0.0 dB" },
        { "Output gain", "OFF", "OFF" },
        { "Output gain", "loud", "+0.0 dB" },
        { "Compressor mode", "Soft", "Soft" },
        { "Stereo link", "off", "Off" },
    };

    HostedPlugin plugin (PluginFormatKind::VST3, PluginPath (PluginFormatKind::VST3), sampleRate, blockSize);
    ASSERT_LOADED (&plugin);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " typed \"" + c.typed + "\"");
        auto* parameter = plugin.FindParameter (c.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (parameter->getValueForText (c.typed), 100), c.shown);
    }

    for (auto* parameter : PluginParameters (plugin.GetInstance()))
        for (int step = 0; step <= 200; ++step)
        {
            const auto shown = parameter->getText ((float) step / 200.0f, 100);
            if (shown.isNotEmpty())
            {
                ASSERT_EQ (parameter->getText (parameter->getValueForText (shown), 100), shown) << parameter->getName (100);
            }
        }
}

TEST (HostedVst3Test, RendersMonoBitForBitAsInProcess)
{
    HostedPlugin plugin (PluginFormatKind::VST3, PluginPath (PluginFormatKind::VST3), sampleRate, blockSize);
    ASSERT_LOADED (&plugin);
    ASSERT_TRUE (plugin.Prepare (sampleRate, blockSize, juce::AudioChannelSet::mono()));
    EXPECT_EQ (plugin.GetInstance().getTotalNumInputChannels(), 1);
    EXPECT_EQ (plugin.GetInstance().getTotalNumOutputChannels(), 1);

    auto rendered = TestSignal (1);
    plugin.Render (rendered, blockSize);
    EXPECT_EQ (FirstDifference (rendered, RenderInProcess ({}, 1)), -1);
}

TEST (HostedLv2Test, ManifestCarriesThePluginUri)
{
    const juce::File bundle (KESTRO_LV2_PATH);
    EXPECT_EQ (HostedPlugin::ReadLv2Uri (bundle), KESTRO_LV2_URI);

    HostedPlugin plugin (PluginFormatKind::LV2, bundle, sampleRate, blockSize);
    ASSERT_LOADED (&plugin);
    EXPECT_EQ (plugin.GetDescription().fileOrIdentifier, KESTRO_LV2_URI);
}
} // namespace
