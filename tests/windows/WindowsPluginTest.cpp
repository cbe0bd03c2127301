// The packaged VST3 loaded through JUCE's VST3 hosting, checked against what the Linux build
// gives: name, parameters and value texts, latency, saved settings, the golden renders, the
// editor's colours, and hostile input. Built for Windows and run under Wine by
// scripts/windows.sh; the same program built on Linux records the references it compares with
// (KESTRO_RECORD_REFERENCE=1, into KESTRO_REFERENCE_DIR).
#include "CompressorFixture.h"
#include "GoldenCases.h"
#include "HostSettings.h"
#include "HostedPlugin.h"
#include "NumberFormat.h"
#include "Render.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace GoldenCases;

constexpr int reportedLatency = 59; // the 4x oversampler's delay at the host rate
constexpr int preparedBlockSize = 512;
const char* const pluginName = "Quorvel Kestro Compressor";

juce::File Vst3Path() { return Vst3Module(); }

#define ASSERT_LOADED(plugin) ASSERT_TRUE ((plugin).IsLoaded()) << (plugin).GetError()

// References recorded by the Linux build of this program in the same run.
bool Recording() { return juce::SystemStats::getEnvironmentVariable ("KESTRO_RECORD_REFERENCE", {}).isNotEmpty(); }

juce::File ReferenceFile (const juce::String& name)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("KESTRO_REFERENCE_DIR", {})).getChildFile (name);
}

// Records the bytes (on Linux) or returns the recorded ones for comparison (empty if none).
juce::MemoryBlock RecordOrRead (const juce::String& name, const juce::MemoryBlock& bytes)
{
    const auto file = ReferenceFile (name);
    if (Recording())
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return bytes;
    }
    juce::MemoryBlock recorded;
    file.loadFileAsData (recorded);
    return recorded;
}

juce::MemoryBlock BytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

juce::MemoryBlock BytesOf (const juce::AudioBuffer<float>& buffer)
{
    juce::MemoryBlock bytes;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        bytes.append (buffer.getReadPointer (c), sizeof (float) * (size_t) buffer.getNumSamples());
    return bytes;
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

// A parameter's name as hosts show it, from the identifier the plug-in gives it.
juce::String NameOfParameter (const char* id)
{
    const CompressorFixture fixture;
    return fixture.Parameter (id).getName (100);
}

//==============================================================================
TEST (WindowsVst3, ShowsNameFourteenParametersAndTheTextsOfLinux)
{
    HostedPlugin plugin (PluginFormatKind::VST3, Vst3Path(), recordedRate, preparedBlockSize);
    ASSERT_LOADED (plugin);
    EXPECT_EQ (plugin.GetDescription().name, pluginName);
    EXPECT_EQ (plugin.GetInstance().getName(), pluginName);
    const auto parameters = PluginParameters (plugin.GetInstance());
    ASSERT_EQ (parameters.size(), 14u);

    // Texts the design gives, reached by typing them, and defaults.
    struct Typed
    {
        const char* name;
        const char* typed;
        const char* shown;
    };
    const Typed typed[] = {
        { "Threshold", "-20", "-20 dB" },
        { "Ratio", "6", "6.0:1" },
        { "Output gain", "+3", "+3.0 dB" },
        { "Ratio", "4:1", "4.0:1" },
        { "Attack", "10 ms", "10 ms" },
        { "Release", "2 sec", "2 sec" },
        { "Sensitivity bass", "1.2 kHz", "630 Hz" },
        { "Compressor mode", "Soft", "Soft" },
    };
    for (const auto& t : typed)
    {
        SCOPED_TRACE (juce::String (t.name) + " typed " + t.typed);
        auto* parameter = plugin.FindParameter (t.name);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (parameter->getValueForText (t.typed), 100), t.shown);
    }
    const char* const defaults[] = { "Hard", "  0 dB", "40:1", "22 ms", "63 ms", "100 Hz", "  0.0 dB",
                                     "  0.0 dB", "  0.0 dB", "+0.0 dB", "On", "Off", "Off", "Off" };
    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), defaults[i]) << parameters[i]->getName (100);

    // Every parameter's text at 401 values, byte for byte as the Linux build shows them.
    juce::String texts;
    for (auto* parameter : parameters)
        for (int step = 0; step <= 400; ++step)
            texts << parameter->getName (100) << " " << step << ": " << parameter->getText ((float) step / 400.0f, 100) << "\n";
    const auto onLinux = RecordOrRead ("texts.txt", BytesOf (texts));
    ASSERT_GT (onLinux.getSize(), 0u) << "no Linux reference " << ReferenceFile ("texts.txt").getFullPathName();
    EXPECT_TRUE (onLinux == BytesOf (texts)) << texts.substring (0, 400);
}

// The formatter behind every value text and settings value, over a million values: random bit
// patterns (NaNs and infinities among them), floats on fine grids and exact decimal ties.
TEST (WindowsNumbers, FormatByteForByteAsOnLinux)
{
    const char* const formats[] = { "%.4f", "%.0f", "%.1f", "%.2f", "%+.0f", "%+.1f", "%+.2f", "%f" };
    std::mt19937_64 random (7);
    std::string texts;
    for (int i = 0; i < 150000; ++i)
    {
        double value;
        if (i % 3 == 0)
        {
            const std::uint64_t bits = random();
            std::memcpy (&value, &bits, sizeof (value));
        }
        else if (i % 3 == 1)
            value = (double) (float) ((std::int64_t) (random() % 2000001) - 1000000) / (double) (1u << (random() % 20));
        else
            value = ((double) ((std::int64_t) (random() % 200001) - 100000) + 0.5) / (double) (1u << (random() % 12));
        for (const char* format : formats)
            texts += NumberFormat::Format (format, value) + "\n";
    }
    const juce::MemoryBlock bytes (texts.data(), texts.size());
    const auto onLinux = RecordOrRead ("numbers.txt", bytes);
    ASSERT_GT (onLinux.getSize(), 0u) << "no Linux reference";
    EXPECT_TRUE (onLinux == bytes);
}

TEST (WindowsVst3, ReportsTheOversamplerLatency)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        HostedPlugin plugin (PluginFormatKind::VST3, Vst3Path(), rate, preparedBlockSize);
        ASSERT_LOADED (plugin);
        ASSERT_TRUE (plugin.Prepare (rate, preparedBlockSize));
        juce::AudioBuffer<float> silence (2, preparedBlockSize);
        silence.clear();
        plugin.Render (silence, preparedBlockSize);
        auto& instance = plugin.GetInstance();
        HostedPlugin::DispatchMessagesUntil ([&] { return instance.getLatencySamples() == reportedLatency; }, 2000);
        EXPECT_EQ (instance.getLatencySamples(), reportedLatency);
    }
}

//==============================================================================
// The plug-in's settings text inside the host's state: the block after its 8-byte header, with
// the attributes that name the machine (user, host, date) emptied.
juce::String MachineFreeSettingsText (const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    // The header holds zero bytes, and the text ends at its terminating zero.
    const auto* bytes = static_cast<const char*> (component.getData());
    const auto* end = bytes + component.getSize();
    const auto* open = std::find (bytes, end, '<');
    auto text = juce::String::fromUTF8 (open, (int) (std::find (open, end, '\0') - open));
    for (const char* attribute : { "username", "daw", "date_modified" })
    {
        const juce::String start = juce::String (" ") + attribute + "=\"";
        const int from = text.indexOf (start);
        if (from >= 0)
            text = text.substring (0, from + start.length()) + text.substring (text.indexOfChar (from + start.length(), '"'));
    }
    return text;
}

TEST (WindowsVst3, SavedSettingsAreTheLinuxBytesAndRestoreExactly)
{
    juce::MemoryBlock state;
    {
        HostedPlugin source (PluginFormatKind::VST3, Vst3Path(), 48000.0, preparedBlockSize);
        ASSERT_LOADED (source);
        ASSERT_TRUE (source.Prepare (48000.0, preparedBlockSize));
        for (const auto& s : compressingSettings)
            source.FindParameter (s.parameterName)->setValueNotifyingHost (s.value);
        source.GetInstance().getStateInformation (state);
    }
    const auto text = MachineFreeSettingsText (state);
    ASSERT_TRUE (text.startsWith ("<")) << text;
    const auto onLinux = RecordOrRead ("settings.xml", BytesOf (text));
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (onLinux.getData()), (int) onLinux.getSize()), text);

    HostedPlugin restored (PluginFormatKind::VST3, Vst3Path(), 48000.0, preparedBlockSize);
    ASSERT_LOADED (restored);
    ASSERT_TRUE (restored.Prepare (48000.0, preparedBlockSize));
    restored.GetInstance().setStateInformation (state.getData(), (int) state.getSize());
    for (const auto& s : compressingSettings)
        EXPECT_EQ (restored.FindParameter (s.parameterName)->getValue(), s.value) << s.parameterName;
    juce::MemoryBlock saved;
    restored.GetInstance().getStateInformation (saved);
    EXPECT_EQ (MachineFreeSettingsText (saved), text);
}

//==============================================================================
// One golden case through the hosted plug-in at a rate and block size; the automated case sets
// its threshold at the start of every recorded block, as the recording did.
juce::AudioBuffer<float> RenderHosted (const GoldenCase& golden, double rate, int blockSize)
{
    HostedPlugin plugin (PluginFormatKind::VST3, Vst3Path(), rate, blockSize);
    if (! plugin.IsLoaded() || ! plugin.Prepare (rate, blockSize))
        return {};
    for (const auto& setting : golden.settings)
    {
        auto* parameter = plugin.FindParameter (NameOfParameter (setting.id));
        if (parameter == nullptr)
            return {};
        parameter->setValueNotifyingHost (setting.value);
    }
    auto* bypass = plugin.GetInstance().getBypassParameter();
    auto* threshold = plugin.FindParameter (NameOfParameter ("thresh"));
    if (bypass == nullptr || threshold == nullptr)
        return {};
    if (golden.bypassed)
        bypass->setValueNotifyingHost (1.0f);

    auto signal = Stimulus();
    for (int start = 0, block = 0; start < length; start += recordedBlockSize, ++block)
    {
        juce::AudioBuffer<float> part (signal.getArrayOfWritePointers(), 2, start, juce::jmin (recordedBlockSize, length - start));
        if (golden.automateThreshold)
            threshold->setValueNotifyingHost (AutomatedThreshold (block));
        plugin.Render (part, blockSize);
    }
    return signal;
}

long DifferingSamples (const juce::MemoryBlock& expected, const juce::AudioBuffer<float>& got)
{
    const auto bytes = BytesOf (got);
    if (bytes.getSize() != expected.getSize())
        return -1;
    long count = 0;
    const auto* a = static_cast<const float*> (expected.getData());
    const auto* b = static_cast<const float*> (bytes.getData());
    for (size_t i = 0; i < bytes.getSize() / sizeof (float); ++i)
        count += std::memcmp (a + i, b + i, sizeof (float)) != 0 ? 1 : 0;
    return count;
}

struct RenderCase
{
    size_t golden;
    double rate;
    int blockSize;
};

std::vector<RenderCase> RenderCases()
{
    std::vector<RenderCase> cases;
    for (size_t golden = 0; golden < Cases().size(); ++golden)
        for (const double rate : { 44100.0, 48000.0 })
            for (const int blockSize : { 1, 7, 256, 4096 })
                // The automated case changes its threshold every recorded block: longer blocks
                // cannot show that.
                if (! Cases()[golden].automateThreshold || blockSize <= recordedBlockSize)
                    cases.push_back ({ golden, rate, blockSize });
    return cases;
}

class GoldenRenders : public ::testing::TestWithParam<RenderCase>
{
};

// At the recorded rate and block size the reference is the committed golden file; every other
// rate and block size is compared with the Linux build's render of the same run.
TEST_P (GoldenRenders, AreBitIdenticalToLinux)
{
    const auto& c = GetParam();
    const auto& golden = Cases()[c.golden];
    const auto rendered = RenderHosted (golden, c.rate, c.blockSize);
    ASSERT_EQ (rendered.getNumSamples(), length) << "the plug-in did not load or prepare";

    const auto name = juce::String (golden.name) + "-" + juce::String ((int) c.rate) + "-" + juce::String (c.blockSize) + ".f32";
    juce::MemoryBlock expected;
    if (c.rate == recordedRate && c.blockSize == recordedBlockSize)
        GoldenFile (golden).loadFileAsData (expected);
    else
        expected = RecordOrRead (name, BytesOf (rendered));
    ASSERT_GT (expected.getSize(), 0u) << "no reference for " << name;
    const long differing = DifferingSamples (expected, rendered);
    EXPECT_EQ (differing, 0) << name << ": " << differing << " of " << 2 * length << " samples differ";
}

INSTANTIATE_TEST_SUITE_P (EveryModeRateAndBlockSize, GoldenRenders, ::testing::ValuesIn (RenderCases()),
                          [] (const auto& caseInfo) {
                              return juce::String (Cases()[caseInfo.param.golden].name).toStdString() + "_"
                                     + std::to_string ((int) caseInfo.param.rate) + "_" + std::to_string (caseInfo.param.blockSize);
                          });

//==============================================================================
TEST (WindowsVst3, SurvivesHostileInputAndSettings)
{
    HostedPlugin plugin (PluginFormatKind::VST3, Vst3Path(), 48000.0, 65536);
    ASSERT_LOADED (plugin);
    ASSERT_TRUE (plugin.Prepare (48000.0, 65536));

    // Non-finite input, then one very long block of noise: the output recovers to finite values.
    juce::AudioBuffer<float> hostile (2, 4096);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
        {
            const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 1.0e30f, 0.5f };
            hostile.setSample (c, i, values[(i + c) % 5]);
        }
    plugin.Render (hostile, 512);
    auto longBlock = TestRender::Noise (2, 65536, 0.5f, 3);
    plugin.Render (longBlock, 65536);
    EXPECT_EQ (TestRender::CountNonFinite (longBlock, 48000), 0);

    // Damaged settings blocks handed to the plug-in inside the host's state: bytes changed,
    // blocks cut short. The plug-in keeps running.
    juce::MemoryBlock good;
    plugin.GetInstance().getStateInformation (good);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize());
    ASSERT_NE (hostState, nullptr);
    auto* component = hostState->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock saved;
    saved.fromBase64Encoding (component->getAllSubText());
    // Only the plug-in's own block is damaged: the format wrapper's private data behind it is the
    // framework's (whose reader crashes on damaged data of its own, in any build).
    const auto* bytes = static_cast<const char*> (saved.getData());
    const size_t ownSize = (size_t) (std::find (std::find (bytes, bytes + saved.getSize(), '<'), bytes + saved.getSize(), '\0') - bytes) + 1;
    ASSERT_LT (ownSize, saved.getSize());
    juce::Random random (20);
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block (bytes, ownSize);
        const int changes = 1 + random.nextInt (16);
        for (int i = 0; i < changes; ++i)
            block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);
        if (round % 3 == 0)
            block.setSize ((size_t) random.nextInt ((int) block.getSize() + 1));
        block.append (bytes + ownSize, saved.getSize() - ownSize);
        component->deleteAllTextElements();
        component->addTextElement (block.toBase64Encoding());
        juce::MemoryBlock damaged;
        juce::AudioProcessor::copyXmlToBinary (*hostState, damaged);
        plugin.GetInstance().setStateInformation (damaged.getData(), (int) damaged.getSize());
    }
    auto after = TestRender::Noise (2, 4096, 0.5f, 4);
    plugin.Render (after, 512);
    EXPECT_EQ (TestRender::CountNonFinite (after), 0);
}
} // namespace
