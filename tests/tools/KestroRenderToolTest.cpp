// The built kestro-render run as a user runs it, its files checked against the plug-in's
// processor in process and against the VST3 loaded as a host loads it.
#include <gtest/gtest.h>

#include "Application.h"
#include "HostedPlugin.h"
#include "HostileInputs.h"
#include "Loudness.h"
#include "ParameterLookup.h"
#include "PluginProcessor.h"
#include "Render.h"

#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Runs the built kestro-render executable as a child process and checks its exit status, standard
// output, standard error and the files it writes. Most expected audio is rendered in this process
// by the plug-in's own processor or through the loaded VST3, so the comparisons can be bit for
// bit. RunningTool starts the child with posix_spawnp, sends its two output streams to temporary
// files and must be finished with Finish, which reaps the child and reads those files back;
// RunTool does both in one call. Tests that compare audio read the pre-roll length from the tool's
// summary first and only then render the reference with the same length. The remaining helpers
// write and read audio through JUCE and libsndfile, parse the text and JSON summaries, and set up
// read-only files, links, device nodes, FIFOs, pipes and signals. environ is the test's own
// environment, which each child inherits.
extern char** environ;

namespace
{

// The outcome of one run, filled by RunningTool::Finish. out and err hold the two streams as text;
// outBytes holds standard output as raw bytes, so binary audio sent to "-" survives without going
// through a string.
struct ToolRun
{
    int status = -1; // the exit status, or -1 when a signal ended the tool
    int signal = 0;  // the signal that ended it
    // True only when Finish killed the tool at its deadline. status is then -1 and signal is
    // SIGKILL, unless the tool had already ended in the meantime.
    bool timedOut = false;
    std::string out, err;
    juce::MemoryBlock outBytes; // standard output as written: the audio for OUT "-"
};

std::string ReadText (const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

// The words KESTRO_RENDER_WRAPPER holds (e.g. "valgrind -q --error-exitcode=99"), run before the
// tool: how the hostile-file cases run under a checker.
std::vector<std::string> WrapperWords()
{
    std::vector<std::string> words;
    // getenv is called twice so an unset variable reads as an empty stream, which gives no words.
    // Splitting on whitespace means a wrapper argument cannot itself contain a space.
    std::istringstream wrapper (std::getenv ("KESTRO_RENDER_WRAPPER") != nullptr ? std::getenv ("KESTRO_RENDER_WRAPPER") : "");
    for (std::string word; wrapper >> word;)
        words.push_back (word);
    return words;
}

// The tool started with the test's environment, changed by the NAME=value entries given, its
// standard input from the descriptor given (-1: the test's own).
class RunningTool
{
public:
    // Builds argv as the wrapper words, then the tool, then the arguments. posix_spawnp therefore
    // searches PATH for argv[0], which is the wrapper when one is set.
    RunningTool (const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                 int standardInput = -1)
    {
        auto line = WrapperWords();
        line.push_back (KESTRO_RENDER_PATH);
        line.insert (line.end(), arguments.begin(), arguments.end());
        // argv points into the strings held by line, and envp into those held by variables. Both
        // vectors live until the end of the constructor, after posix_spawnp has copied what it
        // needs.
        std::vector<char*> argv;
        for (auto& argument : line)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        // The given NAME=value entries come first. A variable of the test is added only when no
        // given entry starts with its "NAME=". For example, a given "LC_ALL=C" drops the test's
        // own LC_ALL, whatever its value.
        std::vector<std::string> variables = environment;
        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string entry (*variable);
            // The prefix keeps the '=' so that NAME does not also match a longer name such as
            // NAMEX.
            const auto name = entry.substr (0, entry.find ('=') + 1);
            const auto replaced = [&name] (const std::string& given) { return given.rfind (name, 0) == 0; };
            if (std::none_of (environment.begin(), environment.end(), replaced))
                variables.push_back (entry);
        }
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back (variable.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Without a descriptor the child keeps the test's standard input. With one, dup2 places it
        // on descriptor 0 of the child, and that copy is open there even when the original has
        // O_CLOEXEC.
        if (standardInput >= 0)
            posix_spawn_file_actions_adddup2 (&actions, standardInput, 0);
        // Both streams are opened in the child with O_TRUNC, on the paths of this object's
        // temporary files. Finish can therefore read back exactly what this run wrote.
        posix_spawn_file_actions_addopen (&actions, 1, Path (outFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, Path (errFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // If the spawn fails, child stays 0. Finish then does not wait at all and reports status
        // -1 with empty output.
        if (posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            child = 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    // Lets a test send a signal to the running tool before it calls Finish.
    pid_t Pid() const noexcept { return child; }

    // Waits for the tool to end, and kills it once the time is up.
    ToolRun Finish (std::chrono::seconds timeout = std::chrono::seconds (600))
    {
        // Polls with WNOHANG every 5 ms rather than blocking in waitpid, so the deadline can be
        // enforced. After SIGKILL a blocking waitpid reaps the child, so no zombie is left behind.
        ToolRun run;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (child != 0 && waitpid (child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                run.timedOut = true;
                kill (child, SIGKILL);
                waitpid (child, &status, 0);
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        // status keeps the exit code only for a normal exit. A run ended by a signal, or one that
        // never started, gives -1, and signal tells the two apart.
        run.status = child != 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        run.signal = child != 0 && WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        // Standard output is read twice: as text for the summary checks and as bytes for the audio
        // written to "-".
        run.out = ReadText (outFile.getFile());
        run.err = ReadText (errFile.getFile());
        outFile.getFile().loadFileAsData (run.outBytes);
        return run;
    }

private:
    // The temporary files' paths, which the spawn actions open in the child.
    static std::string Path (const juce::TemporaryFile& file) { return file.getFile().getFullPathName().toStdString(); }

    // These are declared before child and are created before the constructor body uses their
    // paths. JUCE's TemporaryFile deletes its file when the RunningTool is destroyed.
    const juce::TemporaryFile outFile { ".txt" }, errFile { ".txt" };
    pid_t child = 0;
};

// A blocking run with Finish's default limit of 600 s.
ToolRun RunTool (const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    return RunningTool (arguments, environment).Finish();
}

// The samples of silence the tool ran before the input, from its summary's pre-roll line.
int PrerollOf (const std::string& summary)
{
    std::smatch match;
    // Matches, for example, "pre-roll 0.50 s of silence (24000 samples)" and returns 24000. It
    // returns -1 when the line is missing, which the callers reject with ASSERT_GT (…, 0).
    const std::regex line ("pre-roll [0-9.]+ s of silence \\(([0-9]+) samples\\)");
    return std::regex_search (summary, match, line) ? std::stoi (match[1]) : -1;
}

// The whole line of the text that holds the words, or an empty text.
std::string LineWith (const std::string& text, const std::string& words)
{
    // For the text "a\nx pre-roll y\nb" and the words "pre-roll", this returns "x pre-roll y".
    // When no newline follows, find gives npos and substr keeps the rest of the text.
    const auto found = text.find (words);
    if (found == std::string::npos)
        return {};
    const auto start = text.rfind ('\n', found);
    const auto begin = start == std::string::npos ? 0 : start + 1;
    return text.substr (begin, text.find ('\n', found) - begin);
}

// The compressor's largest gain reduction the summary gives, in dB.
double CompressorReductionOf (const std::string& summary)
{
    std::smatch match;
    // The number may be negative or "-inf". The result is NaN when the line is missing, so an
    // EXPECT_NEAR on it fails instead of passing on a default.
    const std::regex line ("largest gain reduction: compressor (-?[0-9.]+|-inf) dB");
    if (! std::regex_search (summary, match, line))
        return std::nan ("");
    // "-inf" becomes negative infinity, so a limit check such as EXPECT_LT (…, -20.0) still works
    // on it.
    return match[1] == "-inf" ? -HUGE_VAL : std::stod (match[1]);
}

//==============================================================================
class TemporaryDirectory
{
public:
    // createTempFile gives a name that does not exist yet, and the directory is created under it.
    // The destructor removes it with everything the tests put in it.
    TemporaryDirectory() : directory (juce::File::createTempFile ("kestro-render-tool")) { directory.createDirectory(); }
    ~TemporaryDirectory() { directory.deleteRecursively(); }

    // getChildFile also accepts a relative path such as "none/out.wav", which the refusal cases
    // use to name a file in a missing directory.
    juce::File operator[] (const char* name) const { return directory.getChildFile (name); }
    std::string Path (const char* name) const { return (*this)[name].getFullPathName().toStdString(); }

    // Sorted case-sensitively, so two listings taken before and after a run compare equal only
    // when the tool added and removed nothing, temporary files included.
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

// bits is passed through to JUCE's writer. 32 gives a float WAV, which is why WriteInt32Wav
// exists.
void WriteAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits,
                 bool aiff = false)
{
    // JUCE's FileOutputStream appends to an existing file, so the old file goes first. Without
    // this, a second write to the same name would leave the earlier audio in front of the new one.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream, rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    // ASSERT_NE in a void helper only returns from the helper. The calling test goes on and fails
    // on the missing or empty file.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// JUCE writes 32-bit WAV only as float: a 32-bit integer file is written by hand.
void WriteInt32Wav (const juce::File& file, const juce::AudioBuffer<float>& buffer, int rate)
{
    // Writes a 44-byte canonical header by hand, little-endian as MemoryOutputStream writes. The
    // RIFF size is 36 + dataBytes: "WAVE", the 8-byte fmt header with its 16 bytes, and the 8-byte
    // data header. For stereo with 6000 frames, dataBytes is 48000 and the RIFF size is 48036.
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
    // Byte rate and block align for 4-byte samples: at 22050 Hz stereo, 176400 bytes per second
    // and 8 bytes per frame.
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

// Left with no samples and rate 0 when the file cannot be read, so the checks on it fail instead
// of crashing.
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
    // Reads the whole file as floats. lengthInSamples is narrowed to int, which holds for the
    // short files used here.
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
    // The noise and the tone are added per channel, so every channel carries both.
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
    return FindParameterById (processor, id);
}

// The steps keep a fixed order. The bus layout is set first; then the saved state is loaded, if
// any; then the listed normalised values are applied, so they win over the state; finally the
// processor is prepared at the given rate and block. The caller owns the result.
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

// Silence of the given length, processed as a host plays it before the transport starts.
void RunSilence (juce::AudioProcessor& processor, int channels, int length, int block)
{
    juce::AudioBuffer<float> silence (channels, length);
    silence.clear();
    TestRender::InBlocks (processor, silence, block);
}

// The input followed by the processor's latency in zeros, processed as a host does.
juce::AudioBuffer<float> ProcessWithTail (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                          int block)
{
    // The buffer gets latency zeros after the input, so the delayed output of the last input
    // samples is still produced. For 20000 input samples and a latency of 59 it returns 20059
    // samples, which KeepLatencyKeepsTheDelayAndTheWholeTail checks.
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
    // Requires skipped + length to be within the buffer. With ProcessWithTail's padding, skipping
    // the latency and taking the input's length reaches exactly the end.
    juce::AudioBuffer<float> result (buffer.getNumChannels(), length);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        result.copyFrom (c, 0, buffer, c, skipped, length);
    return result;
}

// The processor after `preroll` samples of silence (0: a fresh instance) over the input,
// aligned with it. Blocks of 512 cut the silence and the input elsewhere than the tool does.
juce::AudioBuffer<float> RenderInProcess (const juce::AudioBuffer<float>& input, double rate, const Values& values,
                                          int preroll, const juce::MemoryBlock* state = nullptr)
{
    // The fixed 512-sample blocks are chosen independently of the tool's block size. A
    // bit-identical match therefore shows that the tool's output does not depend on where blocks
    // are cut.
    auto processor = PreparedProcessor (input.getNumChannels(), rate, 512, values, state);
    RunSilence (*processor, input.getNumChannels(), preroll, 512);
    const auto full = ProcessWithTail (*processor, input, 512);
    // Dropping the first latency samples lines the output up with the input, as the tool does when
    // it compensates the latency.
    return WithoutFirst (full, processor->getLatencySamples(), input.getNumSamples());
}

std::vector<std::string> Concat (std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

} // namespace

//==============================================================================
TEST (KestroRenderTool, OutputEqualsTheProcessorInProcessAfterThePrerollAndLatencyAlignment)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> arguments;
        Values values;
    };
    // Values are the normalised values that the tool's options must produce. The first case must
    // be the one with no settings, because the later cases are checked to differ from its render.
    const Case cases[] = {
        { "defaults", {}, {} },
        { "raw values, soft mode, unlinked",
          { "--set", "thresh=0.5", "--set", "ratio=0.6", "--set", "attack=0.3", "--set", "release=0.4", "--set",
            "cmp_mode=0", "--set", "link=0" },
          { { "thresh", 0.5f }, { "ratio", 0.6f }, { "attack", 0.3f }, { "release", 0.4f }, { "cmp_mode", 0.0f }, { "link", 0.0f } } },
        { "knob texts, extreme, limiter, mean-square mode",
          { "--lows", "+10dB", "--threshold", "-15dB", "--ratio", "40", "--output", "0dB", "--limiter", "on", "--mode",
            "2", "--bass", "16Hz", "--extreme", "on" },
          { { "thresh", 0.5f }, { "ratio", 1.0f }, { "output", 0.5f }, { "limiter", 1.0f }, { "cmp_mode", (float) (2.0 / 9.0) }, { "sensbass", 0.0f }, { "extreme", 1.0f }, { "senslow", 0.25f } } },
    };

    const TemporaryDirectory files;
    for (const double rate : { 44100.0, 48000.0 })
    {
        // (int) rate * 3 / 4 is integer arithmetic after the cast: 33075 samples at 44100 Hz and
        // 36000 at 48000 Hz, both 0.75 s.
        const auto input = TestSignal (2, (int) rate * 3 / 4, rate);
        WriteAudio (files["in.wav"], input, rate, 32);
        // Filled by the first case of each rate and compared with the others, so a setting that
        // the tool or the table failed to apply is reported.
        juce::AudioBuffer<float> defaults;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.label) + " at " + std::to_string ((int) rate));
            const auto run = RunTool (Concat ({ files.Path ("in.wav"), files.Path ("out.wav"), "--float" }, c.arguments));
            ASSERT_EQ (run.status, 0) << run.err;
            // Nothing but, for the loudest settings, the output's true peak above 0 dBTP.
            EXPECT_TRUE (run.err.empty() || run.err.find ("dBTP, above 0 dBTP") != std::string::npos) << run.err;
            // The tool chooses the pre-roll length, so the reference must use the length the tool
            // reports for this run.
            const int preroll = PrerollOf (run.out);
            ASSERT_GT (preroll, 0) << run.out;

            const auto expected = RenderInProcess (input, rate, c.values, preroll);
            if (c.values.empty())
                defaults = expected;
            else
                ASSERT_FALSE (TestRender::BitIdentical (expected, defaults)) << "the settings change nothing";
            EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["out.wav"]).samples, expected));

            // From a fresh instance, as the plug-in starts without a host's pre-roll.
            const auto fresh = RunTool (Concat ({ files.Path ("in.wav"), files.Path ("fresh.wav"), "--float", "--no-preroll" },
                                                c.arguments));
            ASSERT_EQ (fresh.status, 0) << fresh.err;
            EXPECT_NE (fresh.out.find ("no pre-roll (--no-preroll)"), std::string::npos) << fresh.out;
            const auto freshExpected = RenderInProcess (input, rate, c.values, 0);
            EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["fresh.wav"]).samples, freshExpected));
            // Shows that the pre-roll changes the start of the output, so the two bit-identical
            // checks above test different things.
            EXPECT_FALSE (TestRender::BitIdentical (freshExpected, expected)) << "the pre-roll changes nothing";
        }
    }

    const auto mono = TestSignal (1, 30000, 48000.0);
    WriteAudio (files["mono.wav"], mono, 48000.0, 32);
    // Mono goes through the settings of cases[1], checking the one-channel layout against the same
    // in-process path.
    const auto run = RunTool (Concat ({ files.Path ("mono.wav"), files.Path ("mono-out.wav"), "--float" }, cases[1].arguments));
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["mono-out.wav"]).samples,
                                           RenderInProcess (mono, 48000.0, cases[1].values, PrerollOf (run.out))));
}

TEST (KestroRenderTool, KeepLatencyKeepsTheDelayAndTheWholeTail)
{
    const TemporaryDirectory files;
    const auto input = TestSignal (2, 20000, 48000.0);
    WriteAudio (files["in.wav"], input, 48000.0, 32);

    const auto run = RunTool ({ files.Path ("in.wav"), files.Path ("out.wav"), "--keep-latency", "--threshold", "-20dB" });
    ASSERT_EQ (run.status, 0) << run.err;

    // 0.4 is --threshold -20dB by the mapping that later gives 0.56 for -12dB: (-20 + 40) / 50 =
    // 0.4.
    auto processor = PreparedProcessor (2, 48000.0, 512, { { "thresh", 0.4f } });
    RunSilence (*processor, 2, PrerollOf (run.out), 512);
    const auto expected = ProcessWithTail (*processor, input, 512);
    // ProcessWithTail is not trimmed, so with --keep-latency the tool's file must contain the
    // leading delay and the whole tail: 20000 + 59 samples, 59 being the whole samples of the
    // reported 59.5.
    EXPECT_EQ (expected.getNumSamples(), input.getNumSamples() + 59);
    EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["out.wav"]).samples, expected));
    EXPECT_NE (run.out.find ("latency 59.5 samples, kept (output is longer by 59 samples)"), std::string::npos) << run.out;
}

TEST (KestroRenderTool, BlockSizeChangesNeitherTheOutputNorTheSummary)
{
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (2, 40000, 44100.0), 44100.0, 24);

    const std::vector<std::string> settings { "--threshold", "-24dB", "--ratio", "6", "--attack", "3ms" };
    juce::MemoryBlock reference;
    std::string referenceSummary;
    // Sizes of 1 and 7 cut the input at many places that 4096 does not. Both the bytes of the file
    // and the summary lines must stay the same as at the first size.
    for (const char* block : { "4096", "1", "7", "64", "512" })
    {
        SCOPED_TRACE (std::string ("--block ") + block);
        const auto run = RunTool (Concat ({ files.Path ("in.wav"), files.Path ("out.wav"), "--block", block }, settings));
        ASSERT_EQ (run.status, 0) << run.err;
        juce::MemoryBlock output;
        ASSERT_TRUE (files["out.wav"].loadFileAsData (output));
        const auto summary = LineWith (run.out, "pre-roll") + LineWith (run.out, "output:")
                             + LineWith (run.out, "largest gain reduction");
        if (reference.isEmpty())
        {
            reference = output;
            referenceSummary = summary;
            // 24-bit stereo takes 6 bytes per frame, so 40000 frames need more than 240000 bytes
            // even without the header.
            EXPECT_GT (reference.getSize(), 40000u * 6u);
            EXPECT_GT (PrerollOf (run.out), 0) << run.out;
            continue;
        }
        EXPECT_TRUE (output == reference);
        EXPECT_EQ (summary, referenceSummary);
    }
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
    // A bits value of 0 selects WriteInt32Wav instead of JUCE's writer. The last case checks that
    // the output container follows OUT's name while the bit depth is kept from the input.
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
        // getMagnitude over all channels, so a channel turned to silence alone would not be caught
        // here.
        EXPECT_GT (output.samples.getMagnitude (0, 6000), 0.01f); // audio, not silence
    }
}

TEST (KestroRenderTool, AcceptsSettingsSavedByTheProcessorAndSavesThemAsTheProcessorDoes)
{
    const TemporaryDirectory files;
    const auto input = TestSignal (2, 24000, 48000.0);
    WriteAudio (files["in.wav"], input, 48000.0, 32);

    const Values values { { "thresh", 0.35f }, { "ratio", 0.5f }, { "cmp_mode", 0.0f }, { "extreme", 1.0f }, { "sensmid", 0.75f } };
    // The processor's own saved state is used as the settings file, so the tool must read the
    // processor's format.
    auto saving = PreparedProcessor (2, 48000.0, 512, values);
    juce::MemoryBlock state;
    saving->getStateInformation (state);
    files["saved.settings"].replaceWithData (state.getData(), state.getSize());

    auto run = RunTool ({ files.Path ("in.wav"), files.Path ("out.wav"), "--float", "--settings",
                          files.Path ("saved.settings") });
    ASSERT_EQ (run.status, 0) << run.err;
    // No Values are passed, only the state, so the reference's parameters come from the state
    // alone.
    const auto expected = RenderInProcess (input, 48000.0, {}, PrerollOf (run.out), &state);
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

    // A fresh processor loads what the tool wrote. The parameters the options did not touch keep
    // the values from the file.
    auto restored = PreparedProcessor (2, 48000.0, 512, {}, &written);
    EXPECT_EQ (ParameterWithId (*restored, "thresh")->getValue(), 0.56f); // (-12 + 40) / 50
    EXPECT_EQ (ParameterWithId (*restored, "extreme")->getValue(), 0.0f);
    EXPECT_EQ (ParameterWithId (*restored, "sensmid")->getValue(), 0.75f);
    EXPECT_EQ (ParameterWithId (*restored, "ratio")->getValue(), 0.5f);
}

// A command line the tool must refuse: its exit status, a part of its one-line message, and the
// output it must not leave behind.
struct RefusalCase
{
    // One case for ExpectRefusals.
    const char* label;
    // An argument starting with '@' has that character removed, and the rest is resolved as a
    // child of the test directory.
    std::vector<std::string> arguments; // "@name" stands for the file's path in the directory
    int status;
    const char* message;
    // The path that must not exist after the refusal. Cases whose OUT has another name set it
    // explicitly.
    const char* output = "out.wav";
};

// Each case fails with one line on standard error, nothing on standard output, no output file
// and no temporary file left in the directory.
template <typename Cases>
void ExpectRefusals (const TemporaryDirectory& files, const Cases& cases)
{
    // The listing taken before the cases is compared after every case, so any file a refused run
    // creates or deletes shows up.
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
        // rfind (prefix, 0) == 0 is a starts-with test.
        EXPECT_EQ (run.err.rfind ("kestro-render: error: ", 0), 0u) << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        // Exactly one newline: a single-line message, ending in its newline.
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE (files[c.output].exists());
        EXPECT_EQ (files.Names(), inputs);
    }
}

TEST (KestroRenderTool, EveryErrorPrintsOneLineExitsNonZeroAndLeavesNoOutput)
{
    using Case = RefusalCase;
    // As the cases show, problems with the command line exit with 2 and problems with the files
    // exit with 1.
    const Case cases[] = {
        { "unknown option", { "@in.wav", "@out.wav", "--bogus" }, 2, "unknown option --bogus" },
        { "value outside the range", { "@in.wav", "@out.wav", "--threshold", "+11dB" }, 2, "--threshold +11dB: outside the accepted range -40 dB to +10 dB" },
        { "wrong unit", { "@in.wav", "@out.wav", "--attack", "10Hz" }, 2, "--attack 10Hz: expected a time in ms or s" },
        { "missing OUT", { "@in.wav" }, 2, "missing OUT after" },
        { "OUT is IN", { "@in.wav", "@in.wav" }, 2, "OUT would replace IN" },
        { "missing input", { "@missing.wav", "@out.wav" }, 1, "no such file" },
        { "not audio", { "@junk.wav", "@out.wav" }, 1, "not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file" },
        { "three channels", { "@three.wav", "@out.wav" }, 1, "has 3 channels: only mono and stereo are supported" },
        { "8-bit samples", { "@eight.wav", "@out.wav" }, 1, "8-bit WAV is not supported" },
        { "rate too low", { "@slow.wav", "@out.wav" }, 1, "sample rate 4000 Hz is outside 8000 to 384000 Hz" },
        { "output directory missing", { "@in.wav", "@none/out.wav" }, 1, "no such directory", "none/out.wav" },
        { "not a settings file", { "@in.wav", "@out.wav", "--settings", "@junk.wav" }, 1, "holds no settings" },
        { "32-bit AIFF", { "@in.wav", "@out.aiff", "--float" }, 2, "AIFF holds 16 or 24-bit samples", "out.aiff" },
    };

    const TemporaryDirectory files;
    const auto stereo = TestSignal (2, 4000, 44100.0);
    WriteAudio (files["in.wav"], stereo, 44100.0, 16);
    // These inputs are valid audio files that the tool must still refuse: three channels, 8-bit
    // samples, and a 4000 Hz rate below the accepted range.
    WriteAudio (files["three.wav"], TestSignal (3, 4000, 44100.0), 44100.0, 16);
    WriteAudio (files["eight.wav"], stereo, 44100.0, 8);
    WriteAudio (files["slow.wav"], stereo, 4000.0, 16);
    files["junk.wav"].replaceWithText ("not audio at all");
    ExpectRefusals (files, cases);

    // An existing OUT stays as it was.
    files["out.wav"].replaceWithText ("previous");
    // An input that cannot be read must leave an existing OUT untouched.
    EXPECT_EQ (RunTool ({ files.Path ("junk.wav"), files.Path ("out.wav") }).status, 1);
    EXPECT_EQ (files["out.wav"].loadFileAsString(), "previous");
}

TEST (KestroRenderTool, PrintsLevelsAndTheLargestGainReduction)
{
    const TemporaryDirectory files;
    // A 0.5 amplitude sine, whose levels the summary must report exactly.
    WriteAudio (files["sine.wav"], TestRender::Sine (2, 48000, 1000.0, 48000.0, 0.5f), 48000.0, 32);

    const auto run = RunTool ({ files.Path ("sine.wav"), files.Path ("out.wav"), "--threshold", "-30dB", "--ratio", "40" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("48000 Hz, stereo, 32-bit float WAV -> 32-bit float WAV, 1.000 s"), std::string::npos)
        << run.out;
    EXPECT_NE (run.out.find ("latency 59.5 samples, 59 compensated (the output stays 0.5 samples late, as in a host)"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("s of silence (" + std::to_string (PrerollOf (run.out)) + " samples), the gain had settled"),
               std::string::npos)
        << run.out;
    // A sine with peak 0.5 gives 20·log10 (0.5) = -6.02 dBFS. Its RMS is 0.5/√2, or -9.03 dBFS.
    EXPECT_NE (run.out.find ("input:  peak -6.02 dBFS, RMS -9.03 dBFS"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("largest gain reduction: compressor -"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find (", limiter 0.00 dB"), std::string::npos) << run.out;

    const auto output = ReadAudio (files["out.wav"]).samples;
    // The expected peak is measured on the file as read back and printed with two decimals, as the
    // tool prints it. The same value must appear on both the output and the written lines.
    const double outputPeakDb = 20.0 * std::log10 (output.getMagnitude (0, output.getNumSamples()));
    char expectedPeak[64];
    std::snprintf (expectedPeak, sizeof (expectedPeak), "output: peak %.2f dBFS", outputPeakDb);
    EXPECT_NE (run.out.find (expectedPeak), std::string::npos) << run.out;
    std::snprintf (expectedPeak, sizeof (expectedPeak), "written: peak %.2f dBFS, 0 samples clipped", outputPeakDb);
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

    // --demo takes only a directory and writes the input, the output and a picture into it.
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
    // Its samples stay below full scale, but not the peak between them: the tool says so, with the value.
    EXPECT_NE (demo.err.find ("demo-output.wav: true peak +0."), std::string::npos) << demo.err;
    EXPECT_NE (demo.err.find (" dBTP, above 0 dBTP"), std::string::npos) << demo.err;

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

    // d.wav is not audio. The other three must still be written, so the batch fails with status 1
    // and a single error line.
    const auto batch = RunTool (Concat ({ "--out-dir", files.Path ("batch"), "--jobs", "3", files.Path ("a.wav"),
                                          files.Path ("b.aiff"), files.Path ("d.wav"), files.Path ("c.wav") },
                                        settings));
    EXPECT_EQ (batch.status, 1);
    EXPECT_EQ (std::count (batch.err.begin(), batch.err.end(), '\n'), 1) << batch.err;
    EXPECT_NE (batch.err.find ("d.wav: not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file"), std::string::npos) << batch.err;
    EXPECT_FALSE (files["batch"].getChildFile ("d.wav").exists());

    files["alone"].createDirectory();
    for (const auto* name : { "a.wav", "b.aiff", "c.wav" })
    {
        SCOPED_TRACE (name);
        const auto alonePath = files["alone"].getChildFile (name);
        // Each file rendered on its own must equal its batch output byte for byte, so renders
        // running in parallel do not affect each other.
        ASSERT_EQ (RunTool (Concat ({ files.Path (name), alonePath.getFullPathName().toStdString() }, settings)).status, 0);

        juce::MemoryBlock inBatch, renderedAlone;
        ASSERT_TRUE (files["batch"].getChildFile (name).loadFileAsData (inBatch));
        ASSERT_TRUE (alonePath.loadFileAsData (renderedAlone));
        EXPECT_TRUE (inBatch == renderedAlone);
        // The batch summary names each output path it wrote.
        EXPECT_NE (batch.out.find (files["batch"].getChildFile (name).getFullPathName().toStdString()), std::string::npos);
    }
}

TEST (KestroRenderTool, OutputEqualsTheVst3PlayedAfterSecondsOfSilence)
{
    // A host plays the plug-in on silence before the file; any silence longer than the tool's
    // pre-roll leaves the processor in the same state.
    constexpr double hostSilenceSeconds = 4.0;
    // The same settings as hostValues below, given in the tool's terms. Threshold -15dB is the
    // normalised 0.5 by the (dB + 40) / 50 mapping, and --set ratio=0.7 is passed through
    // unchanged.
    const std::vector<std::string> arguments { "--mode", "soft", "--threshold", "-15dB", "--set", "ratio=0.7",
                                               "--limiter", "on", "--extreme", "on", "--lows", "+10dB", "--link", "off" };
    const std::vector<std::pair<const char*, float>> hostValues {
        { "Compressor mode", 0.0f },
        { "Threshold", 0.5f },
        { "Ratio", 0.7f },
        { "Output limiter", 1.0f },
        { "Extreme mode", 1.0f },
        { "Sensitivity lows", 0.25f },
        { "Stereo link", 0.0f },
    };

    const TemporaryDirectory files;
    for (const auto& [channels, rate] : { std::pair { 2, 48000.0 }, std::pair { 1, 44100.0 } })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels at " + std::to_string ((int) rate));
        const auto input = TestSignal (channels, 30000, rate);
        WriteAudio (files["in.wav"], input, rate, 32);
        const auto run = RunTool (Concat ({ files.Path ("in.wav"), files.Path ("out.wav"), "--float" }, arguments));
        ASSERT_EQ (run.status, 0) << run.err;
        // 192000 samples at 48 kHz and 176400 at 44.1 kHz. The check below ensures that this
        // exceeds the tool's pre-roll.
        const int silence = (int) (hostSilenceSeconds * rate);
        ASSERT_GT (PrerollOf (run.out), 0) << run.out;
        ASSERT_LT (PrerollOf (run.out), silence) << run.out;

        HostedPlugin plugin (PluginFormatKind::VST3, juce::File (KESTRO_VST3_PATH), rate, 512);
        ASSERT_TRUE (plugin.IsLoaded()) << plugin.GetError();
        // The hosted plug-in is found by its parameters' display names, not by the ids used in
        // process.
        for (const auto& [name, value] : hostValues)
        {
            auto* parameter = plugin.FindParameter (name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (value);
        }
        ASSERT_TRUE (plugin.Prepare (rate, 512, channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()));
        auto& instance = plugin.GetInstance();
        // The latency is read only once the loaded plug-in reports a positive value, with message
        // dispatching bounded by the given limit.
        HostedPlugin::DispatchMessagesUntil ([&] { return instance.getLatencySamples() > 0; }, 2000);
        const int latency = instance.getLatencySamples();
        ASSERT_GT (latency, 0);

        // Silence, then the input, then latency zeros. Skipping silence + latency leaves the part
        // that lines up with the tool's output.
        juce::AudioBuffer<float> played (channels, silence + input.getNumSamples() + latency);
        played.clear();
        for (int c = 0; c < channels; ++c)
            played.copyFrom (c, silence, input, c, 0, input.getNumSamples());
        plugin.Render (played, 512);

        EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["out.wav"]).samples,
                                               WithoutFirst (played, silence + latency, input.getNumSamples())));
    }
}

TEST (KestroRenderTool, PrerollLeavesASteadySineBelowTheThresholdUnreducedForAnyBlockSize)
{
    const TemporaryDirectory files;
    // A 0.25 amplitude sine, at the default settings.
    WriteAudio (files["sine.wav"], TestRender::Sine (2, 48000, 440.0, 48000.0, 0.25f), 48000.0, 32);

    juce::MemoryBlock reference;
    for (const char* block : { "512", "7", "64", "4096" })
    {
        SCOPED_TRACE (std::string ("--block ") + block);
        const auto run = RunTool ({ files.Path ("sine.wav"), files.Path ("out.wav"), "--block", block });
        ASSERT_EQ (run.status, 0) << run.err;
        // After the pre-roll the compressor must show no reduction, within 0.02 dB, whatever the
        // block size. The files must also match byte for byte.
        EXPECT_NEAR (CompressorReductionOf (run.out), 0.0, 0.02) << run.out;

        juce::MemoryBlock output;
        ASSERT_TRUE (files["out.wav"].loadFileAsData (output));
        if (reference.isEmpty())
            reference = output;
        EXPECT_TRUE (output == reference);
    }

    // A fresh instance's gain rises from 0 through the first moments of the same sine.
    const auto fresh = RunTool ({ files.Path ("sine.wav"), files.Path ("fresh.wav"), "--no-preroll" });
    ASSERT_EQ (fresh.status, 0) << fresh.err;
    EXPECT_LT (CompressorReductionOf (fresh.out), -20.0) << fresh.out;
}

TEST (KestroRenderTool, PrerollSettlesWithinItsLimitForTheSlowestRiseTheToolAccepts)
{
    // The longest release at the lowest rate raises the gain from silence most slowly.
    const TemporaryDirectory files;
    // 800 samples is 0.1 s at 8 kHz.
    WriteAudio (files["in.wav"], TestSignal (1, 800, 8000.0), 8000.0, 16);

    const auto run = RunTool ({ files.Path ("in.wav"), files.Path ("out.wav"), "--release", "2.0001s", "--mode", "soft" });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("the gain had settled"), std::string::npos) << run.out;
    // Between 5 s (40000 samples) and 13 s (104000 samples) at 8 kHz.
    EXPECT_GT (PrerollOf (run.out), 5 * 8000) << run.out;  // the release really is slow
    EXPECT_LT (PrerollOf (run.out), 13 * 8000) << run.out; // as --help says, well within the 30 s limit
}

//==============================================================================
namespace
{
// A character device like /dev/null or /dev/full: the test's own node when it may make one
// (as root), so that a fault cannot replace the system's; else the system's node, which a
// user's fault cannot replace. None for root without a node of its own.
juce::File CharacterDevice (const TemporaryDirectory& files, const char* name, unsigned minor, const char* system)
{
    // mknod succeeds only with the right privilege. Opening the node for writing then checks that
    // the file system honours device nodes.
    const auto node = files[name];
    const auto path = node.getFullPathName().toStdString();
    if (mknod (path.c_str(), S_IFCHR | 0666, makedev (1, minor)) == 0)
    {
        const int descriptor = open (path.c_str(), O_WRONLY);
        if (descriptor >= 0)
        {
            close (descriptor);
            return node;
        }
        unlink (path.c_str()); // a file system mounted without devices
    }
    // An empty File tells the caller to skip the test.
    return geteuid() == 0 ? juce::File() : juce::File (system);
}

// lstat does not follow links, so a node the tool replaced by a regular file or a link fails the
// check, and so does one with another device number.
bool IsCharacterDevice (const juce::File& file, dev_t device)
{
    struct stat status;
    return lstat (file.getFullPathName().toRawUTF8(), &status) == 0 && S_ISCHR (status.st_mode)
           && status.st_rdev == device;
}

// 0 when the file is gone, so a mode check then fails.
mode_t ModeOf (const juce::File& file)
{
    struct stat status;
    return lstat (file.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode : 0;
}

// Reads a FIFO while the tool writes into it, without waiting for a writer that never comes.
class FifoReader
{
public:
    // Opening for reading with O_NONBLOCK succeeds before any writer exists, so the constructor
    // does not block. thread is declared last, so it starts only after descriptor and the other
    // members are ready.
    explicit FifoReader (const juce::File& fifo)
        : descriptor (open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK)),
          thread ([this] { Read(); })
    {
    }

    // Call once the writer has gone: the bytes it wrote.
    juce::MemoryBlock Finish()
    {
        writerGone = true;
        thread.join();
        close (descriptor);
        return received;
    }

private:
    void Read()
    {
        char chunk[65536];
        for (;;)
        {
            // The flag is sampled before the read. A read that finds nothing ends the loop only if
            // the writer was already gone before that read, so bytes written just before Finish
            // are still drained.
            const bool last = writerGone; // read on after the writer left, until nothing is left
            // With no writer or no data, read returns 0 or -1. Either leads to a short sleep, or
            // to the end once the writer is gone.
            const auto count = read (descriptor, chunk, sizeof (chunk));
            if (count > 0)
                received.append (chunk, (size_t) count);
            else if (last)
                return;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    int descriptor;
    juce::MemoryBlock received;
    std::atomic<bool> writerGone { false };
    std::thread thread;
};

juce::MemoryBlock Contents (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}
} // namespace

TEST (KestroRenderTool, RefusesAReadOnlyOutAndKeepsTheModeOfAFileItReplaces)
{
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (2, 4000, 48000.0), 48000.0, 24);
    // The ordinary render, against which the replaced file is compared.
    ASSERT_EQ (RunTool ({ files.Path ("in.wav"), files.Path ("plain.wav") }).status, 0);

    // No write bit: refused, for root too, with the file's name and the fix.
    files["locked.wav"].replaceWithText ("previous");
    // Only read bits are set. Root could still open the file, so the refusal must come from the
    // mode itself.
    ASSERT_EQ (chmod (files.Path ("locked.wav").c_str(), 0444), 0);
    const auto names = files.Names();
    const auto refused = RunTool ({ files.Path ("in.wav"), files.Path ("locked.wav") });
    EXPECT_EQ (refused.status, 1);
    EXPECT_EQ (refused.out, "");
    EXPECT_NE (refused.err.find ("cannot write " + files.Path ("locked.wav") + ": the file is read-only (mode 0444)"),
               std::string::npos)
        << refused.err;
    EXPECT_NE (refused.err.find ("chmod u+w"), std::string::npos) << refused.err;
    EXPECT_EQ (files["locked.wav"].loadFileAsString(), "previous");
    // Both the contents and the mode must be unchanged, and the directory listing too, so no
    // temporary file is left.
    EXPECT_EQ (ModeOf (files["locked.wav"]) & 07777, 0444u);
    EXPECT_EQ (files.Names(), names);

    // A writable file is replaced by the render and keeps its permissions.
    files["shared.wav"].replaceWithText ("previous");
    ASSERT_EQ (chmod (files.Path ("shared.wav").c_str(), 0640), 0);
    ASSERT_EQ (RunTool ({ files.Path ("in.wav"), files.Path ("shared.wav") }).status, 0);
    EXPECT_TRUE (Contents (files["shared.wav"]) == Contents (files["plain.wav"]));
    // The replacement keeps 0640 rather than taking the mode a newly created file would get.
    EXPECT_EQ (ModeOf (files["shared.wav"]) & 07777, 0640u);
}

TEST (KestroRenderTool, FollowsSymbolicLinksToTheFileTheyName)
{
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (2, 4000, 48000.0), 48000.0, 24);
    ASSERT_EQ (RunTool ({ files.Path ("in.wav"), files.Path ("plain.wav") }).status, 0);
    files["target.wav"].replaceWithText ("previous");
    // The link targets are relative and resolve inside the test directory. dangling.wav names a
    // file that does not exist yet, which the render must create.
    ASSERT_EQ (symlink ("target.wav", files.Path ("link.wav").c_str()), 0);
    ASSERT_EQ (symlink ("created.wav", files.Path ("dangling.wav").c_str()), 0);

    for (const auto* link : { "link.wav", "dangling.wav" })
    {
        SCOPED_TRACE (link);
        const auto run = RunTool ({ files.Path ("in.wav"), files.Path (link) });
        ASSERT_EQ (run.status, 0) << run.err;
        // Writing through a link must leave the link itself in place, not a regular file in its
        // stead.
        EXPECT_TRUE (files[link].isSymbolicLink());
        EXPECT_TRUE (Contents (files[link]) == Contents (files["plain.wav"]));
    }
    EXPECT_TRUE (Contents (files["target.wav"]) == Contents (files["plain.wav"]));
    EXPECT_TRUE (Contents (files["created.wav"]) == Contents (files["plain.wav"]));
    EXPECT_EQ (files["link.wav"].getLinkedTarget(), files["target.wav"]);
}

TEST (KestroRenderTool, WritesDevicesAndFifosInPlaceAndReportsAFullDevice)
{
    const TemporaryDirectory files;
    // Mono 24-bit with an odd length: the WAV ends with a pad byte after the header goes out first.
    WriteAudio (files["in.wav"], TestSignal (1, 4001, 48000.0), 48000.0, 24);
    ASSERT_EQ (RunTool ({ files.Path ("in.wav"), files.Path ("plain.wav") }).status, 0);

    // Their own nodes if they can be made, so a tool that replaced the node cannot touch the
    // system's devices.
    const auto null = CharacterDevice (files, "null", 3, "/dev/null");
    const auto full = CharacterDevice (files, "full", 7, "/dev/full");
    if (null == juce::File() || full == juce::File())
        GTEST_SKIP() << "no device node of the test's own, and root's run could replace the system's";

    const auto toNull = RunTool ({ files.Path ("in.wav"), null.getFullPathName().toStdString() });
    EXPECT_EQ (toNull.status, 0) << toNull.err;
    EXPECT_TRUE (IsCharacterDevice (null, makedev (1, 3)));

    const auto toFull = RunTool ({ files.Path ("in.wav"), full.getFullPathName().toStdString() });
    EXPECT_EQ (toFull.status, 1);
    // The tool's message must end with the C library's text for ENOSPC, and be the whole of
    // standard error.
    EXPECT_EQ (toFull.err, "kestro-render: error: cannot write " + full.getFullPathName().toStdString() + ": "
                               + std::strerror (ENOSPC) + "\n");
    EXPECT_TRUE (IsCharacterDevice (full, makedev (1, 7)));

    ASSERT_EQ (mkfifo (files.Path ("fifo").c_str(), 0644), 0);
    // The reader holds the FIFO open before the tool starts, so the tool's open for writing finds
    // a reader.
    FifoReader reader (files["fifo"]);
    const auto toFifo = RunTool ({ files.Path ("in.wav"), files.Path ("fifo") });
    // Called after the tool has ended, so everything the tool wrote is read before the reader
    // stops.
    const auto received = reader.Finish();
    EXPECT_EQ (toFifo.status, 0) << toFifo.err;
    EXPECT_TRUE (received == Contents (files["plain.wav"])) << received.getSize() << " bytes";
    // The FIFO must still be a FIFO, not replaced by a regular file.
    EXPECT_TRUE (S_ISFIFO (ModeOf (files["fifo"])));
}

TEST (KestroRenderTool, DashWritesTheFileToStandardOutputAndTheSummaryToStandardError)
{
    struct Case
    {
        const char* label;
        const char* input;
        const char* plain;
        bool aiff;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        { "24-bit WAV", "in.wav", "plain.wav", false, {} },
        { "32-bit float WAV", "in.wav", "plain.wav", false, { "--float" } },
        { "16-bit AIFF", "in.aiff", "plain.aiff", true, {} },
    };

    const TemporaryDirectory files;
    const auto signal = TestSignal (2, 6001, 44100.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        WriteAudio (files[c.input], signal, 44100.0, c.aiff ? 16 : 24, c.aiff);
        // The same input rendered to a file gives the bytes that "-" must reproduce.
        ASSERT_EQ (RunTool (Concat ({ files.Path (c.input), files.Path (c.plain) }, c.options)).status, 0);

        const auto run = RunTool (Concat ({ files.Path (c.input), "-" }, c.options));
        ASSERT_EQ (run.status, 0) << run.err;
        EXPECT_TRUE (run.outBytes == Contents (files[c.plain])) << run.outBytes.getSize() << " bytes";
        EXPECT_NE (run.err.find (files.Path (c.input) + " -> standard output\n"), std::string::npos) << run.err;
        EXPECT_NE (run.err.find ("largest gain reduction"), std::string::npos) << run.err;

        // Read back as a program at the other end of the pipe reads it.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The stream wraps run.outBytes without copying, and the buffer outlives the reader in
        // this scope.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::MemoryInputStream> (run.outBytes, false)));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> piped ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&piped, 0, piped.getNumSamples(), 0, true, true);
        EXPECT_TRUE (TestRender::BitIdentical (piped, ReadAudio (files[c.plain]).samples));
    }

    // "-" as IN is standard input (ReadsPipesAndFifosOnceAndNeverHangs), for one render only.
    const auto fromDash = RunTool ({ "--out-dir", files.Path ("batch"), "-" });
    EXPECT_EQ (fromDash.status, 2);
    EXPECT_NE (fromDash.err.find ("IN \"-\" (standard input) has no name for --out-dir"), std::string::npos) << fromDash.err;
}

TEST (KestroRenderTool, SaysHowManySamplesClipAndNoClipRefusesToWriteThem)
{
    const TemporaryDirectory files;
    const auto sine = TestRender::Sine (2, 48000, 1000.0, 48000.0, 0.5f); // -6 dBFS
    const std::vector<std::string> loud { "--output", "+18dB" };

    // The same render in float shows every sample beyond full scale.
    WriteAudio (files["sine.wav"], sine, 48000.0, 24);
    ASSERT_EQ (RunTool (Concat ({ files.Path ("sine.wav"), files.Path ("float.wav"), "--float" }, loud)).status, 0);
    const auto unclipped = ReadAudio (files["float.wav"]).samples;
    // Counts the samples beyond full scale in the float render, on both channels. An integer
    // render must report this same number as clipped.
    long beyond = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < unclipped.getNumSamples(); ++i)
            beyond += std::abs (unclipped.getSample (c, i)) > 1.0f ? 1 : 0;
    ASSERT_GT (beyond, 48000); // most of the samples

    for (const int bits : { 24, 16 })
    {
        SCOPED_TRACE (std::to_string (bits) + "-bit");
        // The input's bit depth is carried over to OUT, so this loop writes 24-bit and then 16-bit
        // files.
        WriteAudio (files["sine.wav"], sine, 48000.0, bits);
        const auto run = RunTool (Concat ({ files.Path ("sine.wav"), files.Path ("out.wav") }, loud));
        EXPECT_EQ (run.status, 0);
        EXPECT_EQ (run.err, "kestro-render: warning: " + files.Path ("out.wav") + ": " + std::to_string (beyond)
                                + " samples clipped at full scale (computed peak 11.95 dBFS, " + std::to_string (bits)
                                + "-bit WAV); use --float, --limiter on, or less --output gain\n");
        EXPECT_NE (run.out.find ("output: peak 11.95 dBFS"), std::string::npos) << run.out;

        const auto written = ReadAudio (files["out.wav"]).samples;
        char writtenLine[80];
        std::snprintf (writtenLine, sizeof (writtenLine), "written: peak %.2f dBFS, %ld samples clipped",
                       20.0 * std::log10 (written.getMagnitude (0, written.getNumSamples())), beyond);
        EXPECT_NE (run.out.find (writtenLine), std::string::npos) << run.out;

        // --no-clip: an error, and OUT stays as it was.
        files["kept.wav"].replaceWithText ("previous");
        // Taken after kept.wav exists, so an unchanged listing shows that the refused run left no
        // temporary file.
        const auto names = files.Names();
        const auto refused = RunTool (Concat ({ files.Path ("sine.wav"), files.Path ("kept.wav"), "--no-clip" }, loud));
        EXPECT_EQ (refused.status, 1);
        EXPECT_EQ (refused.out, "");
        EXPECT_NE (refused.err.find ("kestro-render: error: " + files.Path ("kept.wav") + ": " + std::to_string (beyond)
                                     + " samples would clip at full scale"),
                   std::string::npos)
            << refused.err;
        EXPECT_NE (refused.err.find ("--no-clip left OUT as it was"), std::string::npos) << refused.err;
        EXPECT_EQ (files["kept.wav"].loadFileAsString(), "previous");
        EXPECT_EQ (files.Names(), names);
    }

    // Nothing clips at the plug-in's own gain; with the limiter nothing goes beyond its ceiling.
    for (const auto& options : { std::vector<std::string> {}, std::vector<std::string> { "--limiter", "on" } })
    {
        // The first pass adds no options and no gain. The second adds --limiter on together with
        // the +18 dB gain.
        const auto run = RunTool (Concat (Concat ({ files.Path ("sine.wav"), files.Path ("out.wav"), "--no-clip" },
                                                  options),
                                          options.empty() ? std::vector<std::string> {} : loud));
        EXPECT_EQ (run.status, 0) << run.err;
        EXPECT_EQ (run.err, "");
        EXPECT_NE (run.out.find (", 0 samples clipped"), std::string::npos) << run.out;
    }

    // On standard output the samples go out as they come: the output stops before the first clip.
    const auto piped = RunTool (Concat ({ files.Path ("sine.wav"), "-", "--no-clip" }, loud));
    EXPECT_EQ (piped.status, 1);
    EXPECT_NE (piped.err.find ("--no-clip stopped the output before the first block that clips"), std::string::npos)
        << piped.err;
    // The last input is 16-bit stereo, 4 bytes per frame. Fewer than 48000 × 4 bytes means the
    // stream stopped before all of the samples, header included.
    EXPECT_LT (piped.outBytes.getSize(), 48000u * 4u);
}

TEST (KestroRenderTool, RendersWhatATruncatedInputHoldsAndSaysWhatIsMissing)
{
    // 16799 of 48000 samples remain: 0.350 s present and 0.650 s missing at 48 kHz, as the warning
    // states.
    constexpr int declared = 48000, present = 16799;
    const TemporaryDirectory files;
    const auto signal = TestSignal (2, declared, 48000.0);
    juce::AudioBuffer<float> head (2, present);
    for (int c = 0; c < 2; ++c)
        head.copyFrom (c, 0, signal, c, 0, present);

    for (const bool aiff : { false, true })
    {
        SCOPED_TRACE (aiff ? "AIFF" : "WAV");
        const auto* name = aiff ? "cut.aiff" : "cut.wav";
        WriteAudio (files[name], signal, 48000.0, 24, aiff);
        WriteAudio (files["head.wav"], head, 48000.0, 24, aiff);

        // Cut short as an interrupted copy is: the samples end, the header still says 1 s, and
        // half a frame trails. The sample data are the last part of these files.
        juce::MemoryBlock bytes = Contents (files[name]);
        // 24-bit stereo takes 6 bytes per frame. (48000 - 16799) × 6 = 187206 bytes of samples go,
        // and 3 come back, half a frame. This relies on the sample data being the last part of the
        // file.
        bytes.setSize (bytes.getSize() - (size_t) (declared - present) * 6u + 3u);
        ASSERT_TRUE (files[name].replaceWithData (bytes.getData(), bytes.getSize()));

        const auto run = RunTool ({ files.Path (name), files.Path ("out.wav") });
        EXPECT_EQ (run.status, 0);
        EXPECT_EQ (run.err, "kestro-render: warning: " + files.Path (name)
                                + ": the audio data end 0.650 s before the 1.000 s its header declares;"
                                  " rendering the 0.350 s present\n");
        EXPECT_NE (run.out.find ("24-bit " + std::string (aiff ? "AIFF" : "WAV") + " -> 24-bit WAV, 0.350 s"),
                   std::string::npos)
            << run.out;

        // The same as a whole file holding only what is there.
        ASSERT_EQ (RunTool ({ files.Path ("head.wav"), files.Path ("whole.wav") }).status, 0);
        const auto output = ReadAudio (files["out.wav"]).samples;
        EXPECT_EQ (output.getNumSamples(), present);
        EXPECT_TRUE (TestRender::BitIdentical (output, ReadAudio (files["whole.wav"]).samples));
    }
}

TEST (KestroRenderTool, ReadsAndWritesNumbersTheSameUnderACommaLocale)
{
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (2, 12000, 48000.0), 48000.0, 24);
    const std::vector<std::string> arguments { files.Path ("in.wav"), files.Path ("out.wav"), "--threshold", "-12.5dB",
                                               "--attack", "2.5ms", "--output", "+1.5dB" };
    // LC_ALL=C replaces the test's own LC_ALL in the child and gives the reference output.
    const auto reference = RunTool (arguments, { "LC_ALL=C" });
    ASSERT_EQ (reference.status, 0) << reference.err;
    const auto referenceFile = Contents (files["out.wav"]);

    // Saved so the process locale can be put back for the rest of the test run.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    const char* comma = nullptr;
    // The first of these names that setlocale accepts is used. The locale stays set for the
    // in-process run below.
    for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8" })
        if (comma == nullptr && std::setlocale (LC_ALL, name) != nullptr)
            comma = name;
    if (comma == nullptr)
        GTEST_SKIP() << "no comma-decimal locale is installed";

    // In a process whose locale was set, as a host's is, the engine's texts keep the point.
    char probe[16];
    // Taken while the comma locale is in force, to confirm below that it really writes a decimal
    // comma.
    std::snprintf (probe, sizeof (probe), "%.1f", 0.5);
    std::ostringstream out, err;
    std::vector<juce::String> line;
    for (const auto& argument : arguments)
        line.push_back (argument);
    // The tool's command line run inside this test process while the comma locale is set.
    const int status = KestroRender::RunCommandLine (line, out, err, false);
    // The locale is restored before any assertion, so a failed ASSERT cannot leave the rest of the
    // tests in the comma locale.
    std::setlocale (LC_ALL, previous.c_str());

    ASSERT_STREQ (probe, "0,5") << "the locale does not use a decimal comma";
    EXPECT_EQ (status, 0) << err.str();
    EXPECT_EQ (out.str(), reference.out);
    EXPECT_TRUE (Contents (files["out.wav"]) == referenceFile);

    // The program started in that locale.
    const auto run = RunTool (arguments, { std::string ("LC_ALL=") + comma });
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.out, reference.out);
    EXPECT_TRUE (Contents (files["out.wav"]) == referenceFile);
}

//==============================================================================
// The formats read and written through libsndfile, checked with libsndfile as another program
// reads them.
namespace
{
// A file as a program writing it through libsndfile leaves it.
void WriteWithSndfile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int format)
{
    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = buffer.getNumChannels();
    info.format = format;
    // info's rate, channels and format must be set before sf_open in write mode. sf_strerror
    // (nullptr) gives the reason when the open fails.
    SNDFILE* output = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (output, nullptr) << sf_strerror (nullptr);
    std::vector<float> interleaved ((size_t) (buffer.getNumSamples() * info.channels));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < info.channels; ++c)
            interleaved[(size_t) (i * info.channels + c)] = buffer.getSample (c, i);
    EXPECT_EQ (sf_writef_float (output, interleaved.data(), buffer.getNumSamples()), buffer.getNumSamples());
    sf_close (output);
}

struct Decoded
{
    juce::AudioBuffer<float> samples;
    sf_count_t announcedFrames = 0; // what the file says; SF_COUNT_MAX when it does not say
    int format = 0;
};

// Every frame the file decodes to, as floats (an integer sample i of B bits as i / 2^(B-1)).
Decoded ReadWithSndfile (const juce::File& file)
{
    Decoded decoded;
    SF_INFO info {};
    SNDFILE* input = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (input == nullptr)
        return decoded;
    // libsndfile's frame count from the header. The samples below come from decoding to the end
    // instead, so the two can differ for a truncated or streamed file.
    decoded.announcedFrames = info.frames;
    decoded.format = info.format;

    std::vector<float> interleaved, chunk ((size_t) (4096 * info.channels));
    // Reads until sf_readf_float returns 0, keeping only got × channels values of the last, partly
    // filled chunk.
    for (sf_count_t got; (got = sf_readf_float (input, chunk.data(), 4096)) > 0;)
        interleaved.insert (interleaved.end(), chunk.begin(), chunk.begin() + got * info.channels);
    sf_close (input);

    const int frames = (int) interleaved.size() / info.channels;
    decoded.samples.setSize (info.channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            decoded.samples.setSample (c, i, interleaved[(size_t) (i * info.channels + c)]);
    return decoded;
}

// A sample as an integer file of B bits holds it: scaled by 2^31 - 1 and rounded, clipping at
// full scale, then the top B bits of the 32.
float QuantisedByTheWritersRule (float sample, int bits)
{
    const double x = sample;
    // Example at 16 bits: 0.5 → round (2147483647 × 0.5) = 1073741824; shifted right by 16 it is
    // 16384, and 16384 / 32768 = 0.5. -1.0 → INT_MIN → -32768 → -1.0 exactly.
    const int full = x <= -1.0 ? INT_MIN : x >= 1.0 ? INT_MAX
                                                    : juce::roundToInt (INT_MAX * x);
    return (float) ((double) (full >> (32 - bits)) / std::ldexp (1.0, bits - 1));
}

juce::AudioBuffer<float> Quantised (const juce::AudioBuffer<float>& buffer, int bits)
{
    auto result = buffer;
    for (int c = 0; c < result.getNumChannels(); ++c)
        for (int i = 0; i < result.getNumSamples(); ++i)
            result.setSample (c, i, QuantisedByTheWritersRule (result.getSample (c, i), bits));
    return result;
}

// The level of the difference below the signal, in dB.
double SignalToDifferenceDb (const juce::AudioBuffer<float>& signal, const juce::AudioBuffer<float>& other)
{
    // other must have at least the channels and samples of signal. The ratio is 10·log10 (energy /
    // difference energy), so a difference of a tenth of the amplitude gives 20 dB. Identical
    // buffers divide by zero and give +∞.
    double energy = 0.0, difference = 0.0;
    for (int c = 0; c < signal.getNumChannels(); ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const double x = signal.getSample (c, i), y = other.getSample (c, i);
            energy += x * x;
            difference += (x - y) * (x - y);
        }
    return 10.0 * std::log10 (energy / difference);
}

double IntegratedLoudness (const juce::AudioBuffer<float>& buffer, double rate)
{
    // Uses the tool's own loudness meter, so a lossy output is compared with its render on the
    // same measure that the tool reports.
    KestroRender::LoudnessMeter meter (buffer.getNumChannels(), rate);
    meter.Add (buffer, 0, buffer.getNumSamples());
    return meter.Measure().integratedLufs;
}

// Music-like: a chord whose notes swell and fade, a little different on the right.
juce::AudioBuffer<float> Chord (int samples, double rate)
{
    juce::AudioBuffer<float> chord (2, samples);
    // Four sines at these frequencies, each swelling between 0.2 and 1.0 at its own rate of 0.7 to
    // 1.6 Hz.
    const double notes[] = { 220.0, 277.18, 329.63, 440.0 };
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        double left = 0.0, right = 0.0;
        for (size_t n = 0; n < std::size (notes); ++n)
        {
            const double swell = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * (0.7 + 0.3 * (double) n) * t);
            // At most 4 × 0.18 = 0.72 on the left and 4 × 0.15 = 0.6 on the right, so the input
            // never clips. The right channel's phase offsets make it differ from the left.
            left += 0.18 * swell * std::sin (juce::MathConstants<double>::twoPi * notes[n] * t);
            right += 0.15 * swell * std::sin (juce::MathConstants<double>::twoPi * notes[n] * t + 0.5 * (double) n);
        }
        chord.setSample (0, i, (float) left);
        chord.setSample (1, i, (float) right);
    }
    return chord;
}

// Each line of JSON the text holds, checked by Python's strict parser (no NaN or Infinity, no
// repeated keys) and then read as JUCE reads JSON. Empty when a line is not valid JSON.
std::vector<juce::var> ParseJsonLines (const std::string& text)
{
    // The text is passed to Python as a file, so no quoting of its content is needed.
    const juce::TemporaryFile lines (".jsonl");
    lines.getFile().replaceWithText (text);
    // parse_constant rejects NaN and Infinity, and the object hook rejects a repeated key. A
    // refused line makes Python exit non-zero, which pclose reports. Each accepted line is printed
    // again as standard JSON.
    const std::string command =
        "python3 -c 'import json, sys\n"
        "def refuse(*args): raise ValueError(\"not JSON: %r\" % (args,))\n"
        "def unique(pairs):\n"
        "    keys = [k for k, v in pairs]\n"
        "    if len(keys) != len(set(keys)): refuse(keys)\n"
        "    return dict(pairs)\n"
        "for line in open(sys.argv[1]):\n"
        "    print(json.dumps(json.loads(line, parse_constant=refuse, object_pairs_hook=unique)))' "
        + lines.getFile().getFullPathName().toStdString();
    FILE* python = popen (command.c_str(), "r");
    if (python == nullptr)
        return {};
    std::string checked;
    char chunk[4096];
    for (size_t got; (got = std::fread (chunk, 1, sizeof (chunk), python)) > 0;)
        checked.append (chunk, got);
    // A failure of Python, or its absence, gives an empty result, which the callers' size checks
    // reject.
    if (pclose (python) != 0)
        return {};

    std::vector<juce::var> objects;
    // trimEnd drops the final newline, so no empty line is parsed into an extra object.
    for (const auto& line : juce::StringArray::fromLines (juce::String (checked).trimEnd()))
        objects.push_back (juce::JSON::parse (line));
    return objects;
}
} // namespace

TEST (KestroRenderTool, ReadsRendersAndWritesTheFormatsPeopleHave)
{
    enum class Expect
    {
        Exact,     // the render itself
        Quantised, // the render quantised to `bits`
        Close      // a lossy or companded coding: the difference far below the signal, the same loudness
    };
    struct Case
    {
        const char* label;
        const char* input;
        int inputFormat;
        const char* output;
        std::vector<std::string> options;
        const char* described;
        Expect expect;
        int bits = 0;
        double closeWithinDb = 30.0; // the difference at least this far below the signal
    };
    // Opus keeps each band's energy rather than the waveform: at its 170 kbit/s the difference
    // from this render is some 26 dB down, though it sounds and measures as loud.
    const Case cases[] = {
        { "16-bit WAV", "in16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out16.wav", {}, "16-bit WAV -> 16-bit WAV", Expect::Quantised, 16 },
        { "24-bit WAV", "in24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out24.wav", {}, "24-bit WAV -> 24-bit WAV", Expect::Quantised, 24 },
        { "32-bit float WAV", "in32f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out32f.wav", {}, "32-bit float WAV -> 32-bit float WAV", Expect::Exact },
        { "16-bit AIFF", "in16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "out16.aiff", {}, "16-bit AIFF -> 16-bit AIFF", Expect::Quantised, 16 },
        { "24-bit AIFF", "in24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "out24.aiff", {}, "24-bit AIFF -> 24-bit AIFF", Expect::Quantised, 24 },
        { "24-bit FLAC", "in24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out24.flac", {}, "24-bit FLAC -> 24-bit FLAC", Expect::Quantised, 24 },
        { "16-bit FLAC", "in16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out16.flac", {}, "16-bit FLAC -> 16-bit FLAC", Expect::Quantised, 16 },
        { "32-bit integer WAV", "in16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out32.wav", { "--bits", "32" }, "16-bit FLAC -> 32-bit WAV", Expect::Quantised, 32 },
        { "64-bit float WAV", "in64.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "out64.wav", {}, "64-bit float WAV -> 64-bit float WAV", Expect::Exact },
        { "Ogg Vorbis", "in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "out.ogg", {}, "Ogg Vorbis -> Ogg Vorbis", Expect::Close },
        { "Opus", "in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "out.opus", {}, "Opus -> Opus", Expect::Close, 0, 20.0 },
        { "MP3", "in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "out.mp3", {}, "MP3 -> MP3", Expect::Close },
        { "mu-law to A-law WAV", "in-mu.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, "out-a.wav", { "--bits", "alaw" }, "mu-law WAV -> A-law WAV", Expect::Close },
    };
    constexpr double rate = 48000.0;
    // The raw-value options and the normalised Values that they must equal.
    const std::vector<std::string> settings { "--set", "thresh=0.3", "--set", "ratio=0.6" };
    const Values values { { "thresh", 0.3f }, { "ratio", 0.6f } };

    const TemporaryDirectory files;
    const auto chord = Chord (3 * 48000, rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        WriteWithSndfile (files[c.input], chord, rate, c.inputFormat);
        const auto run = RunTool (Concat ({ files.Path (c.input), files.Path (c.output) }, Concat (c.options, settings)));
        ASSERT_EQ (run.status, 0) << run.err;
        EXPECT_EQ (run.err, "");
        EXPECT_NE (run.out.find (std::string ("stereo, ") + c.described + ", 3.000 s"), std::string::npos) << run.out;

        // What the tool read is what the file decodes to.
        const auto input = ReadWithSndfile (files[c.input]).samples;
        ASSERT_EQ (input.getNumSamples(), chord.getNumSamples());
        const auto rendered = RenderInProcess (input, rate, values, PrerollOf (run.out));
        // The render must differ from its input by more than 20 dB of difference. Otherwise an
        // unprocessed copy could pass the Close comparisons below.
        ASSERT_LT (SignalToDifferenceDb (rendered, input), 20.0) << "the render is too like its input to tell them apart";

        const auto written = ReadWithSndfile (files[c.output]).samples;
        // Every format must keep the length, lossy codings included.
        ASSERT_EQ (written.getNumSamples(), rendered.getNumSamples());
        if (c.expect == Expect::Exact)
        {
            EXPECT_TRUE (TestRender::BitIdentical (written, rendered));
        }
        if (c.expect == Expect::Quantised)
        {
            EXPECT_TRUE (TestRender::BitIdentical (written, Quantised (rendered, c.bits)));
        }
        if (c.expect == Expect::Close)
        {
            EXPECT_GT (SignalToDifferenceDb (rendered, written), c.closeWithinDb);
            EXPECT_NEAR (IntegratedLoudness (written, rate), IntegratedLoudness (rendered, rate), 0.5);
        }
    }
}

TEST (KestroRenderTool, StreamsEveryFormatToStandardOutput)
{
    struct Case
    {
        const char* label;
        const char* file;
        std::vector<std::string> options;
        bool sameBytes; // else the same samples
    };
    // sameBytes holds where the file's bytes do not depend on writing to a pipe. For FLAC, Ogg
    // Vorbis and Opus only the decoded samples are compared.
    const Case cases[] = {
        { "64-bit float WAV, header first", "out64.wav", { "--bits", "64f" }, true },
        { "mu-law WAV, header first", "out-mu.wav", { "--bits", "mulaw" }, true },
        { "MP3, sent once encoded", "out.mp3", { "--format", "mp3" }, true },
        { "FLAC, as encoded", "out.flac", { "--format", "flac" }, false },
        { "Ogg Vorbis, as encoded", "out.ogg", { "--format", "ogg" }, false },
        { "Opus, as encoded", "out.opus", { "--format", "opus" }, false },
    };

    const TemporaryDirectory files;
    // 48001 is an odd length, so formats with pad bytes are covered.
    WriteAudio (files["in.wav"], Chord (48001, 48000.0), 48000.0, 24);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_EQ (RunTool (Concat ({ files.Path ("in.wav"), files.Path (c.file) }, c.options)).status, 0);
        const auto piped = RunTool (Concat ({ files.Path ("in.wav"), "-" }, c.options));
        ASSERT_EQ (piped.status, 0) << piped.err;
        EXPECT_NE (piped.err.find (" -> standard output\n"), std::string::npos) << piped.err;

        const auto fromFile = ReadWithSndfile (files[c.file]);
        files["piped"].replaceWithData (piped.outBytes.getData(), piped.outBytes.getSize());
        const auto fromPipe = ReadWithSndfile (files["piped"]);
        // The same libsndfile format code, container and coding, whether written to a file or to a
        // pipe.
        EXPECT_EQ (fromPipe.format, fromFile.format);
        EXPECT_EQ (fromFile.samples.getNumSamples(), 48001);
        if (c.sameBytes)
            EXPECT_TRUE (piped.outBytes == Contents (files[c.file])) << piped.outBytes.getSize() << " bytes";
        else
            EXPECT_TRUE (TestRender::BitIdentical (fromPipe.samples, fromFile.samples));
    }

    // A streamed FLAC cannot go back to its header: its length stays unset, as on any pipe.
    const auto piped = RunTool ({ files.Path ("in.wav"), "-", "--format", "flac" });
    files["piped.flac"].replaceWithData (piped.outBytes.getData(), piped.outBytes.getSize());
    EXPECT_EQ (ReadWithSndfile (files["piped.flac"]).announcedFrames, SF_COUNT_MAX);
    EXPECT_EQ (ReadWithSndfile (files["out.flac"]).announcedFrames, 48001);

    // And the tool reads such a file back whole.
    const auto reread = RunTool ({ files.Path ("piped.flac"), files.Path ("reread.wav") });
    ASSERT_EQ (reread.status, 0) << reread.err;
    EXPECT_EQ (ReadAudio (files["reread.wav"]).samples.getNumSamples(), 48001);
}

namespace
{
// A WAV's or an AIFF's top-level chunks: their ids, where their contents start and their sizes.
struct Chunk
{
    std::string id;
    size_t offset;
    juce::uint32 size;
};

// Reads size bytes at offset as an unsigned number. Little-endian bytes 10 00 00 00 give 16;
// big-endian 00 00 00 10 give 16 too.
juce::uint32 FieldAt (const juce::MemoryBlock& bytes, size_t offset, int size, bool bigEndian)
{
    juce::uint32 value = 0;
    for (int i = 0; i < size; ++i)
    {
        const auto byte = (juce::uint32) (juce::uint8) bytes[offset + (size_t) (bigEndian ? i : size - 1 - i)];
        value = (value << 8) | byte;
    }
    return value;
}

std::vector<Chunk> ChunksOf (const juce::MemoryBlock& bytes, bool bigEndian)
{
    std::vector<Chunk> chunks;
    // Starts after the 12-byte RIFF/FORM header and its form type, and stops when fewer than 8
    // bytes remain for a chunk header.
    for (size_t position = 12; position + 8 <= bytes.getSize();)
    {
        const Chunk chunk { std::string (static_cast<const char*> (bytes.getData()) + position, 4), position + 8,
                            FieldAt (bytes, position + 4, 4, bigEndian) };
        chunks.push_back (chunk);
        // A chunk of odd size is followed by a pad byte. A 12003-byte data chunk whose contents
        // start at 44 is followed by the next chunk at 44 + 12003 + 1.
        position = chunk.offset + chunk.size + (chunk.size & 1); // chunks start at even offsets
    }
    return chunks;
}
} // namespace

// A WAV or AIFF header holds the coding and the sizes, and nothing that depends on the samples or
// the time of writing (no peak chunk, no text): the header sent first to standard output is the
// one a file gets. An odd number of sample bytes is followed by a pad byte.
TEST (KestroRenderTool, WavAndAiffHeadersHoldOnlyTheCodingAndTheSizes)
{
    struct Case
    {
        const char* label;
        const char* file;
        const char* bits;
        const char* chunks;
        int formatTag; // of a WAV's fmt chunk
        int bitsPerSample;
    };
    // libsndfile writes a float WAV's header first with a peak chunk, and keeps its room as padding.
    const Case cases[] = {
        { "16-bit WAV", "o16.wav", "16", "fmt |data", 1, 16 },
        { "24-bit WAV", "o24.wav", "24", "fmt |data", 1, 24 },
        { "32-bit WAV", "o32.wav", "32", "fmt |data", 1, 32 },
        { "32-bit float WAV", "o32f.wav", "32f", "fmt |fact|PAD |data", 3, 32 },
        { "64-bit float WAV", "o64f.wav", "64f", "fmt |fact|PAD |data", 3, 64 },
        { "mu-law WAV", "omu.wav", "mulaw", "fmt |fact|data", 7, 8 },
        { "A-law WAV", "oa.wav", "alaw", "fmt |fact|data", 6, 8 },
        { "16-bit AIFF", "o16.aiff", "16", "COMM|SSND", 0, 16 },
        { "24-bit AIFF", "o24.aiff", "24", "COMM|SSND", 0, 24 },
    };
    constexpr int frames = 4001; // mono: 24-bit samples take an odd number of bytes
    constexpr int rate = 44100;
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (1, frames, rate), rate, 24);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Only the name's extension tells the case's container.
        const bool aiff = juce::File (c.file).hasFileExtension ("aiff");
        // --no-preroll keeps the render short, and --format sets the container explicitly along
        // with the name.
        const std::vector<std::string> options { "--bits", c.bits, "--no-preroll", "--format", aiff ? "aiff" : "wav" };
        ASSERT_EQ (RunTool (Concat ({ files.Path ("in.wav"), files.Path (c.file) }, options)).status, 0);
        const auto bytes = Contents (files[c.file]);
        ASSERT_GT (bytes.getSize(), 12u);
        const std::string start (static_cast<const char*> (bytes.getData()), 12);
        EXPECT_EQ (start.substr (0, 4) + start.substr (8), aiff ? "FORMAIFF" : "RIFFWAVE");
        // The RIFF or FORM size field, read in the container's byte order, must equal the file
        // size minus its 8-byte header.
        EXPECT_EQ (FieldAt (bytes, 4, 4, aiff), bytes.getSize() - 8);

        // 4001 × 24 / 8 = 12003 bytes for 24-bit, odd. 8-bit mu-law and A-law give 4001, also odd.
        // 16-bit gives 8002, which needs no pad.
        const auto sampleBytes = (size_t) frames * (size_t) c.bitsPerSample / 8;
        std::string ids;
        for (const auto& chunk : ChunksOf (bytes, aiff))
        {
            ids += (ids.empty() ? "" : "|") + chunk.id;
            if (chunk.id == "fmt " || chunk.id == "COMM")
            {
                // Offsets of the channel count and of the bits per sample within the chunk's
                // contents: 2 and 14 in fmt, 0 and 6 in COMM.
                const size_t channelsAt = aiff ? 0 : 2, bitsAt = aiff ? 6 : 14;
                EXPECT_EQ (FieldAt (bytes, chunk.offset + channelsAt, 2, aiff), 1u);
                EXPECT_EQ (FieldAt (bytes, chunk.offset + bitsAt, 2, aiff), (juce::uint32) c.bitsPerSample);
            }
            if (chunk.id == "fmt ")
            {
                EXPECT_EQ (FieldAt (bytes, chunk.offset, 2, false), (juce::uint32) c.formatTag);
                EXPECT_EQ (FieldAt (bytes, chunk.offset + 4, 4, false), (juce::uint32) rate);
            }
            if (chunk.id == "COMM")
            {
                EXPECT_EQ (FieldAt (bytes, chunk.offset + 2, 4, true), (juce::uint32) frames);
            }
            if (chunk.id == "data")
            {
                EXPECT_EQ (chunk.size, sampleBytes);
            }
            if (chunk.id == "data" || chunk.id == "SSND")
            {
                const size_t samplesAt = chunk.offset + (chunk.id == "SSND" ? 8 : 0); // after its offset and block size
                // The file must end right after the samples and their pad byte, so the sample
                // chunk is the last one.
                EXPECT_EQ (bytes.getSize(), samplesAt + sampleBytes + (sampleBytes & 1));
            }
        }
        EXPECT_EQ (ids, c.chunks);

        const auto piped = RunTool (Concat ({ files.Path ("in.wav"), "-" }, options));
        ASSERT_EQ (piped.status, 0) << piped.err;
        // The header that goes out first to standard output must be byte for byte the one the file
        // gets.
        EXPECT_TRUE (piped.outBytes == bytes) << piped.outBytes.getSize() << " bytes";
    }
}

TEST (KestroRenderTool, CountsClipsInEveryIntegerFormatAndGivesThePeakTheFileHolds)
{
    struct Case
    {
        const char* file;
        std::vector<std::string> options;
        const char* described;
    };
    const Case cases[] = {
        { "out.flac", { "--bits", "16" }, "16-bit FLAC" },
        { "out-mu.wav", { "--bits", "mulaw" }, "mu-law WAV" },
        { "out-a.wav", { "--bits", "alaw" }, "A-law WAV" },
    };

    const TemporaryDirectory files;
    WriteAudio (files["sine.wav"], TestRender::Sine (2, 48000, 1000.0, 48000.0, 0.5f), 48000.0, 24);
    // The float render shows which samples the +18 dB gain takes beyond full scale.
    ASSERT_EQ (RunTool ({ files.Path ("sine.wav"), files.Path ("float.wav"), "--float", "--output", "+18dB" }).status, 0);
    const auto unclipped = ReadAudio (files["float.wav"]).samples;
    long beyond = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < unclipped.getNumSamples(); ++i)
            beyond += std::abs (unclipped.getSample (c, i)) > 1.0f ? 1 : 0;
    ASSERT_GT (beyond, 48000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.described);
        const auto run = RunTool (Concat ({ files.Path ("sine.wav"), files.Path (c.file), "--output", "+18dB" }, c.options));
        EXPECT_EQ (run.status, 0);
        EXPECT_NE (run.err.find (std::to_string (beyond) + " samples clipped at full scale (computed peak 11.95 dBFS, "
                                 + c.described + ")"),
                   std::string::npos)
            << run.err;

        // The written peak is what a reader finds, and the negative full scale stays negative.
        const auto written = ReadWithSndfile (files[c.file]).samples;
        // Only channel 0 is measured. The sine's negative peaks clip to negative full scale, which
        // must stay below -0.9 and not turn positive.
        const auto range = written.findMinMax (0, 0, written.getNumSamples());
        char line[80];
        std::snprintf (line, sizeof (line), "written: peak %.2f dBFS, %ld samples clipped",
                       20.0 * std::log10 (std::max (-range.getStart(), range.getEnd())), beyond);
        EXPECT_NE (run.out.find (line), std::string::npos) << run.out;
        EXPECT_LT (range.getStart(), -0.9f);
    }
}

TEST (KestroRenderTool, RendersWhatATruncatedFlacOr64BitWavHolds)
{
    struct Case
    {
        const char* name;
        int format;
        size_t keptBytes; // of the file, cut as an interrupted copy is
    };
    // 16 is the bytes of one 64-bit stereo frame, so the WAV keeps 16799 whole frames and 7 bytes
    // of another.
    const Case cases[] = {
        { "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 60000 },
        { "cut.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 100 + 16 * 16799 + 7 },
    };

    const TemporaryDirectory files;
    const auto signal = TestSignal (2, 48000, 48000.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WriteWithSndfile (files[c.name], signal, 48000.0, c.format);
        auto bytes = Contents (files[c.name]);
        ASSERT_GT (bytes.getSize(), c.keptBytes);
        bytes.setSize (c.keptBytes);
        ASSERT_TRUE (files[c.name].replaceWithData (bytes.getData(), bytes.getSize()));
        // What libsndfile decodes from the cut file is the audio the tool's render must start
        // from.
        const auto present = ReadWithSndfile (files[c.name]).samples;
        ASSERT_GT (present.getNumSamples(), 1000);
        ASSERT_LT (present.getNumSamples(), 48000);

        const auto run = RunTool ({ files.Path (c.name), files.Path ("out.wav"), "--float" });
        EXPECT_EQ (run.status, 0);
        EXPECT_NE (run.err.find ("kestro-render: warning: " + files.Path (c.name) + ": the audio data end "),
                   std::string::npos)
            << run.err;
        EXPECT_NE (run.err.find ("before the 1.000 s its header declares"), std::string::npos) << run.err;
        EXPECT_TRUE (TestRender::BitIdentical (ReadAudio (files["out.wav"]).samples,
                                               RenderInProcess (present, 48000.0, {}, PrerollOf (run.out))));
    }
}

TEST (KestroRenderTool, JsonSummaryIsOneValidObjectPerFile)
{
    const TemporaryDirectory files;
    // Peak amplitude 10^(-23/20), about 0.0708.
    const float minus23Dbfs = (float) std::pow (10.0, -23.0 / 20.0);
    WriteAudio (files["sine.wav"], TestRender::Sine (2, 4 * 48000, 1000.0, 48000.0, minus23Dbfs), 48000.0, 32);
    juce::AudioBuffer<float> silence (1, 48000);
    silence.clear();
    WriteAudio (files["silent.wav"], silence, 48000.0, 16);
    files["junk.wav"].replaceWithText ("not audio");

    // One render: the object on standard output, alone, agreeing with the text summary.
    const auto text = RunTool ({ files.Path ("sine.wav"), files.Path ("text.flac") });
    ASSERT_EQ (text.status, 0) << text.err;
    EXPECT_NE (text.out.find ("  loudness: -23.0 LUFS -> "), std::string::npos) << text.out;
    const auto run = RunTool ({ files.Path ("sine.wav"), files.Path ("out.flac"), "--json", "--plot", files.Path ("p.png") });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.err, "");
    // A single render writes exactly one line of JSON, and with --plot nothing else goes to
    // standard output.
    ASSERT_EQ (std::count (run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    const auto objects = ParseJsonLines (run.out);
    ASSERT_EQ (objects.size(), 1u) << run.out;
    const auto& summary = objects[0];
    EXPECT_EQ (summary["input"].toString(), files["sine.wav"].getFullPathName());
    EXPECT_EQ (summary["output"].toString(), files["out.flac"].getFullPathName());
    EXPECT_EQ (summary["plot"].toString(), files["p.png"].getFullPathName());
    EXPECT_EQ (summary["output_format"].toString(), "24-bit FLAC");
    EXPECT_EQ ((int) summary["latency_samples"], 59);
    EXPECT_EQ ((int) summary["preroll_samples"], PrerollOf (text.out));
    EXPECT_EQ ((int) summary["output_samples"], 4 * 48000);
    EXPECT_EQ (summary["settings"]["threshold"].toString(), "0 dB");
    EXPECT_NEAR ((double) summary["input_levels"]["integrated_lufs"], -23.0, 0.1);
    EXPECT_NEAR ((double) summary["input_levels"]["true_peak_dbtp"], -23.0, 0.1);
    EXPECT_NEAR ((double) summary["input_levels"]["peak_dbfs"], -23.0, 0.01);
    // The loudness change must be exactly the output's integrated loudness minus the input's,
    // within 1e-9.
    EXPECT_NEAR ((double) summary["loudness_change_lu"],
                 (double) summary["output_levels"]["integrated_lufs"] - (double) summary["input_levels"]["integrated_lufs"],
                 1e-9);
    EXPECT_EQ ((int) summary["written"]["clipped_samples"], 0);
    EXPECT_TRUE (summary["warnings"].isArray());

    // With the audio on standard output the object goes to standard error.
    const auto piped = RunTool ({ files.Path ("sine.wav"), "-", "--json" });
    ASSERT_EQ (piped.status, 0) << piped.err;
    EXPECT_EQ (juce::String (static_cast<const char*> (piped.outBytes.getData()), 4), "RIFF");
    const auto pipedObjects = ParseJsonLines (piped.err);
    ASSERT_EQ (pipedObjects.size(), 1u) << piped.err;
    EXPECT_EQ (pipedObjects[0]["output"].toString(), "-");

    // A batch: one line per file, in order; silence has no loudness (null), a failure its error.
    const auto batch = RunTool ({ "--out-dir", files.Path ("batch"), "--format", "flac", "--json", files.Path ("silent.wav"),
                                  files.Path ("junk.wav"), files.Path ("sine.wav") });
    EXPECT_EQ (batch.status, 1);
    const auto lines = ParseJsonLines (batch.out);
    ASSERT_EQ (lines.size(), 3u) << batch.out;
    EXPECT_EQ (lines[0]["output"].toString(), files["batch"].getChildFile ("silent.flac").getFullPathName());
    // JSON null is read by JUCE as a void var.
    EXPECT_TRUE (lines[0]["input_levels"]["integrated_lufs"].isVoid());
    EXPECT_TRUE (lines[0]["input_levels"]["peak_dbfs"].isVoid());
    EXPECT_TRUE (lines[0]["loudness_change_lu"].isVoid());
    EXPECT_TRUE (lines[1]["error"].toString().contains ("not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file")) << batch.out;
    EXPECT_FALSE (files["batch"].getChildFile ("junk.flac").exists());
    EXPECT_NEAR ((double) lines[2]["input_levels"]["integrated_lufs"], -23.0, 0.1);
    EXPECT_TRUE (files["batch"].getChildFile ("sine.flac").existsAsFile());
}

// Files rendered side by side each keep their own reason for failing: the library that opens
// them reports it through one global, which another file's open resets.
TEST (KestroRenderTool, ABatchGivesEachBadInputItsOwnReasonWhileOthersOpenBesideIt)
{
    const TemporaryDirectory files;
    juce::AudioBuffer<float> blip (1, 64);
    blip.clear();
    blip.setSample (0, 0, 0.5f);
    // Each bad input comes before a good one, and four jobs run at once, so the bad files' opens
    // overlap with good ones.
    std::vector<std::string> arguments { "--out-dir", files.Path ("out"), "--jobs", "4", "--json", "--no-preroll" };
    constexpr int pairs = 32;
    for (int i = 0; i < pairs; ++i)
    {
        const auto junk = "junk" + std::to_string (i) + ".wav", good = "good" + std::to_string (i) + ".wav";
        files[junk.c_str()].replaceWithText ("not audio");
        WriteAudio (files[good.c_str()], blip, 48000.0, 16);
        arguments.push_back (files.Path (junk.c_str()));
        arguments.push_back (files.Path (good.c_str()));
    }
    const auto batch = RunTool (arguments);
    EXPECT_EQ (batch.status, 1) << batch.err;
    const auto lines = ParseJsonLines (batch.out);
    ASSERT_EQ (lines.size(), 2u * pairs) << batch.out;
    for (int i = 0; i < pairs; ++i)
    {
        const auto& junk = lines[2 * (size_t) i];
        EXPECT_EQ (junk["error"].toString(),
                   "cannot read " + junk["input"].toString() + ": not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file");
        // The good file in each pair must not inherit the error of the bad file opened beside it.
        EXPECT_FALSE (lines[2 * (size_t) i + 1].hasProperty ("error")) << lines[2 * (size_t) i + 1]["error"].toString();
    }
}

TEST (KestroRenderTool, RefusesFormatsRatesAndValuesItCannotUseWithOneLine)
{
    using Case = RefusalCase;
    const Case cases[] = {
        { "Opus at 44.1 kHz", { "@in44.wav", "@out.opus" }, 2, "out.opus: Opus holds audio at 8, 12, 16, 24 or 48 kHz only, and IN is at 44.1 kHz; the tool does not resample", "out.opus" },
        { "MP3 at 96 kHz", { "@in96.wav", "@out.mp3" }, 2, "MP3 holds audio at 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 or "
                                                           "48 kHz only, and IN is at 96 kHz",
          "out.mp3" },
        { "bits for a lossy format", { "@in44.wav", "@out.mp3", "--bits", "24" }, 2, "MP3 is a lossy coding without a bit depth: leave out --bits and --float", "out.mp3" },
        { "float FLAC", { "@in44.wav", "@out.flac", "--float" }, 2, "FLAC holds 16 or 24-bit integer samples here", "out.flac" },
        { "mu-law AIFF", { "@in44.wav", "@out.aiff", "--bits", "mulaw" }, 2, "AIFF holds 16 or 24-bit samples here", "out.aiff" },
        { "a plot that is not PNG", { "@in44.wav", "@out.wav", "--plot", "@plot.jpg" }, 2, "plot.jpg: the plot is a PNG picture; name a .png file", "plot.jpg" },
        { "unknown format", { "@in44.wav", "@out.wav", "--format", "wma" }, 2, "--format wma: expected wav, aiff, flac, ogg (Vorbis), opus or mp3", "out.wav" },
        { "attack below its range", { "@in44.wav", "@out.wav", "--attack", "0.5ms" }, 2, "--attack 0.5ms: outside the accepted range 1 ms to 500 ms", "out.wav" },
        { "output gain above its range", { "@in44.wav", "@out.wav", "--output", "+19dB" }, 2, "--output +19dB: outside the accepted range OFF, or up to +18.1 dB", "out.wav" },
        { "a coding the tool does not read", { "@adpcm.wav", "@out.wav" }, 1, "adpcm.wav: IMA ADPCM WAV is not supported", "out.wav" },
        { "not audio", { "@junk.flac", "@out.wav" }, 1, "junk.flac: not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file", "out.wav" },
    };

    const TemporaryDirectory files;
    WriteAudio (files["in44.wav"], TestSignal (2, 4000, 44100.0), 44100.0, 16);
    WriteAudio (files["in96.wav"], TestSignal (2, 4000, 96000.0), 96000.0, 24);
    // IMA ADPCM is a WAV coding that libsndfile writes and the tool refuses to read.
    WriteWithSndfile (files["adpcm.wav"], TestSignal (1, 4000, 44100.0), 44100.0, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM);
    files["junk.flac"].replaceWithText ("not audio at all");
    ExpectRefusals (files, cases);
}

//==============================================================================
namespace
{
// The names in the directory that start as the tool's temporary files do: ".NAME.kestro-".
int TemporaryFilesIn (const juce::File& directory)
{
    int count = 0;
    // The ".*" wildcard matches hidden names. Only those containing ".kestro-" are counted.
    for (const auto& file : directory.findChildFiles (juce::File::findFiles, false, ".*"))
        count += file.getFileName().contains (".kestro-") ? 1 : 0;
    return count;
}

bool WaitForTemporaryFiles (const juce::File& directory, int count)
{
    // Polls every 2 ms for up to 60 s, until at least count temporary files exist. That shows the
    // tool has started writing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (TemporaryFilesIn (directory) < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

// Writes the bytes into a descriptor from a thread, and closes it: the far end of a pipe or a FIFO.
class PipeWriter
{
public:
    // thread is declared after descriptor and bytes, so it starts only after both are set.
    PipeWriter (int target, juce::MemoryBlock bytesToSend)
        : descriptor (target), bytes (std::move (bytesToSend)), thread ([this] { Send(); })
    {
    }
    // Joining here means that every byte has gone, or the reader has left, and the descriptor is
    // closed before the writer is destroyed.
    ~PipeWriter() { thread.join(); }

private:
    void Send()
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        for (size_t sent = 0; sent < bytes.getSize();)
        {
            const auto written = write (descriptor, data + sent, bytes.getSize() - sent);
            if (written <= 0)
                break; // the reader left
            sent += (size_t) written;
        }
        // Closing the write end gives the tool end of file once it has read everything.
        close (descriptor);
    }

    int descriptor;
    juce::MemoryBlock bytes;
    std::thread thread;
};

// Opens a FIFO for writing once a reader has it open; -1 if none comes within the time.
int OpenFifoForWriting (const juce::File& fifo, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while nobody has it open for
        // reading, so the loop retries every 5 ms until the deadline. Any other error ends it at
        // once.
        const int descriptor = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (descriptor >= 0)
        {
            // Back to blocking writes, so PipeWriter's loop waits for the reader instead of
            // failing with EAGAIN.
            fcntl (descriptor, F_SETFL, fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
            return descriptor;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
} // namespace

// Every input of the hostile corpus (HostileInputs.cpp): its exit status, the first line on
// standard error, an existing OUT kept after a failure and replaced by a readable file after a
// success, and no temporary file left. The "hostile files" stage of scripts/test.sh runs this test
// with the tool under valgrind (KESTRO_RENDER_WRAPPER), which must find no error.
TEST (KestroRenderTool, HostileInputsAreRefusedWithOneLineOrRenderedAndNeverHarmOut)
{
    const TemporaryDirectory files;
    for (const auto& c : HostileInputs::MakeCorpus())
    {
        SCOPED_TRACE (c.label);
        const auto input = files[c.fileName.c_str()];
        // Written with std::ofstream, so a zero-byte input is created as an empty file.
        std::ofstream (input.getFullPathName().toStdString(), std::ios::binary)
            .write (static_cast<const char*> (c.bytes.getData()), (std::streamsize) c.bytes.getSize()); // 0 bytes too
        files["out.wav"].replaceWithText ("previous");

        const auto run = RunTool ({ files.Path (c.fileName.c_str()), files.Path ("out.wav"), "--no-preroll", "--quiet" });
        EXPECT_EQ (run.status, c.status) << run.err;
        const auto firstLine = run.err.substr (0, run.err.find ('\n'));
        // An empty expected first line is found in any text, so the empty-string case is then
        // required to leave standard error empty.
        EXPECT_NE (firstLine.find (c.firstLine), std::string::npos) << run.err;
        if (c.firstLine.empty())
        {
            EXPECT_EQ (run.err, "");
        }
        if (c.status == 0)
            EXPECT_GT (ReadAudio (files["out.wav"]).samples.getNumSamples(), 0);
        else
        {
            EXPECT_EQ (firstLine.rfind ("kestro-render: error: ", 0), 0u) << run.err;
            EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ (files["out.wav"].loadFileAsString(), "previous");
        }
        EXPECT_EQ (TemporaryFilesIn (files.directory), 0);
        // Removed so each case starts with only out.wav besides its own input.
        input.deleteFile();
    }

    // A directory whose name looks like audio must be refused as a directory.
    files["folder.wav"].createDirectory();
    files["out.wav"].replaceWithText ("previous");
    const auto run = RunTool ({ files.Path ("folder.wav"), files.Path ("out.wav") });
    EXPECT_EQ (run.status, 1);
    EXPECT_EQ (run.err, "kestro-render: error: cannot read " + files.Path ("folder.wav") + ": it is a directory\n");
    EXPECT_EQ (files["out.wav"].loadFileAsString(), "previous");

    // A damaged MP3: what its decoder has to say comes as the tool's warnings, never raw.
    WriteWithSndfile (files["song.mp3"], TestSignal (2, 48000, 48000.0), 48000.0, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    auto mp3 = Contents (files["song.mp3"]);
    // 400 bytes from a third of the way in are overwritten with a pattern, damaging frames in the
    // middle of the MP3.
    for (size_t i = mp3.getSize() / 3; i < mp3.getSize() / 3 + 400; ++i)
        mp3[i] = (char) (i * 37);
    files["song.mp3"].replaceWithData (mp3.getData(), mp3.getSize());
    const auto damaged = RunTool ({ files.Path ("song.mp3"), files.Path ("song.wav"), "--no-preroll" });
    EXPECT_NE (damaged.err.find ("kestro-render: warning: decoder: "), std::string::npos) << damaged.err;
    std::istringstream lines (damaged.err);
    // Every line on standard error, the decoder's own messages included, must carry the tool's
    // prefix.
    for (std::string line; std::getline (lines, line);)
        EXPECT_EQ (line.rfind ("kestro-render: ", 0), 0u) << line;
}

// An input without samples is refused before any OUT is touched, whatever OUT's format (a FLAC or
// an MP3 encoder given no samples writes no file at all), alone and in a batch.
TEST (KestroRenderTool, AnEmptyInputIsRefusedBeforeOutIsTouchedInEveryFormat)
{
    const TemporaryDirectory files;
    // A WAV with two channels and no samples.
    WriteAudio (files["empty.wav"], juce::AudioBuffer<float> (2, 0), 48000.0, 16);
    for (const auto* name : { "out.wav", "out.aiff", "out.flac", "out.ogg", "out.opus", "out.mp3" })
    {
        SCOPED_TRACE (name);
        files[name].replaceWithText ("previous");
        const auto run = RunTool ({ files.Path ("empty.wav"), files.Path (name) });
        EXPECT_EQ (run.status, 1);
        EXPECT_EQ (run.err, "kestro-render: error: " + files.Path ("empty.wav") + " holds no audio samples: there is nothing to render\n");
        EXPECT_EQ (files[name].loadFileAsString(), "previous");
    }

    files["batch"].createDirectory();
    files["batch"].getChildFile ("empty.flac").replaceWithText ("previous");
    // The batch must fail the same way and leave the existing output in --out-dir unchanged.
    const auto batch = RunTool ({ "--out-dir", files.Path ("batch"), "--format", "flac", files.Path ("empty.wav") });
    EXPECT_EQ (batch.status, 1);
    EXPECT_EQ (files["batch"].getChildFile ("empty.flac").loadFileAsString(), "previous");
}

// SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE in the middle of a render, or of a batch with
// several renders running: the temporary files go, every OUT stays as it was, and the tool ends
// by the signal (a shell shows 128 + its number).
TEST (KestroRenderTool, ASignalRemovesTheTemporaryFilesAndLeavesOutAsItWas)
{
    const rlimit noCore { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCore); // SIGQUIT's default action would write one

    const TemporaryDirectory files;
    constexpr double rate = 48000.0;
    WriteAudio (files["long.wav"], TestSignal (2, (int) rate * 60, rate), rate, 24);
    files["batch"].createDirectory();
    const char* batchNames[] = { "a.wav", "b.wav", "c.wav" };
    std::vector<std::string> batchArguments { "--out-dir", files.Path ("batch"), "--jobs", "3" };
    for (const auto* name : batchNames)
    {
        // Hard links give three inputs of the same 60 s file without copying it.
        ASSERT_EQ (link (files.Path ("long.wav").c_str(), files.Path (name).c_str()), 0);
        batchArguments.push_back (files.Path (name));
    }

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE })
    {
        for (const bool batch : { false, true })
        {
            SCOPED_TRACE (std::string (strsignal (signalNumber)) + (batch ? ", batch" : ", one render"));
            const auto directory = batch ? files["batch"] : files.directory;
            files["out.wav"].replaceWithText ("previous");
            for (const auto* name : batchNames)
                files["batch"].getChildFile (name).replaceWithText ("previous");

            // Started without waiting, so the test can signal it in the middle of its work.
            RunningTool tool (batch ? batchArguments : std::vector<std::string> { files.Path ("long.wav"), files.Path ("out.wav") });
            // The signal is sent only after the tool has created its temporary files, one per
            // render.
            const bool started = WaitForTemporaryFiles (directory, batch ? 3 : 1);
            kill (tool.Pid(), signalNumber);
            const auto run = tool.Finish (std::chrono::seconds (60));
            // Asserted only after Finish, so the child is killed and reaped even when the wait for
            // its files ran out.
            ASSERT_TRUE (started);
            // The tool must end by the same signal, not exit with a status of its own.
            EXPECT_EQ (run.signal, signalNumber) << run.err;
            EXPECT_EQ (TemporaryFilesIn (files.directory), 0);
            EXPECT_EQ (TemporaryFilesIn (files["batch"]), 0);
            EXPECT_EQ (files["out.wav"].loadFileAsString(), "previous");
            for (const auto* name : batchNames)
                EXPECT_EQ (files["batch"].getChildFile (name).loadFileAsString(), "previous");
        }
    }
}

// A pipe or a FIFO as IN is read once, in one pass, and gives the file the same input gives;
// the tool never waits for bytes that are not coming.
TEST (KestroRenderTool, ReadsPipesAndFifosOnceAndNeverHangs)
{
    const TemporaryDirectory files;
    constexpr double rate = 48000.0;
    const auto signal = TestSignal (2, 24000, rate);
    WriteAudio (files["in.wav"], signal, rate, 24);
    WriteWithSndfile (files["in.flac"], signal, rate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);

    for (const auto* name : { "in.wav", "in.flac" })
    {
        SCOPED_TRACE (name);
        // A render from the regular file gives the bytes that every piped read must reproduce.
        ASSERT_EQ (RunTool ({ files.Path (name), files.Path ("reference.wav"), "--quiet" }).status, 0);
        const auto reference = Contents (files["reference.wav"]);

        for (const auto* input : { "/dev/stdin", "-" })
        {
            SCOPED_TRACE (input);
            int ends[2];
            ASSERT_EQ (pipe2 (ends, O_CLOEXEC), 0); // only the tool's standard input holds the pipe
            // The read end becomes the tool's standard input. Both "/dev/stdin" and "-" are given
            // as IN.
            RunningTool tool ({ input, files.Path ("piped.wav"), "--quiet" }, {}, ends[0]);
            // The test closes its own copy of the read end, so only the tool holds it.
            close (ends[0]);
            // The writer is destroyed, and joined, only after Finish returns, so the tool reads
            // while the writer sends.
            const auto run = [&] {
                const PipeWriter writer (ends[1], Contents (files[name]));
                return tool.Finish (std::chrono::seconds (60));
            }();
            EXPECT_FALSE (run.timedOut);
            EXPECT_EQ (run.status, 0) << run.err;
            EXPECT_TRUE (Contents (files["piped.wav"]) == reference);
        }

        ASSERT_EQ (mkfifo (files.Path ("fifo").c_str(), 0600), 0);
        // The tool opens the FIFO for reading, and OpenFifoForWriting waits for that open before
        // writing.
        RunningTool tool ({ files.Path ("fifo"), files.Path ("fifo.wav"), "--quiet" });
        const int writing = OpenFifoForWriting (files["fifo"], std::chrono::seconds (60));
        ASSERT_GE (writing, 0);
        const auto run = [&] {
            const PipeWriter writer (writing, Contents (files[name]));
            return tool.Finish (std::chrono::seconds (60));
        }();
        EXPECT_FALSE (run.timedOut);
        EXPECT_EQ (run.status, 0) << run.err;
        EXPECT_TRUE (Contents (files["fifo.wav"]) == reference);
        // Removed so the next input's mkfifo can create it again.
        files["fifo"].deleteFile();
    }

    // A pipe that holds no audio is refused at once.
    int ends[2];
    ASSERT_EQ (pipe2 (ends, O_CLOEXEC), 0);
    // Both ends are closed at once, so the tool's standard input gives end of file before any
    // byte.
    RunningTool tool ({ "-", files.Path ("out.wav") }, {}, ends[0]);
    close (ends[0]);
    close (ends[1]);
    const auto run = tool.Finish (std::chrono::seconds (60));
    EXPECT_FALSE (run.timedOut);
    EXPECT_EQ (run.status, 1);
    EXPECT_FALSE (files["out.wav"].exists());
}

// An input that is cut short while the tool reads it is an error, not silence, and OUT stays.
TEST (KestroRenderTool, AnInputThatChangesWhileItIsReadIsAnError)
{
    const TemporaryDirectory files;
    constexpr double rate = 48000.0;
    WriteAudio (files["long.wav"], TestSignal (2, (int) rate * 60, rate), rate, 24);
    files["out.wav"].replaceWithText ("previous");

    RunningTool tool ({ files.Path ("long.wav"), files.Path ("out.wav"), "--no-preroll" });
    ASSERT_TRUE (WaitForTemporaryFiles (files.directory, 1));
    // The input is cut to 1000000 bytes while the tool is writing its temporary file. The tool
    // must then fail, not render the missing part as silence.
    ASSERT_EQ (truncate (files.Path ("long.wav").c_str(), 1000000), 0);
    const auto run = tool.Finish (std::chrono::seconds (120));
    EXPECT_EQ (run.status, 1);
    EXPECT_EQ (run.err, "kestro-render: error: cannot read " + files.Path ("long.wav")
                            + ": it changed while it was read; OUT is left as it was\n");
    EXPECT_EQ (files["out.wav"].loadFileAsString(), "previous");
    EXPECT_EQ (TemporaryFilesIn (files.directory), 0);
}

// --no-clobber (-n) never replaces an existing OUT, alone or in a batch, and writes the others.
TEST (KestroRenderTool, NoClobberKeepsEveryExistingOut)
{
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (2, 4800, 48000.0), 48000.0, 16);
    files["out.wav"].replaceWithText ("previous");
    for (const auto* option : { "--no-clobber", "-n" })
    {
        const auto run = RunTool ({ files.Path ("in.wav"), files.Path ("out.wav"), option });
        EXPECT_EQ (run.status, 1);
        EXPECT_EQ (run.err, "kestro-render: error: cannot write " + files.Path ("out.wav") + ": it exists, and --no-clobber keeps it\n");
        EXPECT_EQ (files["out.wav"].loadFileAsString(), "previous");
    }
    // -n with an OUT that does not exist yet still renders.
    EXPECT_EQ (RunTool ({ files.Path ("in.wav"), files.Path ("new.wav"), "-n" }).status, 0);
    EXPECT_EQ (ReadAudio (files["new.wav"]).samples.getNumSamples(), 4800);

    files["batch"].createDirectory();
    WriteAudio (files["other.wav"], TestSignal (2, 4800, 48000.0), 48000.0, 16);
    files["batch"].getChildFile ("in.wav").replaceWithText ("previous");
    // In a batch, the existing output is kept and reported as a failure with status 1, while the
    // other file is still written.
    const auto batch = RunTool ({ "-n", "--out-dir", files.Path ("batch"), files.Path ("in.wav"), files.Path ("other.wav") });
    EXPECT_EQ (batch.status, 1);
    EXPECT_EQ (files["batch"].getChildFile ("in.wav").loadFileAsString(), "previous");
    EXPECT_EQ (ReadAudio (files["batch"].getChildFile ("other.wav")).samples.getNumSamples(), 4800);
}

// With --extreme on, the summary and the JSON give the settings in the extreme ranges the
// processor sets up, as typed, not as the normal ranges would show the same positions.
TEST (KestroRenderTool, TheSummaryShowsTheExtremeRangesInForce)
{
    const TemporaryDirectory files;
    WriteAudio (files["in.wav"], TestSignal (2, 4800, 48000.0), 48000.0, 16);
    // With --extreme on, the attack, release and mids values are accepted and shown in the extreme
    // ranges.
    const std::vector<std::string> settings { "--extreme", "on", "--attack", "10ms", "--release", "63.262955ms", "--mids", "+15dB" };
    const auto json = RunTool (Concat ({ files.Path ("in.wav"), files.Path ("out.wav"), "--json", "--no-preroll" }, settings));
    ASSERT_EQ (json.status, 0) << json.err;
    const auto objects = ParseJsonLines (json.out);
    ASSERT_EQ (objects.size(), 1u);
    const auto& shown = objects[0]["settings"];
    EXPECT_EQ (shown["attack"].toString(), "10 ms");
    // Only the leading digits are checked, since the number of decimals shown for the release is
    // not fixed here.
    EXPECT_TRUE (shown["release"].toString().startsWith ("63.")) << shown["release"].toString();
    EXPECT_EQ (shown["mids"].toString(), "+15 dB");

    const auto text = RunTool (Concat ({ files.Path ("in.wav"), files.Path ("out2.wav"), "--no-preroll" }, settings));
    ASSERT_EQ (text.status, 0) << text.err;
    EXPECT_NE (text.out.find ("attack 10 ms, release 63."), std::string::npos) << text.out;
    EXPECT_NE (text.out.find ("mids +15 dB"), std::string::npos) << text.out;
}
