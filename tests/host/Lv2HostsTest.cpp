// Runs the built LV2 bundle in real LV2 hosts from Debian packages (ffmpeg, GStreamer, ecasound,
// lv2file, jalv on JACK's dummy driver) and compares their output with kestro-render's for the
// same settings, from a fresh instance with the latency kept; and validates the bundle's Turtle.
#include "ParameterPorts.h"
#include "SanitizedBuild.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;
constexpr int length = sampleRate; // one second
constexpr int hostTimeoutMs = 120000;
const juce::String pluginUri = KESTRO_LV2_URI;

// The settings every host is given, in the knobs' units; kestro-render takes the same values.
const std::map<std::string, float> settings { { "thresh", -20.0f }, { "ratio", 4.0f }, { "attack", 5.0f }, { "output", 3.0f } };
const juce::StringArray renderOptions { "--threshold", "-20dB", "--ratio", "4", "--attack", "5ms", "--output", "+3dB" };

juce::String Number (float value)
{
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (result.ptr - text));
}

struct Finished
{
    bool ok = false;
    juce::String output;
};

Finished RunCommand (const juce::StringArray& command, int timeoutMs = hostTimeoutMs)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { false, "cannot start " + command[0] };

    // Reading as it runs keeps a chatty host from filling the pipe and stalling.
    juce::MemoryOutputStream output;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    char chunk[4096];
    while (process.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        const int read = process.readProcessOutput (chunk, sizeof (chunk));
        if (read > 0)
            output.write (chunk, (size_t) read);
        else
            juce::Thread::sleep (5);
    }
    for (int read; (read = process.readProcessOutput (chunk, sizeof (chunk))) > 0;)
        output.write (chunk, (size_t) read);

    if (process.isRunning())
    {
        process.kill();
        return { false, command.joinIntoString (" ") + " timed out\n" + output.toString() };
    }
    return { process.getExitCode() == 0, output.toString() };
}

// Noise with a louder sine on top: the settings compress it audibly.
juce::AudioBuffer<float> TestSignal()
{
    juce::AudioBuffer<float> signal (2, length);
    juce::Random random (7);
    for (int i = 0; i < length; ++i)
    {
        const float sine = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / (float) sampleRate);
        for (int c = 0; c < 2; ++c)
            signal.setSample (c, i, sine + 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    }
    return signal;
}

bool WriteFloatWav (const juce::File& file, const juce::AudioBuffer<float>& signal)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

// Interleaved 32-bit float, as ecasound reads and writes raw files.
bool WriteRaw (const juce::File& file, const juce::AudioBuffer<float>& signal)
{
    std::vector<float> interleaved;
    interleaved.reserve ((size_t) (signal.getNumSamples() * signal.getNumChannels()));
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int c = 0; c < signal.getNumChannels(); ++c)
            interleaved.push_back (signal.getSample (c, i));
    return file.replaceWithData (interleaved.data(), interleaved.size() * sizeof (float));
}

juce::AudioBuffer<float> ReadWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> signal ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&signal, 0, signal.getNumSamples(), 0, true, true);
    return signal;
}

juce::AudioBuffer<float> ReadRaw (const juce::File& file, int channels)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const int frames = (int) (data.getSize() / sizeof (float) / (size_t) channels);
    juce::AudioBuffer<float> signal (channels, frames);
    const auto* samples = static_cast<const float*> (data.getData());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            signal.setSample (c, i, samples[i * channels + c]);
    return signal;
}

// "" when the host's output has the input's length and every bit of the reference's start.
juce::String CompareWithReference (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& reference)
{
    if (output.getNumChannels() != 2 || output.getNumSamples() != length)
        return "the output has " + juce::String (output.getNumChannels()) + " channels and "
               + juce::String (output.getNumSamples()) + " samples";
    if (reference.getNumSamples() < length)
        return "the reference is too short";
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (output.getReadPointer (c, i), reference.getReadPointer (c, i), sizeof (float)) != 0)
                return "first difference at sample " + juce::String (i) + ", channel " + juce::String (c) + ": "
                       + juce::String (output.getSample (c, i), 9) + " instead of " + juce::String (reference.getSample (c, i), 9);
    return {};
}

// The hosts are Debian's own programs, built without the sanitizers: they cannot load the module
// of a sanitizer build, whose runtime must come first in the process. They run the Release bundle
// in the Release suite; the sanitizer build checks the module in JUCE's host and Lv2PluginTest.
#if KESTRO_SANITIZED_BUILD
 #define SKIP_IN_SANITIZED_BUILD() GTEST_SKIP() << "the hosts cannot load a sanitizer build's module"
#else
 #define SKIP_IN_SANITIZED_BUILD() static_cast<void> (0)
#endif

//==============================================================================
class Lv2HostsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        directory = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getNonexistentChildFile ("kestro-lv2-hosts", "", false));
        ASSERT_TRUE (directory->createDirectory());

        // The hosts find our bundle alone.
        const auto lv2Path = directory->getChildFile ("lv2");
        ASSERT_TRUE (lv2Path.createDirectory());
        ASSERT_TRUE (juce::File (KESTRO_LV2_PATH).createSymbolicLink (lv2Path.getChildFile ("kestro-compressor.lv2"), true));

        const auto signal = TestSignal();
        ASSERT_TRUE (WriteFloatWav (Input(), signal));
        ASSERT_TRUE (WriteRaw (directory->getChildFile ("input.raw"), signal));

#if ! KESTRO_SANITIZED_BUILD
        // A fresh instance with the latency kept: what a host that starts the plug-in on the file gives.
        juce::StringArray render { KESTRO_RENDER_PATH, Input().getFullPathName(), Reference().getFullPathName(),
                                   "--keep-latency", "--float", "--quiet" };
        if (RunCommand ({ KESTRO_RENDER_PATH, "--help" }).output.contains ("--no-preroll"))
            render.add ("--no-preroll");
        render.addArray (renderOptions);
        const auto rendered = RunCommand (render);
        ASSERT_TRUE (rendered.ok) << rendered.output;
#endif
    }

    static void TearDownTestSuite()
    {
        if (directory != nullptr)
            directory->deleteRecursively();
        delete directory;
        directory = nullptr;
    }

    static juce::File Input() { return directory->getChildFile ("input.wav"); }
    static juce::File Reference() { return directory->getChildFile ("reference.wav"); }
    static juce::File Output (const char* name) { return directory->getChildFile (name); }

    // The host command with LV2_PATH (and GStreamer's registry) pointing at our directory.
    static juce::StringArray WithEnvironment (const juce::StringArray& command)
    {
        juce::StringArray full { "env", "LV2_PATH=" + directory->getChildFile ("lv2").getFullPathName(),
                                 "GST_REGISTRY=" + directory->getChildFile ("gst-registry.bin").getFullPathName() };
        full.addArray (command);
        return full;
    }

    static void ExpectReference (const Finished& run, const juce::AudioBuffer<float>& output)
    {
        ASSERT_TRUE (run.ok) << run.output;
        EXPECT_EQ (CompareWithReference (output, ReadWav (Reference())), juce::String());
    }

    static juce::File* directory;
};

juce::File* Lv2HostsTest::directory = nullptr;

TEST_F (Lv2HostsTest, FfmpegFilterSetsControlsBySymbolInUnits)
{
    SKIP_IN_SANITIZED_BUILD();
    juce::StringArray controls;
    for (const auto& [symbol, value] : settings)
        controls.add (juce::String (symbol) + "=" + Number (value));
    // ffmpeg's filter options take ':' as a separator: the one in the URI is escaped.
    const auto filter = "lv2=p=" + pluginUri.replace (":", "\\\\:") + ":c=" + controls.joinIntoString ("|");

    const auto run = RunCommand (WithEnvironment ({ "ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error",
                                                    "-i", Input().getFullPathName(), "-af", filter, "-c:a", "pcm_f32le",
                                                    Output ("ffmpeg.wav").getFullPathName() }));
    ExpectReference (run, ReadWav (Output ("ffmpeg.wav")));
}

TEST_F (Lv2HostsTest, GStreamerElementTakesItsPropertiesInUnits)
{
    SKIP_IN_SANITIZED_BUILD();
    // GStreamer names the element after the URI; its list of LV2 elements tells which.
    const auto listed = RunCommand (WithEnvironment ({ "gst-inspect-1.0", "lv2" }));
    ASSERT_TRUE (listed.ok) << listed.output;
    juce::String element;
    for (const auto& line : juce::StringArray::fromLines (listed.output))
        if (line.contains ("Quorvel Kestro Compressor"))
            element = line.upToFirstOccurrenceOf (":", false, false).trim();
    ASSERT_TRUE (element.isNotEmpty()) << listed.output;

    // The element starts every switch off (its rule for toggled ports), so the pipeline switches
    // on the ones a host's defaults have on: the plug-in itself and the stereo link.
    juce::String properties = "enabled=true link=true";
    for (const auto& [symbol, value] : settings)
        properties << " " << symbol << "=" << Number (value);

    const auto pipeline = "filesrc location=\"" + Input().getFullPathName() + "\" ! wavparse ! audioconvert"
                          + " ! audio/x-raw,format=F32LE ! " + element + " " + properties
                          + " ! audioconvert ! wavenc ! filesink location=\"" + Output ("gstreamer.wav").getFullPathName() + "\"";
    juce::StringArray command { "gst-launch-1.0", "-q" };
    command.addTokens (pipeline, " ", "\"");
    command.removeEmptyStrings();
    for (auto& token : command)
        token = token.unquoted();

    const auto run = RunCommand (WithEnvironment (command));
    ExpectReference (run, ReadWav (Output ("gstreamer.wav")));
}

TEST_F (Lv2HostsTest, EcasoundSetsControlsByPosition)
{
    SKIP_IN_SANITIZED_BUILD();
    // ecasound gives the control inputs in port order; it takes no defaults of its own from the
    // plug-in, so every value is written, the declared defaults for the others.
    juce::String effect = "-elv2:" + pluginUri;
    for (const auto& port : ParameterPorts::GetPorts())
    {
        const auto set = settings.find (port.symbol);
        effect << "," << Number (set != settings.end() ? set->second : port.defaultValue);
    }
    effect << ",1"; // enabled

    const auto output = Output ("ecasound.raw");
    const auto run = RunCommand (WithEnvironment ({ "ecasound", "-q", "-f:f32_le,2," + juce::String (sampleRate),
                                                    "-i", directory->getChildFile ("input.raw").getFullPathName(),
                                                    "-o", output.getFullPathName(), effect }));
    ExpectReference (run, ReadRaw (output, 2));
}

TEST_F (Lv2HostsTest, Lv2fileSetsControlsBySymbol)
{
    SKIP_IN_SANITIZED_BUILD();
    juce::StringArray command { "lv2file", "-i", Input().getFullPathName(), "-o", Output ("lv2file.wav").getFullPathName() };
    for (const auto& [symbol, value] : settings)
        command.addArray ({ "-p", juce::String (symbol) + ":" + Number (value) });
    command.add (pluginUri);

    const auto run = RunCommand (WithEnvironment (command));
    ExpectReference (run, ReadWav (Output ("lv2file.wav")));
}

TEST_F (Lv2HostsTest, JalvRunsOnJackAndReportsTheLatencyAndTheMeters)
{
    SKIP_IN_SANITIZED_BUILD();
    // A JACK server of our own on the dummy driver, named so as to meet no other.
    const auto server = "kestro-lv2-test-" + juce::String (juce::Time::currentTimeMillis());
    const juce::String serverVariable = "JACK_DEFAULT_SERVER=" + server;
    juce::ChildProcess jack;
    ASSERT_TRUE (jack.start (juce::StringArray { "env", serverVariable, "jackd", "-n", server, "--no-realtime", "-d", "dummy",
                                                 "-r", juce::String (sampleRate), "-p", "512" },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto waited = RunCommand ({ "env", serverVariable, "jack_wait", "-w", "-t", "20" }, 30000);
    ASSERT_TRUE (waited.ok) << waited.output;

    // jalv prints the controls it sets; its console's "monitors" prints the output controls after
    // it has run a while. It runs until its console input closes.
    juce::String controls;
    for (const auto& [symbol, value] : settings)
        controls << " -c " << symbol << "=" << Number (value);
    const auto run = RunCommand (WithEnvironment ({ serverVariable, "sh", "-c",
                                                    "(sleep 2; echo monitors; sleep 1) | jalv -n kestro" + controls + " "
                                                        + pluginUri }));
    // Stopped politely: a killed server stays in JACK's registry, which holds eight.
    RunCommand ({ "pkill", "-TERM", "-f", "jackd -n " + server });
    if (! jack.waitForProcessToFinish (5000))
        jack.kill();

    ASSERT_TRUE (run.ok) << run.output;
    EXPECT_TRUE (run.output.contains ("latency = 59.000000")) << run.output;
    // The meters, with JACK's silent inputs: the level at the ports' floor, the limiter (off)
    // without reduction, the compressor's gain still rising from a fresh instance's start.
    for (const char* meter : { "comp_reduction = ", "limit_reduction = 0.000000", "output_level = -90.000000" })
        EXPECT_TRUE (run.output.contains (meter)) << run.output;
    for (const auto& [symbol, value] : settings)
        EXPECT_TRUE (run.output.contains (juce::String (symbol) + " = " + juce::String (value, 6))) << run.output;
}

TEST_F (Lv2HostsTest, TurtlePassesLv2Validate)
{
    // lv2_validate passes its arguments on unquoted: the files go to a folder without spaces.
    const auto copy = directory->getChildFile ("validate");
    ASSERT_TRUE (copy.createDirectory());
    juce::StringArray command { "lv2_validate" };
    for (const auto& file : juce::File (KESTRO_LV2_PATH).findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto target = copy.getChildFile (file.getFileName());
        ASSERT_TRUE (file.copyFileTo (target));
        command.add (target.getFullPathName());
    }
    ASSERT_EQ (command.size(), 5) << "manifest, plug-in, UI and presets";

    const auto run = RunCommand (command);
    ASSERT_TRUE (run.ok) << run.output;
    EXPECT_TRUE (run.output.contains ("Found 0 errors")) << run.output;
    EXPECT_FALSE (run.output.containsIgnoreCase ("warning")) << run.output;
}
} // namespace
