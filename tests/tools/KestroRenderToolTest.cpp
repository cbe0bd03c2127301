#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "PluginProcessor.h"
#include "Render.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// Runs the built kestro-render as a user does and checks its files against the plug-in's
// processor run in process and against the VST3 loaded as a host loads it.
namespace
{

struct ToolRun
{
    int status = -1;
    std::string out, err;
};

std::string ReadText (const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

ToolRun RunTool (const std::vector<std::string>& arguments)
{
    const juce::TemporaryFile outFile (".txt"), errFile (".txt");
    const auto outPath = outFile.getFile().getFullPathName().toStdString();
    const auto errPath = errFile.getFile().getFullPathName().toStdString();

    std::vector<std::string> line { KESTRO_RENDER_PATH };
    line.insert (line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : line)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    ToolRun run;
    pid_t child = 0;
    if (posix_spawn (&child, KESTRO_RENDER_PATH, &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        waitpid (child, &status, 0);
        run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    posix_spawn_file_actions_destroy (&actions);
    run.out = ReadText (outFile.getFile());
    run.err = ReadText (errFile.getFile());
    return run;
}

//==============================================================================
class TemporaryDirectory
{
public:
    TemporaryDirectory() : directory (juce::File::createTempFile ("kestro-render-tool")) { directory.createDirectory(); }
    ~TemporaryDirectory() { directory.deleteRecursively(); }

    juce::File operator[] (const char* name) const { return directory.getChildFile (name); }
    std::string Path (const char* name) const { return (*this)[name].getFullPathName().toStdString(); }

    juce::StringArray Names() const
    {
        juce::StringArray names; // hidden files too: temporary files are hidden
        for (const auto& file : directory.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    const juce::File directory;
};

void WriteAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits,
                 bool aiff = false)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream, rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// JUCE writes 32-bit WAV only as float: a 32-bit integer file is written by hand.
void WriteInt32Wav (const juce::File& file, const juce::AudioBuffer<float>& buffer, int rate)
{
    const int channels = buffer.getNumChannels();
    const int frames = buffer.getNumSamples();
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) (frames * channels * 4);
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1); // PCM
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.writeInt ((int) std::lround (juce::jlimit (-1.0, 0.999999, (double) buffer.getSample (c, i)) * 2147483647.0));
    file.replaceWithData (out.getData(), out.getDataSize());
}

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    juce::String formatName;
};

AudioFile ReadAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioFile result;
    if (reader == nullptr)
        return result;
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    result.rate = reader->sampleRate;
    result.bits = (int) reader->bitsPerSample;
    result.isFloat = reader->usesFloatingPointData;
    result.formatName = reader->getFormatName();
    return result;
}

// Noise over a sine, loud enough for every setting below to compress.
juce::AudioBuffer<float> TestSignal (int channels, int samples, double rate)
{
    auto signal = TestRender::Noise (channels, samples, 0.3f, 11);
    const auto tone = TestRender::Sine (channels, samples, 220.0, rate, 0.5f);
    for (int c = 0; c < channels; ++c)
        signal.addFrom (c, 0, tone, c, 0, samples);
    return signal;
}

//==============================================================================
using Values = std::vector<std::pair<const char*, float>>;

juce::AudioProcessorParameter* ParameterWithId (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->paramID == id)
                return parameter;
    return nullptr;
}

std::unique_ptr<juce::AudioProcessor> PreparedProcessor (int channels, double rate, int block, const Values& values,
                                                         const juce::MemoryBlock* state = nullptr)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    if (state != nullptr)
        processor->setStateInformation (state->getData(), (int) state->getSize());
    for (const auto& [id, value] : values)
        ParameterWithId (*processor, id)->setValueNotifyingHost (value);
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);
    return processor;
}

// The input followed by the processor's latency in zeros, processed as a host does.
juce::AudioBuffer<float> ProcessWithTail (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                          int block)
{
    const int latency = processor.getLatencySamples();
    juce::AudioBuffer<float> padded (input.getNumChannels(), input.getNumSamples() + latency);
    padded.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        padded.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    TestRender::InBlocks (processor, padded, block);
    return padded;
}

juce::AudioBuffer<float> WithoutFirst (const juce::AudioBuffer<float>& buffer, int skipped, int length)
{
    juce::AudioBuffer<float> result (buffer.getNumChannels(), length);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        result.copyFrom (c, 0, buffer, c, skipped, length);
    return result;
}

juce::AudioBuffer<float> RenderInProcess (const juce::AudioBuffer<float>& input, double rate, const Values& values,
                                          const juce::MemoryBlock* state = nullptr)
{
    auto processor = PreparedProcessor (input.getNumChannels(), rate, 512, values, state);
    const auto full = ProcessWithTail (*processor, input, 512);
    return WithoutFirst (full, processor->getLatencySamples(), input.getNumSamples());
}

std::vector<std::string> Concat (std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

} // namespace

//==============================================================================
TEST (KestroRenderTool, OutputEqualsTheProcessorInProcessAfterLatencyAlignment)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> arguments;
        Values values;
    };
    const Case cases[] = {
        { "defaults", {}, {} },
        { "raw values, soft mode, unlinked",
          { "--set", "thresh=0.5", "--set", "ratio=0.6", "--set", "attack=0.3", "--set", "release=0.4", "--set",
            "cmp_mode=0", "--set", "link=0" },
          { { "thresh", 0.5f }, { "ratio", 0.6f }, { "attack", 0.3f }, { "release", 0.4f }, { "cmp_mode", 0.0f },
            { "link", 0.0f } } },
        { "knob texts, extreme, limiter, mean-square mode",
          { "--lows", "+10dB", "--threshold", "-15dB", "--ratio", "40", "--output", "0dB", "--limiter", "on", "--mode",
            "2", "--bass", "16Hz", "--extreme", "on" },
          { { "thresh", 0.5f }, { "ratio", 1.0f }, { "output", 0.5f }, { "limiter", 1.0f },
            { "cmp_mode", (float) (2.0 / 9.0) }, { "sensbass", 0.0f }, { "extreme", 1.0f }, { "senslow", 0.25f } } },
    };

    const TemporaryDirectory files;
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto input = TestSignal (2, (int) rate * 3 / 4, rate);
        WriteAudio (files["in.wav"], input, rate, 32);
        const auto defaults = RenderInProcess (input, rate, {});

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.label) + " at " + std::to_string ((int) rate));
            const auto run = RunTool (Concat ({ files.Path ("in.wav"), files.Path ("out.wav"), "--float" }, c.arguments));
            ASSERT_EQ (run.status, 0) << run.err;
            EXPECT_EQ (run.err, "");

            const auto expected = RenderInProcess (input, rate, c.values);
            if (! c.values.empty())
            {
                ASSERT_FALSE (TestRender::BitIdentical (expected, defaults)) << "the settings change nothing";
            }
            EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["out.wav"]).samples, expected));
        }
    }

    const auto mono = TestSignal (1, 30000, 48000.0);
    WriteAudio (files["mono.wav"], mono, 48000.0, 32);
    const auto run = RunTool (Concat ({ files.Path ("mono.wav"), files.Path ("mono-out.wav"), "--float" }, cases[1].arguments));
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["mono-out.wav"]).samples,
                                           RenderInProcess (mono, 48000.0, cases[1].values)));
}

TEST (KestroRenderTool, KeepLatencyKeepsTheDelayAndTheWholeTail)
{
    const TemporaryDirectory files;
    const auto input = TestSignal (2, 20000, 48000.0);
    WriteAudio (files["in.wav"], input, 48000.0, 32);

    const auto run = RunTool ({ files.Path ("in.wav"), files.Path ("out.wav"), "--keep-latency", "--threshold", "-20dB" });
    ASSERT_EQ (run.status, 0) << run.err;

    auto processor = PreparedProcessor (2, 48000.0, 512, { { "thresh", 0.4f } });
    const auto expected = ProcessWithTail (*processor, input, 512);
    EXPECT_EQ (expected.getNumSamples(), input.getNumSamples() + 59);
    EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["out.wav"]).samples, expected));
    EXPECT_NE (run.out.find ("latency 59 samples, kept"), std::string::npos) << run.out;
}

TEST (KestroRenderTool, OutputIsBitIdenticalForAnyBlockSize)
{
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (2, 40000, 44100.0), 44100.0, 24);

    const std::vector<std::string> settings { "--threshold", "-24dB", "--ratio", "6", "--attack", "3ms" };
    ASSERT_EQ (RunTool (Concat ({ files.Path ("in.wav"), files.Path ("64.wav"), "--block", "64" }, settings)).status, 0);
    ASSERT_EQ (RunTool (Concat ({ files.Path ("in.wav"), files.Path ("4096.wav"), "--block", "4096" }, settings)).status, 0);

    juce::MemoryBlock small, large;
    ASSERT_TRUE (files["64.wav"].loadFileAsData (small));
    ASSERT_TRUE (files["4096.wav"].loadFileAsData (large));
    EXPECT_GT (small.getSize(), 40000u * 6u);
    EXPECT_TRUE (small == large);
}

TEST (KestroRenderTool, KeepsTheInputsFileTypeBitDepthRateAndChannels)
{
    struct Case
    {
        const char* label;
        const char* input;
        const char* output;
        int channels;
        double rate;
        int bits;
        bool aiff;
        std::vector<std::string> options;
        const char* expectedFormat;
        int expectedBits;
        bool expectedFloat;
    };
    const Case cases[] = {
        { "16-bit WAV mono 8 kHz", "a.wav", "a-out.wav", 1, 8000.0, 16, false, {}, "WAV file", 16, false },
        { "24-bit AIFF stereo 96 kHz", "b.aiff", "b-out.aiff", 2, 96000.0, 24, true, {}, "AIFF file", 24, false },
        { "32-bit float WAV 384 kHz", "c.wav", "c-out.wav", 2, 384000.0, 32, false, {}, "WAV file", 32, true },
        { "32-bit integer WAV", "d.wav", "d-out.wav", 2, 22050.0, 0, false, {}, "WAV file", 32, true },
        { "16-bit WAV with --float", "e.wav", "e-out.wav", 2, 44100.0, 16, false, { "--float" }, "WAV file", 32, true },
        { "16-bit AIFF named .wav", "f.aif", "f-out.wav", 1, 32000.0, 16, true, {}, "WAV file", 16, false },
    };

    const TemporaryDirectory files;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto input = TestSignal (c.channels, 6000, c.rate);
        if (c.bits == 0)
            WriteInt32Wav (files[c.input], input, (int) c.rate);
        else
            WriteAudio (files[c.input], input, c.rate, c.bits, c.aiff);

        const auto run = RunTool (Concat ({ files.Path (c.input), files.Path (c.output) }, c.options));
        ASSERT_EQ (run.status, 0) << run.err;
        const auto output = ReadAudio (files[c.output]);
        EXPECT_EQ (output.formatName, c.expectedFormat);
        EXPECT_EQ (output.bits, c.expectedBits);
        EXPECT_EQ (output.isFloat, c.expectedFloat);
        EXPECT_EQ (output.rate, c.rate);
        EXPECT_EQ (output.samples.getNumChannels(), c.channels);
        EXPECT_EQ (output.samples.getNumSamples(), 6000);
        EXPECT_GT (output.samples.getMagnitude (0, 6000), 0.01f); // audio, not silence
    }
}

TEST (KestroRenderTool, AcceptsSettingsSavedByTheProcessorAndSavesThemAsTheProcessorDoes)
{
    const TemporaryDirectory files;
    const auto input = TestSignal (2, 24000, 48000.0);
    WriteAudio (files["in.wav"], input, 48000.0, 32);

    const Values values { { "thresh", 0.35f }, { "ratio", 0.5f }, { "cmp_mode", 0.0f }, { "extreme", 1.0f },
                          { "sensmid", 0.75f } };
    auto saving = PreparedProcessor (2, 48000.0, 512, values);
    juce::MemoryBlock state;
    saving->getStateInformation (state);
    files["saved.settings"].replaceWithData (state.getData(), state.getSize());
    const auto expected = RenderInProcess (input, 48000.0, {}, &state);

    auto run = RunTool ({ files.Path ("in.wav"), files.Path ("out.wav"), "--float", "--settings",
                          files.Path ("saved.settings") });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["out.wav"]).samples, expected));

    // The bare XML element, as a user may keep it.
    files["plain.xml"].replaceWithText (
        "<settings thresh=\"0.35\" ratio=\"0.5\" cmp_mode=\"0\" extreme=\"1\" sensmid=\"0.75\"/>");
    run = RunTool ({ files.Path ("in.wav"), files.Path ("plain.wav"), "--float", "--settings", files.Path ("plain.xml") });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["plain.wav"]).samples, expected));

    // Options apply after the file: --extreme off narrows the ranges again.
    run = RunTool ({ "--save-settings", files.Path ("written.settings"), "--settings", files.Path ("saved.settings"),
                    "--threshold", "-12dB", "--extreme", "off" });
    ASSERT_EQ (run.status, 0) << run.err;
    juce::MemoryBlock written;
    ASSERT_TRUE (files["written.settings"].loadFileAsData (written));
    ASSERT_GT (written.getSize(), 9u);
    EXPECT_EQ (std::memcmp (written.getData(), "VC2!", 4), 0);

    auto restored = PreparedProcessor (2, 48000.0, 512, {}, &written);
    EXPECT_EQ (ParameterWithId (*restored, "thresh")->getValue(), 0.56f); // (-12 + 40) / 50
    EXPECT_EQ (ParameterWithId (*restored, "extreme")->getValue(), 0.0f);
    EXPECT_EQ (ParameterWithId (*restored, "sensmid")->getValue(), 0.75f);
    EXPECT_EQ (ParameterWithId (*restored, "ratio")->getValue(), 0.5f);
}

TEST (KestroRenderTool, EveryErrorPrintsOneLineExitsNonZeroAndLeavesNoOutput)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> arguments; // "@name" stands for the file's path in the directory
        int status;
        const char* message;
        const char* output = "out.wav";
    };
    const Case cases[] = {
        { "unknown option", { "@in.wav", "@out.wav", "--bogus" }, 2, "unknown option --bogus" },
        { "value outside the range", { "@in.wav", "@out.wav", "--threshold", "+11dB" }, 2,
          "--threshold +11dB: outside the accepted range -40 dB to +10 dB" },
        { "wrong unit", { "@in.wav", "@out.wav", "--attack", "10Hz" }, 2,
          "--attack 10Hz: expected a time in ms or s" },
        { "missing OUT", { "@in.wav" }, 2, "missing OUT after" },
        { "OUT is IN", { "@in.wav", "@in.wav" }, 2, "OUT would replace IN" },
        { "missing input", { "@missing.wav", "@out.wav" }, 1, "no such file" },
        { "not audio", { "@junk.wav", "@out.wav" }, 1, "not a WAV or AIFF file" },
        { "three channels", { "@three.wav", "@out.wav" }, 1, "has 3 channels: only mono and stereo are supported" },
        { "8-bit samples", { "@eight.wav", "@out.wav" }, 1, "8-bit WAV is not supported" },
        { "rate too low", { "@slow.wav", "@out.wav" }, 1, "sample rate 4000 Hz is outside 8000 to 384000 Hz" },
        { "output directory missing", { "@in.wav", "@none/out.wav" }, 1, "no such directory", "none/out.wav" },
        { "not a settings file", { "@in.wav", "@out.wav", "--settings", "@junk.wav" }, 1, "holds no settings" },
        { "32-bit AIFF", { "@in.wav", "@out.aiff", "--float" }, 1, "AIFF holds 16 or 24-bit samples", "out.aiff" },
    };

    const TemporaryDirectory files;
    const auto stereo = TestSignal (2, 4000, 44100.0);
    WriteAudio (files["in.wav"], stereo, 44100.0, 16);
    WriteAudio (files["three.wav"], TestSignal (3, 4000, 44100.0), 44100.0, 16);
    WriteAudio (files["eight.wav"], stereo, 44100.0, 8);
    WriteAudio (files["slow.wav"], stereo, 4000.0, 16);
    files["junk.wav"].replaceWithText ("not audio at all");
    const auto inputs = files.Names();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        std::vector<std::string> arguments;
        for (const auto& argument : c.arguments)
            arguments.push_back (argument[0] == '@' ? files.Path (argument.c_str() + 1) : argument);

        const auto run = RunTool (arguments);
        EXPECT_EQ (run.status, c.status);
        EXPECT_EQ (run.out, "");
        EXPECT_EQ (run.err.rfind ("kestro-render: error: ", 0), 0u) << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE (files[c.output].exists());
        EXPECT_EQ (files.Names(), inputs); // no temporary file left behind
    }

    // An existing OUT stays as it was.
    files["out.wav"].replaceWithText ("previous");
    EXPECT_EQ (RunTool ({ files.Path ("junk.wav"), files.Path ("out.wav") }).status, 1);
    EXPECT_EQ (files["out.wav"].loadFileAsString(), "previous");
}

TEST (KestroRenderTool, PrintsLevelsAndTheLargestGainReduction)
{
    const TemporaryDirectory files;
    WriteAudio (files["sine.wav"], TestRender::Sine (2, 48000, 1000.0, 48000.0, 0.5f), 48000.0, 32);

    const auto run = RunTool ({ files.Path ("sine.wav"), files.Path ("out.wav"), "--threshold", "-30dB", "--ratio", "40" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("48000 Hz, stereo, 32-bit float WAV -> 32-bit float WAV, 1.000 s"), std::string::npos)
        << run.out;
    EXPECT_NE (run.out.find ("latency 59 samples, compensated"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("input:  peak -6.02 dBFS, RMS -9.03 dBFS"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("largest gain reduction: compressor -"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find (", limiter 0.00 dB"), std::string::npos) << run.out;

    const auto output = ReadAudio (files["out.wav"]).samples;
    const double outputPeakDb = 20.0 * std::log10 (output.getMagnitude (0, output.getNumSamples()));
    char expectedPeak[64];
    std::snprintf (expectedPeak, sizeof (expectedPeak), "output: peak %.2f dBFS", outputPeakDb);
    EXPECT_NE (run.out.find (expectedPeak), std::string::npos) << run.out;
}

TEST (KestroRenderTool, DrawsThePlotAndWritesTheDemo)
{
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (2, 48000, 48000.0), 48000.0, 24);
    const auto run = RunTool ({ files.Path ("in.wav"), files.Path ("out.wav"), "--plot", files.Path ("run.png") });
    ASSERT_EQ (run.status, 0) << run.err;
    const auto plot = juce::ImageFileFormat::loadFrom (files["run.png"]);
    EXPECT_EQ (plot.getWidth(), 1200);
    EXPECT_EQ (plot.getHeight(), 720);

    const auto demo = RunTool ({ "--demo", files.Path ("demo") });
    ASSERT_EQ (demo.status, 0) << demo.err;
    const auto input = ReadAudio (files["demo"].getChildFile ("demo-input.wav"));
    const auto output = ReadAudio (files["demo"].getChildFile ("demo-output.wav"));
    EXPECT_EQ (input.rate, 48000.0);
    EXPECT_EQ (input.samples.getNumChannels(), 2);
    EXPECT_EQ (input.samples.getNumSamples(), 4 * 48000);
    EXPECT_EQ (output.samples.getNumSamples(), 4 * 48000);
    EXPECT_LT (output.samples.getMagnitude (0, 4 * 48000), 1.0f); // no clipping
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (files["demo"].getChildFile ("demo.png")).isValid());

    // The same signal, the same files, on every run.
    const auto again = RunTool ({ "--demo", files.Path ("demo2") });
    ASSERT_EQ (again.status, 0) << again.err;
    for (const auto* name : { "demo-input.wav", "demo-output.wav" })
    {
        juce::MemoryBlock first, second;
        files["demo"].getChildFile (name).loadFileAsData (first);
        files["demo2"].getChildFile (name).loadFileAsData (second);
        EXPECT_TRUE (first == second) << name;
    }
}

TEST (KestroRenderTool, RendersSeveralFilesInParallelAsItRendersEachAlone)
{
    const TemporaryDirectory files;
    WriteAudio (files["a.wav"], TestSignal (1, 30000, 44100.0), 44100.0, 16);
    WriteAudio (files["b.aiff"], TestSignal (2, 50000, 48000.0), 48000.0, 24, true);
    WriteAudio (files["c.wav"], TestSignal (2, 70000, 96000.0), 96000.0, 32);
    files["d.wav"].replaceWithText ("not audio");
    const std::vector<std::string> settings { "--threshold", "-18dB", "--ratio", "3" };

    const auto batch = RunTool (Concat ({ "--out-dir", files.Path ("batch"), "--jobs", "3", files.Path ("a.wav"),
                                          files.Path ("b.aiff"), files.Path ("d.wav"), files.Path ("c.wav") },
                                        settings));
    EXPECT_EQ (batch.status, 1);
    EXPECT_EQ (std::count (batch.err.begin(), batch.err.end(), '\n'), 1) << batch.err;
    EXPECT_NE (batch.err.find ("d.wav: not a WAV or AIFF file"), std::string::npos) << batch.err;
    EXPECT_FALSE (files["batch"].getChildFile ("d.wav").exists());

    files["alone"].createDirectory();
    for (const auto* name : { "a.wav", "b.aiff", "c.wav" })
    {
        SCOPED_TRACE (name);
        const auto alonePath = files["alone"].getChildFile (name);
        ASSERT_EQ (RunTool (Concat ({ files.Path (name), alonePath.getFullPathName().toStdString() }, settings)).status, 0);

        juce::MemoryBlock inBatch, renderedAlone;
        ASSERT_TRUE (files["batch"].getChildFile (name).loadFileAsData (inBatch));
        ASSERT_TRUE (alonePath.loadFileAsData (renderedAlone));
        EXPECT_TRUE (inBatch == renderedAlone);
        EXPECT_NE (batch.out.find (files["batch"].getChildFile (name).getFullPathName().toStdString()), std::string::npos);
    }
}

TEST (KestroRenderTool, OutputEqualsTheVst3AsAHostRendersIt)
{
    const std::vector<std::string> arguments { "--mode", "soft", "--threshold", "-15dB", "--set", "ratio=0.7",
                                               "--limiter", "on", "--extreme", "on", "--lows", "+10dB", "--link", "off" };
    const std::vector<std::pair<const char*, float>> hostValues {
        { "Compressor mode", 0.0f }, { "Threshold", 0.5f },          { "Ratio", 0.7f },      { "Output limiter", 1.0f },
        { "Extreme mode", 1.0f },    { "Sensitivity lows", 0.25f }, { "Stereo link", 0.0f },
    };

    const TemporaryDirectory files;
    for (const auto& [channels, rate] : { std::pair { 2, 48000.0 }, std::pair { 1, 44100.0 } })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels at " + std::to_string ((int) rate));
        const auto input = TestSignal (channels, 30000, rate);
        WriteAudio (files["in.wav"], input, rate, 32);
        const auto run = RunTool (Concat ({ files.Path ("in.wav"), files.Path ("out.wav"), "--float" }, arguments));
        ASSERT_EQ (run.status, 0) << run.err;

        HostedPlugin plugin (PluginFormatKind::VST3, juce::File (KESTRO_VST3_PATH), rate, 512);
        ASSERT_TRUE (plugin.IsLoaded()) << plugin.GetError();
        for (const auto& [name, value] : hostValues)
        {
            auto* parameter = plugin.FindParameter (name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (value);
        }
        ASSERT_TRUE (plugin.Prepare (rate, 512, channels == 1 ? juce::AudioChannelSet::mono()
                                                              : juce::AudioChannelSet::stereo()));
        auto& instance = plugin.GetInstance();
        HostedPlugin::DispatchMessagesUntil ([&] { return instance.getLatencySamples() > 0; }, 2000);
        const int latency = instance.getLatencySamples();
        ASSERT_GT (latency, 0);

        juce::AudioBuffer<float> padded (channels, input.getNumSamples() + latency);
        padded.clear();
        for (int c = 0; c < channels; ++c)
            padded.copyFrom (c, 0, input, c, 0, input.getNumSamples());
        plugin.Render (padded, 512);

        EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["out.wav"]).samples,
                                               WithoutFirst (padded, latency, input.getNumSamples())));
    }
}
