// After its first block the audio callback allocates nothing and takes no lock, whatever
// another thread does to the parameters and settings meanwhile. Allocations and locks are
// counted by the audio-thread probe, armed per thread only around the callback; hosted plug-ins
// resolve its replacements here too.

#include "AudioThreadProbe.h"
#include "CompressorFixture.h"
#include "HostedPlugin.h"
#include "MessagePump.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <link.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

//==============================================================================
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlockSize = 512;
constexpr int measuredBlocks = 700;

// Saves the settings and restores the ones saved before, as a host's undo or preset browser.
void SwapSettings (juce::AudioProcessor& processor, juce::MemoryBlock& saved)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (! saved.isEmpty())
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
    saved = state;
}

// The host's side of the session: automation of every parameter (extreme switch included),
// value texts and, unless the hosting format wants them on the message thread, settings saved
// and restored and programs selected; until told to stop.
class HostThread
{
public:
    HostThread (juce::AudioProcessor& processorToDrive, bool settingsAndPrograms)
        : processor (processorToDrive), withSettingsAndPrograms (settingsAndPrograms), thread ([this] { Run(); })
    {
    }

    // Called on the message thread, which JUCE's VST3 host may be waiting for.
    ~HostThread()
    {
        stop = true;
        while (! finished)
            MessagePump::RunFor (1);
        thread.join();
    }

    std::atomic<long> rounds { 0 };

private:
    void Run()
    {
        std::mt19937 random (17);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        juce::MemoryBlock saved;

        while (! stop)
        {
            for (auto* parameter : processor.getParameters())
            {
                if (parameter == processor.getBypassParameter())
                    continue; // the audio side plays the host's bypass switch
                const bool isSwitch = parameter->isBoolean();
                parameter->setValueNotifyingHost (isSwitch ? (unit (random) < 0.5f ? 0.0f : 1.0f) : unit (random));
                parameter->getCurrentValueAsText();
            }

            if (withSettingsAndPrograms && rounds % 4 == 0)
                SwapSettings (processor, saved);
            if (withSettingsAndPrograms)
                processor.setCurrentProgram (0);
            ++rounds;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        finished = true;
    }

    juce::AudioProcessor& processor;
    const bool withSettingsAndPrograms;
    std::atomic<bool> stop { false }, finished { false };
    std::thread thread;
};

// Block sizes of a session: the prepared size, odd small ones, and longer ones than announced.
int BlockSizeFor (int block, int limit)
{
    static constexpr int sizes[] = { 512, 1, 7, 64, 480, 2048, 40000 };
    return std::min (sizes[block % (int) std::size (sizes)], limit);
}

void ReportFigure (const char* what, const AudioThreadProbe::Counts& counts, int blocks)
{
    std::printf ("[ figure   ] %s: %ld allocations (%ld bytes), %ld locks over %d blocks, "
                 "%.2f allocations (%.1f bytes) and %.2f locks per block\n",
                 what, counts.allocations, counts.bytes,
                 counts.locks, blocks, (double) counts.allocations / blocks, (double) counts.bytes / blocks,
                 (double) counts.locks / blocks);
    ::testing::Test::RecordProperty (std::string (what) + " allocations", (int) counts.allocations);
    ::testing::Test::RecordProperty (std::string (what) + " locks", (int) counts.locks);
}

//==============================================================================
// Functions of the plug-in's own code in a loaded binary, found through its symbol table.
std::vector<AudioThreadProbe::CodeRange> PluginCodeIn (const juce::File& binary)
{
    struct Search
    {
        std::string path;
        uintptr_t base = 0;
        bool found = false;
    } search { binary.getFullPathName().toStdString() };

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*> (data);
        if (info->dlpi_name != nullptr && juce::File (info->dlpi_name) == juce::File (s->path))
        {
            s->base = info->dlpi_addr;
            s->found = true;
        }
        return 0;
    },
                     &search);

    std::vector<AudioThreadProbe::CodeRange> ranges;
    if (! search.found)
        return ranges;

    static const char* const ownClasses[] = { "KestroCompressorAudioProcessor::", "juce::AudioProcessorQuorvel::",
                                              "juce::AudioParameterFloatQuorvel::", "BypassDelay::", "MeterBallistics::",
                                              "LevelMeterBallistics::", "ReductionMeterBallistics::", "QuorvelEqualizer",
                                              "BassCutFilter", "QuorvelButterworthLowpass" };

    juce::ChildProcess nm;
    if (! nm.start (juce::StringArray { "nm", "-C", "-S", "--defined-only", search.path }))
        return ranges;

    for (const auto& line : juce::StringArray::fromLines (nm.readAllProcessOutput()))
    {
        auto fields = juce::StringArray::fromTokens (line, " ", "");
        if (fields.size() < 4 || ! fields[2].equalsIgnoreCase ("t"))
            continue;
        const auto name = fields.joinIntoString (" ", 3);
        for (const auto* prefix : ownClasses)
        {
            if (name.startsWith (prefix))
            {
                const auto begin = search.base + (uintptr_t) fields[0].getHexValue64();
                ranges.push_back ({ begin, begin + (uintptr_t) fields[1].getHexValue64() });
                break;
            }
        }
    }
    return ranges;
}

// JUCE's LV2 host also scans ~/.lv2 and prefers a copy installed there: home is moved to an
// empty folder while the plug-in loads, so the build's own bundle is the one hosted.
class ScopedEmptyHome
{
public:
    ScopedEmptyHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {})),
          home (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kestro-home", {}))
    {
        home.getChildFile (".lv2").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedEmptyHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }

private:
    juce::String previous;
    juce::File home;
};

juce::File PluginBinary (PluginFormatKind format)
{
    if (format == PluginFormatKind::LV2)
        return juce::File (KESTRO_LV2_BINARY);
    return juce::File (KESTRO_VST3_PATH).getChildFile ("Contents/x86_64-linux/Quorvel Kestro Compressor.so");
}
} // namespace

//==============================================================================
TEST (RealtimeSafety, ProcessingAllocatesNothingAndTakesNoLockWhileTheHostChangesEverything)
{
    AudioThreadProbe::WarmUp();
    CompressorFixture fixture (sampleRate);
    auto& processor = *fixture.processor;
    auto signal = TestRender::Noise (2, 40000, 1.0f, 3);
    juce::MidiBuffer midi;

    auto process = [&] (int block, bool armed) {
        const int size = BlockSizeFor (block, signal.getNumSamples());
        juce::AudioBuffer<float> buffer (signal.getArrayOfWritePointers(), 2, 0, size);
        const bool bypassed = block % 5 == 4;
        const juce::ScopedLock hostLock (processor.getCallbackLock()); // as the plug-in client does
        const AudioThreadProbe::Armed probe (armed);
        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    };

    for (int block = 0; block < 5; ++block)
        process (block, false); // the first blocks may set things up

    AudioThreadProbe::Reset();
    long hostRounds = 0;
    {
        HostThread host (processor, true);
        for (int block = 0; block < measuredBlocks; ++block)
            process (block, true);
        hostRounds = host.rounds;
    }

    const auto counts = AudioThreadProbe::Total();
    ReportFigure ("in process", counts, measuredBlocks);
    EXPECT_GT (hostRounds, 10) << "the host thread barely ran alongside the audio";
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, 0);
}

TEST (RealtimeSafety, TheProbeCountsOnlyTheArmedThread)
{
    auto allocateAndLock = [] {
        std::vector<float> allocated (100);
        juce::CriticalSection lock;
        const juce::ScopedLock held (lock);
    };

    AudioThreadProbe::Reset();
    {
        const AudioThreadProbe::Armed probe;
        allocateAndLock();
    }
    EXPECT_EQ (AudioThreadProbe::allocations.load(), 1);
    EXPECT_EQ (AudioThreadProbe::locks.load(), AudioThreadProbe::countsEverything ? 1 : 0);

    AudioThreadProbe::Reset();
    std::atomic<bool> done { false };
    std::thread elsewhere ([&] { allocateAndLock(); done = true; });
    {
        const AudioThreadProbe::Armed probe;
        while (! done)
            std::this_thread::yield();
    }
    elsewhere.join();
    EXPECT_EQ (AudioThreadProbe::allocations.load(), 0);
    EXPECT_EQ (AudioThreadProbe::locks.load(), 0);
}

//==============================================================================
class HostedRealtimeSafety : public ::testing::TestWithParam<PluginFormatKind>
{
};

// The plug-in, loaded by JUCE's host as a DAW loads it: the plug-in's own processing must
// allocate nothing and take no lock. The format's client and JUCE's host around it are
// measured and reported, not held against the plug-in.
TEST_P (HostedRealtimeSafety, PluginCodeAllocatesNothingAndTakesNoLock)
{
    const auto format = GetParam();
    const auto bundle = juce::File (format == PluginFormatKind::LV2 ? KESTRO_LV2_PATH : KESTRO_VST3_PATH);
    AudioThreadProbe::WarmUp();

    auto home = format == PluginFormatKind::LV2 ? std::make_unique<ScopedEmptyHome>() : nullptr;
    HostedPlugin plugin (format, bundle, sampleRate, preparedBlockSize);
    home.reset();
    ASSERT_TRUE (plugin.IsLoaded()) << plugin.GetError();
    ASSERT_TRUE (plugin.Prepare (sampleRate, preparedBlockSize));
    auto& instance = plugin.GetInstance();

    AudioThreadProbe::pluginCode = PluginCodeIn (PluginBinary (format));
    ASSERT_FALSE (AudioThreadProbe::pluginCode.empty()) << "no symbols of the plug-in found in " << PluginBinary (format).getFullPathName();

    // The probe reaches into the loaded binary: its settings code allocates.
    AudioThreadProbe::Reset();
    {
        const AudioThreadProbe::Armed probe;
        juce::MemoryBlock state;
        instance.getStateInformation (state);
    }
    ASSERT_GT (AudioThreadProbe::pluginAllocations.load(), 0) << "the probe does not see the plug-in's allocations";

    auto signal = TestRender::Noise (2, preparedBlockSize, 1.0f, 5);
    juce::MidiBuffer midi;
    auto* bypass = instance.getBypassParameter();
    auto process = [&] (int block, bool armed) {
        const int size = BlockSizeFor (block, preparedBlockSize);
        juce::AudioBuffer<float> buffer (signal.getArrayOfWritePointers(), 2, 0, size);
        if (bypass != nullptr)
            bypass->setValue (block % 5 == 4 ? 1.0f : 0.0f);
        midi.clear();
        const AudioThreadProbe::Armed probe (armed);
        instance.processBlock (buffer, midi);
    };

    for (int block = 0; block < 5; ++block)
        process (block, false);

    // JUCE's hosts want settings and programs on the message thread (the VST3 host takes the
    // message manager's lock, the LV2 host's shared world is not thread-safe): this thread
    // serves as the message thread, the audio runs on its own.
    AudioThreadProbe::Reset();
    std::atomic<int> blocksDone { 0 };
    std::thread audio ([&] {
        for (int block = 0; block < measuredBlocks; ++block, ++blocksDone)
            process (block, true);
    });
    {
        HostThread host (instance, false);
        juce::MemoryBlock saved;
        while (blocksDone < measuredBlocks)
        {
            MessagePump::RunFor (2);
            SwapSettings (instance, saved);
            instance.setCurrentProgram (0);
        }
    }
    audio.join();
    AudioThreadProbe::pluginCode.clear();

    const auto counts = AudioThreadProbe::Total();
    const juce::String label = juce::String ("JUCE's ") + GetFormatName (format) + " client and host around the plug-in";
    ReportFigure (label.toRawUTF8(), counts, measuredBlocks);
    EXPECT_EQ (AudioThreadProbe::pluginAllocations.load(), 0);
    EXPECT_EQ (AudioThreadProbe::pluginLocks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedRealtimeSafety, ::testing::Values (PluginFormatKind::LV2, PluginFormatKind::VST3),
                          [] (const auto& format) { return std::string (GetFormatName (format.param)); });
