// A long session through the packaged VST3, as a DAW runs it: 48 kHz stereo audio in 512-sample
// blocks, one parameter automated every block, the message loop served now and then. It fails
// (non-zero exit) on a sample that is not finite or on memory that keeps growing after the first
// minute of audio, and prints the figures: audio duration, speed, resident and peak memory at the
// start, after the warm-up minute and at the end.
//
// Usage: SoakTest [seconds of audio, default 3600]

#include "HostedPlugin.h"
#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr long allowedGrowthKiB = 8 * 1024; // allocator slack; a leak per block would be far more

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long MemoryKiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    const std::string prefix = std::string (field) + ":";
    while (std::getline (status, line))
        if (line.rfind (prefix, 0) == 0)
            return std::atol (line.c_str() + prefix.size());
    return -1;
}

void ServeMessages()
{
    MessagePump::DispatchPending();
}

// Programme material that changes over minutes: noise and a sine whose levels wander from
// silence to hot, with a few seconds of true silence every few minutes.
class Source
{
public:
    void Fill (juce::AudioBuffer<float>& block, long blockIndex)
    {
        const double seconds = (double) blockIndex * blockSize / sampleRate;
        const bool silent = std::fmod (seconds, 200.0) < 3.0;
        const float level = silent ? 0.0f : (float) (0.05 + 1.45 * (0.5 + 0.5 * std::sin (seconds * 0.05)));
        for (int i = 0; i < blockSize; ++i)
        {
            phase += 2.0 * juce::MathConstants<double>::pi * (110.0 + 40.0 * std::sin (seconds * 0.3)) / sampleRate;
            const float sine = (float) std::sin (phase);
            for (int c = 0; c < 2; ++c)
                block.setSample (c, i, level * (0.6f * sine + 0.4f * (2.0f * random.nextFloat() - 1.0f)));
        }
        phase = std::fmod (phase, 2.0 * juce::MathConstants<double>::pi);
    }

private:
    juce::Random random { 42 };
    double phase = 0.0;
};
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 3600.0;
    const long blocks = (long) (seconds * sampleRate / blockSize);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    HostedPlugin plugin (PluginFormatKind::VST3, juce::File (KESTRO_VST3_PATH), sampleRate, blockSize);
    if (! plugin.IsLoaded() || ! plugin.Prepare (sampleRate, blockSize))
    {
        std::fprintf (stderr, "soak: cannot load the VST3: %s\n", plugin.GetError().toRawUTF8());
        return 1;
    }

    auto& instance = plugin.GetInstance();
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            parameters.push_back (parameter);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    Source source;
    juce::Random automation { 7 };
    long nonFinite = 0, warmRssKiB = 0, warmPeakKiB = 0;
    const long startRssKiB = MemoryKiB ("VmRSS"), startPeakKiB = MemoryKiB ("VmHWM");
    const long warmUpBlocks = std::min (blocks / 20, (long) (60.0 * sampleRate / blockSize));
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (long n = 0; n < blocks; ++n)
    {
        auto* parameter = parameters[(size_t) n % parameters.size()];
        parameter->setValueNotifyingHost (parameter->isBoolean() ? (float) automation.nextBool()
                                                                 : automation.nextFloat());
        source.Fill (block, n);
        instance.processBlock (block, midi);
        midi.clear();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                nonFinite += std::isfinite (block.getSample (c, i)) ? 0 : 1;

        if (n % 200 == 0)
            ServeMessages();
        if (n == warmUpBlocks)
        {
            warmRssKiB = MemoryKiB ("VmRSS");
            warmPeakKiB = MemoryKiB ("VmHWM");
        }
    }
    ServeMessages();

    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const double audioSeconds = (double) blocks * blockSize / sampleRate;
    const long endRssKiB = MemoryKiB ("VmRSS"), endPeakKiB = MemoryKiB ("VmHWM");

    std::printf ("soak: %.0f s of audio (%ld blocks, 48 kHz stereo, a parameter change every block) in %.1f s, "
                 "%.0fx real time\n",
                 audioSeconds, blocks, wallSeconds, audioSeconds / wallSeconds);
    std::printf ("soak: VmRSS / VmHWM at the start %ld / %ld KiB, after warm-up %ld / %ld KiB, at the end %ld / %ld KiB\n",
                 startRssKiB, startPeakKiB, warmRssKiB, warmPeakKiB, endRssKiB, endPeakKiB);
    std::printf ("soak: %ld samples not finite\n", nonFinite);

    bool failed = false;
    if (nonFinite != 0)
    {
        std::fprintf (stderr, "soak: FAILED, the audio carried samples that are not finite\n");
        failed = true;
    }
    if (endRssKiB - warmRssKiB > allowedGrowthKiB || endPeakKiB - warmPeakKiB > allowedGrowthKiB)
    {
        std::fprintf (stderr, "soak: FAILED, memory grew by %ld KiB\n", endRssKiB - warmRssKiB);
        failed = true;
    }
    return failed ? 1 : 0;
}
