// kestro-render's pieces in process: knob options to normalised values and back, settings files,
// the render job and its summary figures.
#include <gtest/gtest.h>

#include "Application.h"
#include "ArgumentParser.h"
#include "AudioFiles.h"
#include "DemoSignal.h"
#include "Loudness.h"
#include "PlotWriter.h"
#include "ProcessorSettings.h"
#include "RenderErrors.h"
#include "RenderJob.h"
#include "SndfileCodecs.h"
#include "UnitConversion.h"

#include "Render.h"

#include <sndfile.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace KestroRender;

namespace
{

// An unknown option throws with its name, so a mistyped option in a test table fails clearly
// instead of dereferencing null.
const KnobOption& Knob (const char* option)
{
    const auto* knob = FindKnobOption (option);
    if (knob == nullptr)
        throw std::runtime_error (std::string ("no knob option ") + option);
    return *knob;
}

// The range comes from ReadDisplayRanges with an empty first argument and the given extreme flag,
// and is picked by the knob's parameter id. The same range source feeds the option parser.
float Convert (const char* option, const juce::String& text, bool extreme = false)
{
    const auto& knob = Knob (option);
    return KnobTextToNormalised (knob, text, ReadDisplayRanges ({}, extreme)[knob.parameterId]);
}

// The message of the exception the call throws, or a note that it threw none.
template <typename Exception, typename Call>
std::string MessageOf (Call&& call)
{
    try
    {
        call();
    }
    catch (const Exception& failure)
    {
        return failure.what();
    }
    return "(no error)";
}

std::vector<juce::String> Args (std::initializer_list<const char*> texts)
{
    return { texts.begin(), texts.end() };
}

// The extreme parameter is set before PreCalculate runs; the tests read value texts only from the
// returned processor.
std::unique_ptr<KestroCompressorAudioProcessor> ProcessorWithExtreme (bool extreme)
{
    auto processor = CreateProcessor();
    FindParameter (*processor, "extreme")->setValue (extreme ? 1.0f : 0.0f);
    processor->PreCalculate();
    return processor;
}

// createTempFile only picks an unused name, and createDirectory makes a directory at that path.
// Callers remove it with deleteRecursively.
juce::File TemporaryDirectory()
{
    auto directory = juce::File::createTempFile ("kestro-render-test");
    directory.createDirectory();
    return directory;
}

} // namespace

//==============================================================================
TEST (RenderKnobConversion, KnobTextExamplesHitTheirNormalisedValuesExactly)
{
    // Each example is linear within its range. The threshold runs from -40 to +10 dB, so 0 dB
    // gives (0 + 40) / 50 = 0.8 and -15 dB gives 0.5. The extreme lows run from +20 dB at 0 to -20
    // dB at 1, so +10 dB gives 0.25. Mode positions 0 to 9 step by 1/9.
    EXPECT_EQ (Convert ("--threshold", "0dB"), 0.8f);
    EXPECT_EQ (Convert ("--ratio", "40"), 1.0f);
    EXPECT_EQ (Convert ("--output", "0dB"), 0.5f);
    EXPECT_EQ (Convert ("--threshold", "-15dB"), 0.5f);
    EXPECT_EQ (Convert ("--ratio", "1"), 0.0f);
    EXPECT_EQ (Convert ("--bass", "16Hz"), 0.0f);
    EXPECT_EQ (Convert ("--lows", "+10dB", true), 0.25f);
    EXPECT_EQ (Convert ("--mode", "hard"), 1.0f / 9.0f);
    EXPECT_EQ (Convert ("--mode", "9"), 1.0f);
    EXPECT_EQ (Convert ("--link", "off"), 0.0f);
}

TEST (RenderKnobConversion, ConvertedValuesReadBackAsTheKnobShowsThem)
{
    struct Case
    {
        bool extreme;
        const char* option;
        const char* text;
        const char* shown; // the parameter's own value text at the converted value
    };
    const Case cases[] = {
        { false, "--threshold", "-12dB", "-12 dB" },
        { false, "--threshold", "+10 dB", "+10 dB" },
        { false, "--threshold", "-40dB", "-40 dB" },
        { false, "--ratio", "4", "4.0:1" },
        { false, "--ratio", "4:1", "4.0:1" },
        { false, "--ratio", "13", "13:1" },
        { false, "--ratio", "1.5", "1.5:1" },
        { false, "--attack", "22.4ms", "22 ms" },
        { false, "--attack", "0.1505s", "150 ms" },
        { false, "--release", "1.5s", "1 sec" },
        { false, "--release", "63.5ms", "63 ms" },
        { false, "--bass", "100Hz", "100 Hz" },
        { false, "--bass", "0.4kHz", "400 Hz" },
        { false, "--bass", "630Hz", "630 Hz" },
        { false, "--lows", "+3dB", "+3.0 dB" },
        { false, "--mids", "0dB", "  0.0 dB" },
        { false, "--highs", "-6dB", "-6.0 dB" },
        { false, "--output", "+2dB", "+2.0 dB" },
        { false, "--output", "-18.1dB", "-18.1 dB" },
        { false, "--output", "OFF", "OFF" },
        { false, "--mode", "soft", "Soft" },
        { false, "--mode", "Hard", "Hard" },
        { false, "--mode", "1", "Hard" },
        { true, "--lows", "+15dB", "+15.0 dB" },
        { true, "--highs", "-20dB", "-20.0 dB" },
        { true, "--attack", "0.1005ms", "100 micros" },
        { true, "--release", "0.5ms", "500 micros" },
    };

    // There is one processor for each extreme state, so each value text is read with the ranges
    // its case was converted with.
    const auto normal = ProcessorWithExtreme (false);
    const auto extreme = ProcessorWithExtreme (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.option) + " " + c.text + (c.extreme ? " (extreme)" : ""));
        const auto& knob = Knob (c.option);
        // The cast reaches GetValueAsText on the plugin's own parameter type. If the cast fails,
        // the ASSERT ends the test.
        auto* parameter = dynamic_cast<juce::AudioParameterFloatQuorvel*> (
            FindParameter (c.extreme ? *extreme : *normal, knob.parameterId));
        ASSERT_NE (parameter, nullptr);
        const float value = Convert (c.option, c.text, c.extreme);
        // The expected text is the knob's rounded display, not the typed value, so 22.4 ms must
        // read "22 ms" and 1.5 s must read "1 sec".
        EXPECT_EQ (parameter->GetValueAsText (value), c.shown);
    }
}

TEST (RenderKnobConversion, ModePositionsSelectThatMode)
{
    const auto processor = ProcessorWithExtreme (false);
    // Position n converts to n/9, and GetModeIndex must map it back to n for every n from 0 to 9.
    for (int index = 0; index <= 9; ++index)
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (processor->modeParam->GetModeIndex (Convert ("--mode", std::to_string (index).c_str())), index);
    }
}

TEST (RenderKnobConversion, RejectsValuesOutsideTheRangeOrInTheWrongUnit)
{
    struct Case
    {
        bool extreme;
        const char* option;
        const char* text;
        const char* message;
    };
    // Messages are matched as substrings, so some entries check only the range part and others
    // also check the option and value prefix.
    const Case cases[] = {
        { false, "--threshold", "+11dB", "--threshold +11dB: outside the accepted range -40 dB to +10 dB" },
        { false, "--threshold", "-40.6dB", "outside the accepted range -40 dB to +10 dB" },
        { false, "--threshold", "-12ms", "--threshold -12ms: expected a level in dB" },
        { false, "--threshold", "inf dB", "expected a level in dB" },
        { false, "--ratio", "0.5", "--ratio 0.5: outside the accepted range 1.0:1 to 40:1" },
        { false, "--ratio", "41", "outside the accepted range 1.0:1 to 40:1" },
        { false, "--ratio", "-4", "outside the accepted range 1.0:1 to 40:1" },
        { false, "--ratio", "four", "--ratio four: expected a ratio" },
        { false, "--attack", "10Hz", "--attack 10Hz: expected a time in ms or s" },
        { false, "--attack", "0.5ms", "--attack 0.5ms: outside the accepted range 1 ms to 500 ms" },
        { false, "--attack", "501ms", "outside the accepted range 1 ms to 500 ms" },
        { true, "--attack", "0.04ms", "outside the accepted range 50 micros to 500 ms" },
        { true, "--attack", "49.9us", "outside the accepted range 50 micros to 500 ms" },
        { false, "--release", "3s", "--release 3s: outside the accepted range 2 ms to 2 sec" },
        { false, "--bass", "10Hz", "--bass 10Hz: outside the accepted range 16.0 Hz to 630 Hz" },
        { false, "--bass", "1kHz", "outside the accepted range 16.0 Hz to 630 Hz" },
        { false, "--bass", "100ms", "--bass 100ms: expected a frequency in Hz or kHz" },
        { false, "--lows", "+15dB", "--lows +15dB: outside the accepted range -10.0 dB to +10.0 dB" },
        { true, "--mids", "+25dB", "--mids +25dB: outside the accepted range -20.0 dB to +20.0 dB" },
        { false, "--output", "+19dB", "--output +19dB: outside the accepted range OFF, or up to +18.1 dB" },
        { false, "--output", "+18.2dB", "outside the accepted range OFF, or up to +18.1 dB" },
        { false, "--output", "2ms", "expected a gain in dB" },
        { false, "--mode", "10", "--mode 10: expected soft, hard or a position from 0 to 9" },
        { false, "--mode", "medium", "expected soft, hard or a position from 0 to 9" },
        { false, "--link", "maybe", "--link maybe: expected on or off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.option) + " " + c.text);
        // The second MessageOf call only prints the actual message when the expectation fails.
        EXPECT_NE (MessageOf<UsageError> ([&] { Convert (c.option, c.text, c.extreme); }).find (c.message),
                   std::string::npos)
            << MessageOf<UsageError> ([&] { Convert (c.option, c.text, c.extreme); });
    }
}

TEST (RenderKnobConversion, EveryRangeEndTypedAsTheKnobShowsItIsThatEnd)
{
    // Both extreme states are checked, because attack, release and the three bands change their
    // ranges with it.
    for (const bool extreme : { false, true })
    {
        const auto ranges = ReadDisplayRanges ({}, extreme);
        for (const auto& knob : GetKnobOptions())
        {
            // Mode and switch knobs have named positions instead of numeric range ends.
            if (knob.kind == KnobKind::Mode || knob.kind == KnobKind::Switch)
                continue;
            const auto& range = ranges.at (knob.parameterId);
            // The text shown at each end must convert back to exactly 0 or 1, not to a nearby
            // float.
            for (const auto& [shown, end] : { std::pair { range.shownAtZero, 0.0f }, std::pair { range.shownAtOne, 1.0f } })
            {
                SCOPED_TRACE (juce::String (knob.option) + " " + shown + (extreme ? " (extreme)" : ""));
                ASSERT_TRUE (shown.isNotEmpty());
                EXPECT_EQ (KnobTextToNormalised (knob, shown, range), end);
            }
        }
    }
}

TEST (RenderKnobConversion, ReadsTheUsualSpellingsAndTakesValuesShownAsARangeEndAsThatEnd)
{
    struct Case
    {
        bool extreme;
        const char* option;
        const char* text;
        const char* sameAs; // a spelling of the same value
    };
    // Each alternative spelling must give exactly the same float as its plain form.
    const Case spellings[] = {
        { false, "--threshold", "-12", "-12dB" },
        { false, "--threshold", "-12dBFS", "-12dB" },
        { false, "--threshold", "-12 dbfs", "-12dB" },
        { false, "--output", "2", "+2dB" },
        { false, "--output", "+2 dBFS", "+2dB" },
        { false, "--attack", "10", "10ms" },
        { false, "--attack", "0.01s", "10ms" },
        { false, "--attack", "10000us", "10ms" },
        { false, "--release", "1.5 sec", "1.5s" },
        { false, "--release", "150 msec", "150ms" }, // as a host's text box reads it too
        { true, "--attack", "80 micros", "0.08ms" },
        { true, "--attack", "80\xc2\xb5s", "80us" },
        { true, "--attack", "80\xce\xbcs", "80us" },
        { false, "--bass", "100", "100Hz" },
        { false, "--bass", "0.1kHz", "100Hz" },
        { false, "--ratio", "4:1", "4" },
    };
    for (const auto& c : spellings)
    {
        SCOPED_TRACE (std::string (c.option) + " " + c.text);
        // The texts are read as UTF-8, so the byte escapes in the microsecond spellings form one
        // character each, not separate bytes.
        EXPECT_EQ (Convert (c.option, juce::CharPointer_UTF8 (c.text), c.extreme), Convert (c.option, c.sameAs, c.extreme));
    }

    struct End
    {
        bool extreme;
        const char* option;
        const char* text; // beyond the range, but shown as the end's text
        float normalised;
    };
    // A value just past an end that the knob still shows as that end is taken as the end. For
    // example, -40.4 dB gives 0.0 while -40.6 dB is refused. The normal lows and the extreme highs
    // put their positive end at 0, so +10.04 dB gives 0.0 and -20.04 dB gives 1.0.
    const End ends[] = {
        { false, "--attack", "1ms", 0.0f },
        { false, "--attack", "500ms", 1.0f },
        { false, "--attack", "500.9ms", 1.0f },
        { false, "--release", "2ms", 0.0f },
        { false, "--release", "2s", 1.0f },
        { true, "--attack", "50us", 0.0f },
        { true, "--release", "200us", 0.0f },
        { false, "--output", "+18.1dB", 1.0f },
        { false, "--output", "18.08", 1.0f },
        { false, "--threshold", "-40.4dB", 0.0f },
        { false, "--threshold", "+10.4dB", 1.0f },
        { false, "--ratio", "0.96", 0.0f },
        { false, "--ratio", "40.4:1", 1.0f },
        { false, "--bass", "15.96Hz", 0.0f },
        { false, "--lows", "+10.04dB", 0.0f },
        { true, "--highs", "-20.04dB", 1.0f },
    };
    for (const auto& c : ends)
    {
        SCOPED_TRACE (std::string (c.option) + " " + c.text + (c.extreme ? " (extreme)" : ""));
        EXPECT_EQ (Convert (c.option, c.text, c.extreme), c.normalised);
    }

    // Inside the range a value stays as typed, though the knob shows 1.5 ms as "1 ms".
    EXPECT_GT (Convert ("--attack", "1.5ms"), Convert ("--attack", "1.4ms"));
    // 1.4 ms is above the 1 ms end, so it is not pulled to 0 even though the knob shows it as "1
    // ms".
    EXPECT_GT (Convert ("--attack", "1.4ms"), 0.0f);
}

//==============================================================================
TEST (RenderArgumentParser, ReadsOptionsAndFilesInAnyOrder)
{
    // Options and files are mixed here, including the --plot=value form and --set ID=value, to
    // check that their positions do not matter.
    const auto options = ParseArguments (Args ({ "--block", "64", "in.wav", "--threshold", "-12dB", "out.wav",
                                                 "--keep-latency", "--float", "-q", "--plot=p.png", "--set",
                                                 "ratio=0.25", "--settings", "a.bin", "--save-settings", "b.bin",
                                                 "--jobs", "3", "-n" }));
    EXPECT_EQ (options.task, RenderOptions::Task::RenderOne);
    EXPECT_TRUE (options.noClobber);
    EXPECT_EQ (options.inputs, std::vector<juce::String> { "in.wav" });
    EXPECT_EQ (options.output, "out.wav");
    EXPECT_EQ (options.blockSize, 64);
    EXPECT_EQ (options.jobs, 3);
    EXPECT_TRUE (options.keepLatency);
    EXPECT_TRUE (options.floatOutput);
    EXPECT_TRUE (options.quiet);
    EXPECT_EQ (options.plotFile, "p.png");
    EXPECT_EQ (options.settingsFile, "a.bin");
    EXPECT_EQ (options.saveSettingsFile, "b.bin");
    // Named knob options and --set both become assignments in command-line order; --threshold
    // carries parameter id "thresh".
    ASSERT_EQ (options.assignments.size(), 2u);
    EXPECT_EQ (options.assignments[0].option, "--threshold");
    EXPECT_EQ (options.assignments[0].parameterId, "thresh");
    EXPECT_EQ (options.assignments[0].text, "-12dB");
    EXPECT_EQ (options.assignments[1].option, "--set");
    EXPECT_EQ (options.assignments[1].parameterId, "ratio");
    EXPECT_EQ (options.assignments[1].text, "0.25");
}

TEST (RenderArgumentParser, ChoosesTheTask)
{
    using Task = RenderOptions::Task;
    struct Case
    {
        std::vector<juce::String> arguments;
        Task task;
    };
    // The cases show the precedence. --help or -h wins even over an unknown option, and --version
    // wins over --help. "--" ends the options, so "-a.wav" is a file; a lone "-" is a file too.
    const Case cases[] = {
        { Args ({ "a.wav", "b.wav" }), Task::RenderOne },
        { Args ({ "--out-dir", "d", "a.wav", "b.wav", "c.aiff" }), Task::RenderMany },
        { Args ({ "--demo", "demo" }), Task::Demo },
        { Args ({ "--demo", "demo", "--ratio", "2" }), Task::Demo },
        { Args ({ "--save-settings", "s.bin", "--ratio", "4" }), Task::SettingsOnly },
        { Args ({ "--help" }), Task::Help },
        { Args ({ "a.wav", "--bogus", "-h" }), Task::Help },
        { Args ({ "--version" }), Task::Version },
        { Args ({ "a.wav", "--version", "--help" }), Task::Version },
        { Args ({ "--", "-a.wav", "b.wav" }), Task::RenderOne },
        { Args ({ "-", "b.wav" }), Task::RenderOne }, // standard input
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::StringArray (c.arguments.data(), (int) c.arguments.size()).joinIntoString (" "));
        EXPECT_EQ (ParseArguments (c.arguments).task, c.task);
    }
    // With --out-dir, every file is an input; there is no OUT.
    EXPECT_EQ (ParseArguments (Args ({ "--out-dir", "d", "a.wav", "b.wav" })).inputs.size(), 2u);
}

TEST (RenderArgumentParser, RejectsUnusableCommandLines)
{
    struct Case
    {
        std::vector<juce::String> arguments;
        const char* message;
    };
    // An empty argument list, one file or three files are each refused before any option is
    // checked.
    const Case cases[] = {
        { {}, "missing IN and OUT" },
        { Args ({ "in.wav" }), "missing OUT after in.wav" },
        { Args ({ "a", "b", "c" }), "too many files" },
        { Args ({ "--bogus", "a", "b" }), "unknown option --bogus" },
        { Args ({ "a", "b", "-x" }), "unknown option -x" },
        { Args ({ "a", "b", "--block", "0" }), "--block 0: expected a whole number from 1 to 65536" },
        { Args ({ "a", "b", "--block", "65537" }), "--block 65537" },
        { Args ({ "a", "b", "--block", "12x" }), "--block 12x" },
        { Args ({ "a", "b", "--threshold" }), "--threshold needs a value" },
        { Args ({ "a", "b", "--float=yes" }), "--float takes no value" },
        { Args ({ "--set", "thresh", "a", "b" }), "--set thresh: expected ID=value" },
        { Args ({ "--out-dir", "d" }), "--out-dir DIR needs at least one input file" },
        { Args ({ "--out-dir", "d", "a", "--plot", "p.png" }), "--plot draws a single render" },
        { Args ({ "--demo", "d", "a.wav" }), "--demo DIR writes its own" },
        { Args ({ "--out-dir", "d", "a.wav", "-" }), "IN \"-\" (standard input) has no name for --out-dir" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_NE (MessageOf<UsageError> ([&] { ParseArguments (c.arguments); }).find (c.message), std::string::npos)
            << MessageOf<UsageError> ([&] { ParseArguments (c.arguments); });
    }
}

TEST (RenderArgumentParser, ReadsTheOutputOptions)
{
    // "-" as OUT and the upper-case "FLAC" and ".PNG" must still be accepted.
    const auto options = ParseArguments (Args ({ "in.wav", "-", "--format", "FLAC", "--bits", "24", "--json", "--plot",
                                                 "p.PNG" }));
    ASSERT_TRUE (options.outputFormat.has_value());
    EXPECT_EQ (*options.outputFormat, FileFormat::Flac);
    ASSERT_TRUE (options.outputCoding.has_value());
    EXPECT_EQ (Describe (*options.outputCoding), "24-bit WAV"); // the coding; the format field is unused
    EXPECT_TRUE (options.json);
    EXPECT_EQ (options.plotFile, "p.PNG");

    struct Case
    {
        const char* bits;
        const char* described;
    };
    // Coding names are read without regard to case ("64F", "A-law"). The mu-law coding has three
    // spellings, including one with a UTF-8 micro sign.
    const Case codings[] = { { "32", "32-bit WAV" }, { "32f", "32-bit float WAV" }, { "64F", "64-bit float WAV" }, { "mulaw", "mu-law WAV" }, { "u-law", "mu-law WAV" }, { "\xc2\xb5-law", "mu-law WAV" }, { "alaw", "A-law WAV" }, { "A-law", "A-law WAV" } };
    for (const auto& c : codings)
    {
        SCOPED_TRACE (c.bits);
        const auto parsed = ParseArguments ({ "a", "b", "--bits", juce::CharPointer_UTF8 (c.bits) });
        ASSERT_TRUE (parsed.outputCoding.has_value());
        EXPECT_EQ (Describe (*parsed.outputCoding), c.described);
    }
    // These include the aliases aif and vorbis and an upper-case MP3.
    for (const auto* name : { "wav", "aif", "aiff", "flac", "ogg", "vorbis", "opus", "MP3" })
        EXPECT_TRUE (ParseArguments ({ "a", "b", "--format", name }).outputFormat.has_value()) << name;
    // --float is accepted with --bits 32f because both ask for 32-bit float; with --bits 16 the
    // same pair is refused.
    EXPECT_TRUE (ParseArguments (Args ({ "a", "b", "--float", "--bits", "32f" })).floatOutput);
}

TEST (RenderArgumentParser, RefusesOutputOptionsItCannotUse)
{
    struct Case
    {
        std::vector<juce::String> arguments;
        const char* message;
    };
    const Case cases[] = {
        { Args ({ "a", "b", "--plot", "p.jpg" }), "--plot p.jpg: the plot is a PNG picture; name a .png file" },
        { Args ({ "a", "b", "--plot", "png" }), "name a .png file" },
        { Args ({ "a", "b", "--format", "wma" }), "--format wma: expected wav, aiff, flac, ogg (Vorbis), opus or mp3" },
        { Args ({ "a", "b", "--bits", "20" }), "--bits 20: expected 16, 24 or 32 (integer), 32f or 64f (float), mulaw or alaw" },
        { Args ({ "a", "b", "--float", "--bits", "16" }), "--float asks for 32-bit float samples and --bits for others" },
        { Args ({ "a", "b", "--json=yes" }), "--json takes no value" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        EXPECT_NE (MessageOf<UsageError> ([&] { ParseArguments (c.arguments); }).find (c.message), std::string::npos)
            << MessageOf<UsageError> ([&] { ParseArguments (c.arguments); });
    }
}

TEST (RenderArgumentParser, VersionNamesTheVersionFileAndTheLibrariesInUse)
{
    std::ostringstream out, err;
    // Version text goes to the output stream only, so the error stream must stay empty.
    EXPECT_EQ (RunCommandLine (Args ({ "--version" }), out, err, false), ExitSuccess);
    EXPECT_EQ (err.str(), "");

    // The expected version is read from a VERSION file beside the parent of the test data
    // directory, so the output must follow that file.
    const auto versionFile = juce::File (KESTRO_TEST_DATA_DIR).getParentDirectory().getSiblingFile ("VERSION");
    const auto version = versionFile.loadFileAsString().trim();
    ASSERT_TRUE (version.isNotEmpty()) << versionFile.getFullPathName();

    const auto lines = juce::StringArray::fromLines (out.str());
    ASSERT_GE (lines.size(), 4) << out.str();
    EXPECT_EQ (lines[0], "kestro-render " + version + " (Quorvel Kestro Compressor)");
    // After the name line, the next three lines each start with a library prefix, followed by text
    // that matches *.*.*.
    const char* libraries[] = { "libsndfile-", "libebur128 ", "JUCE v" };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (libraries[i]);
        EXPECT_TRUE (lines[i + 1].startsWith (libraries[i])) << lines[i + 1];
        EXPECT_TRUE (lines[i + 1].fromFirstOccurrenceOf (libraries[i], false, false).matchesWildcard ("*.*.*", false)) << lines[i + 1];
    }
}

TEST (RenderArgumentParser, UsageTextShowsEachKnobsRangeAsTheKnobShowsIt)
{
    const auto usage = GetUsageText().toStdString();
    const auto ranges = ReadDisplayRanges ({}, false);
    for (const auto& knob : GetKnobOptions())
    {
        if (knob.kind == KnobKind::Mode || knob.kind == KnobKind::Switch)
            continue;
        SCOPED_TRACE (knob.option);
        // "1e9" lies outside every numeric knob's range, so every message contains "accepted range
        // ". The offset 15 is that phrase's length, and what follows it must also appear in the
        // usage text.
        const auto message = MessageOf<UsageError> ([&] { KnobTextToNormalised (knob, "1e9", ranges.at (knob.parameterId)); });
        const auto range = message.substr (message.find ("accepted range ") + 15);
        EXPECT_NE (usage.find (range), std::string::npos) << range;
    }
}

//==============================================================================
TEST (RenderSettings, KnobValuesUseTheFinalExtremeRangesWhateverTheOrder)
{
    // +15 dB is outside the normal lows range of -10 to +10 dB, so it can only convert if the
    // final extreme state is applied, whether --extreme comes before or after it.
    const std::vector<SettingAssignment> before { { "--lows", "senslow", "+15dB" }, { "--extreme", "extreme", "on" } };
    const std::vector<SettingAssignment> after { { "--extreme", "extreme", "on" }, { "--lows", "senslow", "+15dB" } };
    const std::vector<SettingAssignment> raw { { "--set", "extreme", "0.7" }, { "--attack", "attack", "0.1ms" } };

    for (const auto* assignments : { &before, &after })
    {
        const auto settings = ResolveSettings ({}, *assignments);
        ASSERT_EQ (settings.values.size(), 2u);
        // Values keep command-line order, so the lows value sits at index 0 in "before" and at
        // index 1 in "after".
        const auto& lows = settings.values[assignments == &before ? 0 : 1];
        EXPECT_EQ (lows.parameterId, "senslow");
        EXPECT_EQ (lows.normalised, 0.125f); // (15 - 20) / (-20 - 20)
    }
    // No error is expected, so the raw --set value 0.7 for extreme brings in the extreme ranges,
    // which allow 0.1 ms attack against the normal 1 ms minimum.
    EXPECT_NO_THROW (ResolveSettings ({}, raw));

    // The last --extreme, off, decides the ranges, so +15 dB is refused with the normal lows
    // range.
    const std::vector<SettingAssignment> offAgain { { "--extreme", "extreme", "on" }, { "--lows", "senslow", "+15dB" }, { "--extreme", "extreme", "off" } };
    EXPECT_NE (MessageOf<UsageError> ([&] { ResolveSettings ({}, offAgain); }).find ("-10.0 dB to +10.0 dB"),
               std::string::npos);
}

TEST (RenderSettings, ASettingsBlockSetsTheExtremeStateItsOptionsAreReadIn)
{
    auto saved = CreateProcessor();
    FindParameter (*saved, "extreme")->setValue (1.0f);
    juce::MemoryBlock state;
    saved->getStateInformation (state);

    // The block was saved with extreme on, so +15 dB is read in the extreme range without any
    // --extreme option. An explicit "off" before it makes the same value fail.
    const auto settings = ResolveSettings (state, { { "--lows", "senslow", "+15dB" } });
    EXPECT_EQ (settings.values.at (0).normalised, 0.125f);
    EXPECT_THROW (ResolveSettings (state, { { "--extreme", "extreme", "off" }, { "--lows", "senslow", "+15dB" } }),
                  UsageError);
}

TEST (RenderSettings, AppliesTheBlockThenTheValuesInCommandLineOrder)
{
    auto saved = CreateProcessor();
    FindParameter (*saved, "thresh")->setValue (0.25f);
    FindParameter (*saved, "ratio")->setValue (0.75f);
    juce::MemoryBlock state;
    saved->getStateInformation (state);

    // thresh is set twice; the later --set 0.5 overrides both -12 dB and the block's 0.25. ratio
    // is not assigned, so it keeps the block's 0.75.
    const auto settings = ResolveSettings (state, { { "--threshold", "thresh", "-12dB" },
                                                    { "--set", "thresh", "0.5" },
                                                    { "--limiter", "limiter", "on" } });
    auto processor = CreateProcessor();
    ApplySettings (*processor, settings);
    EXPECT_EQ (FindParameter (*processor, "thresh")->getValue(), 0.5f);
    EXPECT_EQ (FindParameter (*processor, "ratio")->getValue(), 0.75f);
    EXPECT_EQ (FindParameter (*processor, "limiter")->getValue(), 1.0f);

    // A mistyped ID is refused, and the message lists the known IDs, starting with cmp_mode.
    EXPECT_NE (MessageOf<UsageError> ([] { ResolveSettings ({}, { { "--set", "treshold", "0.5" } }); })
                   .find ("unknown parameter ID \"treshold\" (IDs: cmp_mode, thresh"),
               std::string::npos);
    // --set takes a normalised value, so 1.5 is refused where a knob option would take units.
    EXPECT_NE (MessageOf<UsageError> ([] { ResolveSettings ({}, { { "--set", "thresh", "1.5" } }); })
                   .find ("--set thresh=1.5: expected a normalised value from 0 to 1"),
               std::string::npos);
}

TEST (RenderSettings, ReadsSavedSettingsAndPlainSettingsElements)
{
    const auto directory = TemporaryDirectory();
    auto saved = CreateProcessor();
    FindParameter (*saved, "thresh")->setValue (0.3f);
    const auto savedFile = directory.getChildFile ("saved.kestro");
    SaveSettingsFile (*saved, savedFile);

    juce::MemoryBlock state;
    saved->getStateInformation (state);
    const auto read = ReadSettingsFile (savedFile);
    ASSERT_GE (read.getSize(), 9u);
    // A saved file starts with the same four-character tag as the processor's state block.
    EXPECT_EQ (juce::String ((const char*) read.getData(), 4), "VC2!");
    EXPECT_EQ (read.getSize(), state.getSize()); // the same block, up to the time stamp

    const auto plainFile = directory.getChildFile ("plain.xml");
    // A plain element named settings, with normalised values as attributes, is accepted as a
    // settings file.
    plainFile.replaceWithText ("<settings thresh=\"0.25\" ratio=\"0.5\"/>");
    auto processor = CreateProcessor();
    ApplySettings (*processor, { ReadSettingsFile (plainFile), {} });
    EXPECT_EQ (FindParameter (*processor, "thresh")->getValue(), 0.25f);
    EXPECT_EQ (FindParameter (*processor, "ratio")->getValue(), 0.5f);

    // Applying the saved file after the plain one sets thresh back to the saved 0.3.
    ApplySettings (*processor, { ReadSettingsFile (savedFile), {} });
    EXPECT_EQ (FindParameter (*processor, "thresh")->getValue(), 0.3f);

    const auto presetFile = directory.getChildFile ("preset.xml");
    presetFile.replaceWithText ("<preset thresh=\"0.25\"/>");
    // An element with any other name, such as preset, is refused even if its attributes look
    // right.
    EXPECT_NE (MessageOf<RenderError> ([&] { ReadSettingsFile (presetFile); }).find ("holds no settings"),
               std::string::npos);
    EXPECT_NE (MessageOf<RenderError> ([&] { ReadSettingsFile (directory.getChildFile ("none")); })
                   .find ("no such file"),
               std::string::npos);
    directory.deleteRecursively();
}

//==============================================================================
TEST (RenderJob, OutputIsTheProcessorsOutputWithoutItsLatency)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto input = TestRender::Noise (channels, 9000, 0.8f, 7);
        auto viaJob = CreateProcessor();
        ApplySettings (*viaJob, ResolveSettings ({}, { { "--threshold", "thresh", "-20dB" } }));
        RenderResult result;
        // The last option field is set here, and the result has as many samples as the input. The
        // RenderJob built below with it cleared reports the same latency, which must be positive.
        const auto compensated = RenderBuffer (*viaJob, input, { 44100.0, channels, 512, true }, &result);

        auto direct = CreateProcessor();
        ApplySettings (*direct, ResolveSettings ({}, { { "--threshold", "thresh", "-20dB" } }));
        RenderJob kept (*direct, { 44100.0, channels, 512, false });
        const int latency = kept.GetLatency();
        EXPECT_EQ (latency, result.latency);
        EXPECT_GT (latency, 0);

        // The input is padded with latency zeros so that a direct run flushes the delayed tail.
        // Its samples from latency on must then match the compensated render bit for bit.
        juce::AudioBuffer<float> padded (channels, input.getNumSamples() + latency);
        padded.clear();
        for (int c = 0; c < channels; ++c)
            padded.copyFrom (c, 0, input, c, 0, input.getNumSamples());
        TestRender::InBlocks (*direct, padded, 512);

        ASSERT_EQ (compensated.getNumSamples(), input.getNumSamples());
        juce::AudioBuffer<float> aligned (channels, input.getNumSamples());
        for (int c = 0; c < channels; ++c)
            aligned.copyFrom (c, 0, padded, c, latency, input.getNumSamples());
        EXPECT_TRUE (TestRender::BitIdentical (compensated, aligned));

        auto keeping = CreateProcessor();
        ApplySettings (*keeping, ResolveSettings ({}, { { "--threshold", "thresh", "-20dB" } }));
        // With compensation off, the render must equal the whole padded direct run, delayed head
        // included.
        const auto withLatency = RenderBuffer (*keeping, input, { 44100.0, channels, 512, false });
        EXPECT_TRUE (TestRender::BitIdentical (withLatency, padded));
    }
}

TEST (RenderJob, BlockSizeDoesNotChangeTheOutput)
{
    const auto input = TestRender::Noise (2, 12000, 0.9f, 3);
    const auto settings = ResolveSettings ({}, { { "--threshold", "thresh", "-24dB" }, { "--ratio", "ratio", "4" } });

    juce::AudioBuffer<float> reference;
    // The first block size, 512, sets the reference, and every other size, down to 1, must match
    // it bit for bit.
    for (const int blockSize : { 512, 1, 7, 64, 4096 })
    {
        SCOPED_TRACE (blockSize);
        auto processor = CreateProcessor();
        ApplySettings (*processor, settings);
        const auto output = RenderBuffer (*processor, input, { 48000.0, 2, blockSize, true });
        if (reference.getNumSamples() == 0)
            reference = output;
        else
            EXPECT_TRUE (TestRender::BitIdentical (output, reference));
    }
}

TEST (RenderJob, ReportsLevelsAndTheGainReductionFromTheMeters)
{
    // 1.5 s: the processor's gain starts from 0 and has risen to about 1 by the end.
    const auto input = TestRender::Sine (2, 72000, 1000.0, 48000.0, 0.5f);

    auto gentle = CreateProcessor();
    RenderResult passed;
    RenderBuffer (*gentle, input, { 48000.0, 2, 512, true }, &passed);
    // A 0.5 sine peaks at 20·log10(0.5) = -6.0206 dB. Its RMS is 0.5/√2, which gives -9.0309 dB.
    EXPECT_NEAR (passed.input.PeakDb(), -6.0206, 1e-3);
    EXPECT_NEAR (passed.input.RmsDb(), -9.0309, 1e-3);
    EXPECT_EQ (passed.limiterReduction, 0.0f);
    EXPECT_EQ (ReductionDb (passed.limiterReduction), 0.0);
    EXPECT_LT (passed.trace.compressorReduction.back(), 0.01f); // threshold 0 dB: the sine passes

    auto squeezed = CreateProcessor();
    // At -30 dB threshold and a 40:1 ratio, the -6 dB sine is pulled down about 24 dB. The +18 dB
    // output then pushes it into the limiter.
    ApplySettings (*squeezed, ResolveSettings ({}, { { "--threshold", "thresh", "-30dB" }, { "--ratio", "ratio", "40" }, { "--output", "output", "+18dB" }, { "--limiter", "limiter", "on" } }));
    RenderResult reduced;
    RenderBuffer (*squeezed, input, { 48000.0, 2, 512, true }, &reduced);
    EXPECT_NEAR (ReductionDb (reduced.trace.compressorReduction.back()), -24.0, 1.5); // held at the threshold
    EXPECT_LT (ReductionDb (reduced.limiterReduction), 0.0);
    EXPECT_LE (reduced.output.peak, 0.9885f); // the limiter's ceiling

    for (const auto* result : { &passed, &reduced })
    {
        const auto& trace = result->trace;
        // At 48 kHz, 480 samples is 10 ms, so the 72000-sample input fills exactly 150 windows.
        EXPECT_EQ (trace.windowLength, 480);
        EXPECT_EQ (trace.inputPeak.size(), 150u);
        // The summary figures must equal the largest value over the trace windows.
        EXPECT_EQ (*std::max_element (trace.compressorReduction.begin(), trace.compressorReduction.end()),
                   result->compressorReduction);
        EXPECT_EQ (*std::max_element (trace.limiterReduction.begin(), trace.limiterReduction.end()),
                   result->limiterReduction);
        // Window 10 lies inside the steady sine, whose mean square is 0.5² / 2 = 0.125.
        EXPECT_NEAR (trace.inputMeanSquare[10], 0.125f, 1e-4f);
    }
}

//==============================================================================
TEST (RenderAudioFiles, OutputFormatFollowsTheInputAndTheOutputsName)
{
    struct Case
    {
        SampleFormat input;
        const char* output;
        bool floatOutput;
        const char* expected; // Describe() of the result, or the error's words
    };
    const auto wav = FileFormat::Wav;
    const auto aiff = FileFormat::Aiff;
    // The extension picks the container, and no extension keeps the input's. --float asks for
    // 32-bit float, and 32-bit integer input becomes float WAV. AIFF gets 24-bit at most, and AIFF
    // with --float is refused.
    const Case cases[] = {
        { { wav, 16, false }, "o.wav", false, "16-bit WAV" },
        { { wav, 24, false }, "o.aif", false, "24-bit AIFF" },
        { { aiff, 24, false }, "o.AIFF", false, "24-bit AIFF" },
        { { aiff, 16, false }, "o", false, "16-bit AIFF" },
        { { wav, 16, false }, "o.wav", true, "32-bit float WAV" },
        { { wav, 32, false }, "o.wav", false, "32-bit float WAV" },
        { { aiff, 32, true }, "o.wav", false, "32-bit float WAV" },
        { { aiff, 32, true }, "o.aiff", false, "24-bit AIFF" }, // as FLAC: the deepest integers it holds
        { { wav, 32, false }, "o.aiff", false, "24-bit AIFF" },
        { { aiff, 16, false }, "o.aif", true, "AIFF holds 16 or 24-bit samples" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.output) + (c.floatOutput ? " --float" : ""));
        // The file only supplies a name and extension for the choice.
        const auto file = juce::File ("/tmp").getChildFile (c.output);
        std::string described;
        try
        {
            described = Describe (ChooseOutputFormat (c.input, file, c.floatOutput)).toStdString();
        }
        catch (const UsageError& failure) // the command line asked for what the format cannot hold
        {
            described = failure.what();
        }
        EXPECT_NE (described.find (c.expected), std::string::npos) << described;
    }
}

TEST (RenderAudioFiles, OutputFormatFollowsFormatBitsAndFloatOptions)
{
    const SampleFormat wav16 { FileFormat::Wav, 16, false }, wav24 { FileFormat::Wav, 24, false };
    const SampleFormat wav32f { FileFormat::Wav, 32, true }, wav64f { FileFormat::Wav, 64, true };
    const SampleFormat muLaw { FileFormat::Wav, 8, false, Companding::MuLaw }, flac16 { FileFormat::Flac, 16, false };
    const SampleFormat mp3 { FileFormat::Mp3, 0, false };
    // Each helper fills one field of the request and leaves the others empty, so a case states
    // only what its command line gave.
    const auto bits = [] (const char* name) { return OutputFormatRequest { std::nullopt, CodingOfName (name), false }; };
    const auto format = [] (FileFormat f) { return OutputFormatRequest { f, std::nullopt, false }; };
    const OutputFormatRequest asFloat { std::nullopt, std::nullopt, true };

    struct Case
    {
        SampleFormat input;
        const char* output; // "" for standard output
        OutputFormatRequest request;
        const char* expected; // Describe() of the result, or the error's words
    };
    // Lossy input to WAV gets 32-bit float, and to FLAC or AIFF 24-bit. With an empty OUT
    // (standard output), the input's own format is kept unless --format says otherwise.
    const Case cases[] = {
        { wav24, "o.flac", {}, "24-bit FLAC" },
        { wav16, "o.FLAC", {}, "16-bit FLAC" },
        { wav32f, "o.flac", {}, "24-bit FLAC" },
        { muLaw, "o.flac", {}, "24-bit FLAC" },
        { mp3, "o.wav", {}, "32-bit float WAV" },
        { mp3, "o.flac", {}, "24-bit FLAC" },
        { mp3, "", {}, "MP3" },
        { flac16, "", {}, "16-bit FLAC" },
        { wav24, "o.mp3", {}, "MP3" },
        { wav24, "o.oga", {}, "Ogg Vorbis" },
        { wav24, "o.opus", {}, "Opus" },
        { wav64f, "o.wav", {}, "64-bit float WAV" },
        { muLaw, "o.wav", {}, "mu-law WAV" },
        { wav24, "o.wav", bits ("32"), "32-bit WAV" },
        { wav24, "o.wav", bits ("64f"), "64-bit float WAV" },
        { wav24, "o.wav", bits ("alaw"), "A-law WAV" },
        { wav32f, "o.flac", bits ("16"), "16-bit FLAC" },
        { wav24, "o.wav", format (FileFormat::Flac), "24-bit FLAC" },
        { wav24, "", format (FileFormat::Mp3), "MP3" },
        { wav24, "o.mp3", bits ("24"), "MP3 is a lossy coding without a bit depth: leave out --bits and --float" },
        { wav24, "o.ogg", asFloat, "Ogg Vorbis is a lossy coding without a bit depth" },
        { wav24, "o.flac", asFloat, "FLAC holds 16 or 24-bit integer samples here (--bits 16 or 24)" },
        { wav24, "o.flac", bits ("32"), "FLAC holds 16 or 24-bit integer samples here" },
        { wav24, "o.aiff", bits ("mulaw"), "AIFF holds 16 or 24-bit samples here; give --bits 16 or 24" },
        { mp3, "o.aiff", {}, "24-bit AIFF" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (Describe (c.input).toRawUTF8()) + " -> " + c.output);
        // An empty name becomes a default File, which the cases use for standard output.
        const auto file = std::string (c.output).empty() ? juce::File() : juce::File ("/tmp").getChildFile (c.output);
        std::string described;
        try
        {
            described = Describe (ChooseOutputFormat (c.input, file, c.request)).toStdString();
        }
        catch (const UsageError& failure) // the command line asked for what the format cannot hold
        {
            described = failure.what();
        }
        EXPECT_NE (described.find (c.expected), std::string::npos) << described;
    }
}

TEST (RenderAudioFiles, RefusesARateTheOutputFormatCannotHold)
{
    struct Case
    {
        FileFormat format;
        double rate;
        const char* message; // "" when the rate fits
    };
    // The Opus message names the rate found, "at 44.1 kHz", and says nothing is resampled. FLAC
    // and WAV take any of these rates.
    const Case cases[] = {
        { FileFormat::OggOpus, 44100.0, "cannot write OUT: Opus holds audio at 8, 12, 16, 24 or 48 kHz only, and IN is "
                                        "at 44.1 kHz; the tool does not resample" },
        { FileFormat::OggOpus, 96000.0, "Opus holds audio at 8, 12, 16, 24 or 48 kHz only" },
        { FileFormat::Mp3, 96000.0, "MP3 holds audio at 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 or 48 kHz only" },
        { FileFormat::OggVorbis, 384000.0, "Ogg Vorbis holds audio at rates up to 200 kHz only" },
        { FileFormat::OggOpus, 48000.0, "" },
        { FileFormat::OggOpus, 12000.0, "" },
        { FileFormat::Mp3, 22050.0, "" },
        { FileFormat::OggVorbis, 192000.0, "" },
        { FileFormat::Flac, 384000.0, "" },
        { FileFormat::Wav, 8000.0, "" },
    };
    for (const auto& c : cases)
    {
        const SampleFormat format { c.format, 0, false };
        SCOPED_TRACE (Describe (format) + " at " + juce::String (c.rate));
        // "OUT" is the name the message uses for the file being checked.
        const auto message = MessageOf<UsageError> ([&] { CheckRateFits (format, c.rate, "OUT"); });
        if (std::string (c.message).empty())
        {
            EXPECT_EQ (message, "(no error)");
        }
        else
        {
            EXPECT_NE (message.find (c.message), std::string::npos) << message;
        }
    }
}

// RIFF's sizes are 32-bit: a WAV whose samples take 4 GiB or more is written as RF64, which
// libsndfile reads back whole. The header is chosen from the length announced when the writer
// is created; a few frames are enough to see it.
TEST (RenderAudioFiles, AWavTooLongForRiffIsWrittenAsRf64)
{
    struct Case
    {
        SampleFormat format;
        juce::int64 frames; // announced
        int container;
    };
    // A 16-bit stereo frame is 4 bytes, so fourGiB / 4 frames is exactly 4 GiB of samples and
    // needs RF64, while 65536 bytes fewer still fits RIFF. At 24 bits a frame is 6 bytes, so one
    // frame past fourGiB / 6 crosses the limit. 32-bit float stereo uses 8 bytes a frame.
    constexpr juce::int64 fourGiB = juce::int64 (1) << 32;
    const SampleFormat wav16 { FileFormat::Wav, 16, false }, wav24 { FileFormat::Wav, 24, false };
    const SampleFormat wav32f { FileFormat::Wav, 32, true };
    const Case cases[] = {
        { wav16, 48000, SF_FORMAT_WAV },
        { wav16, (fourGiB - 65536) / 4, SF_FORMAT_WAV },
        { wav16, fourGiB / 4, SF_FORMAT_RF64 },
        { wav24, fourGiB / 6 + 1, SF_FORMAT_RF64 },
        { wav32f, (fourGiB - 65536) / 8, SF_FORMAT_WAV },
        { wav32f, fourGiB / 8, SF_FORMAT_RF64 },
    };
    constexpr int written = 100;
    // The ramp runs from -50/64 to 49/64, always within ±1, with the right channel 1/64 below the
    // left.
    juce::AudioBuffer<float> ramp (2, written);
    for (int i = 0; i < written; ++i)
        for (int c = 0; c < 2; ++c)
            ramp.setSample (c, i, (float) (i - 50 - c) / 64.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (Describe (c.format) + " of " + juce::String (c.frames) + " frames");
        juce::MemoryBlock bytes;
        {
            // The bytes go into memory, with appending off. The writer is created with the
            // announced length and destroyed at the end of this block, so its header is finished
            // before the bytes are read.
            auto writer = CreateSndfileWriter (c.format, std::make_unique<juce::MemoryOutputStream> (bytes, false), 48000.0,
                                               2, c.frames);
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (ramp, 0, written));
        }
        // sf_open reads from a path, so the bytes are written to a temporary file first.
        const auto file = juce::File::createTempFile (".wav");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        SF_INFO info {};
        SNDFILE* reading = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
        ASSERT_NE (reading, nullptr) << sf_strerror (nullptr);
        EXPECT_EQ (info.format & SF_FORMAT_TYPEMASK, c.container);
        // The header must count the 100 frames written, not the frame count announced at creation.
        EXPECT_EQ (info.frames, written);
        std::vector<float> samples (2 * written);
        EXPECT_EQ (sf_readf_float (reading, samples.data(), written), written);
        sf_close (reading);
        file.deleteFile();
        for (int i = 0; i < written; ++i)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR (samples[(size_t) (2 * i + channel)], ramp.getSample (channel, i), 1.0 / 32768.0) << "frame " << i;
        // No peak chunk, whose time stamp would make the header differ from run to run.
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()).find ("PEAK"), std::string::npos);
    }
}

//==============================================================================
namespace
{
// Segments of a sine, one after the other, at a level in dBFS of its amplitude.
struct SineSegment
{
    double seconds;
    double dbfs;
    double frequency = 1000.0;
    double phase = 0.0;
};

// Each segment's sine restarts its phase at its own first sample. Levels are peak amplitude in
// dBFS, so -23 dBFS is 10^(-23/20) ≈ 0.0708.
LoudnessFigures MeasureSines (int channels, std::initializer_list<SineSegment> segments)
{
    constexpr double rate = 48000.0;
    LoudnessMeter meter (channels, rate);
    for (const auto& segment : segments)
    {
        // The length is truncated toward zero; 20 s is 960000 samples.
        const int length = (int) (segment.seconds * rate);
        const double amplitude = std::pow (10.0, segment.dbfs / 20.0);
        juce::AudioBuffer<float> block (channels, length);
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < channels; ++c)
                block.setSample (c, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * segment.frequency * i / rate + segment.phase)));
        meter.Add (block, 0, length);
    }
    return meter.Measure();
}
} // namespace

TEST (RenderLoudness, MeasuresTheReferenceSignalsAsDefined)
{
    // NaN marks a figure that a case leaves unchecked.
    const double unset = std::nan ("");
    const double quarterTurn = juce::MathConstants<double>::pi / 4.0;
    struct Case
    {
        const char* label;
        LoudnessFigures measured;
        double integrated, range, truePeak, tolerance;
    };
    // A 1 kHz sine at -23 dBFS must read -23 LUFS whether stereo or mono. In the gating case, the
    // quiet -36 dBFS parts must not pull the -23 result down.
    const Case cases[] = {
        { "1 kHz at -23 dBFS, stereo", MeasureSines (2, { { 20.0, -23.0 } }), -23.0, 0.0, -23.0, 0.1 },
        { "1 kHz at -33 dBFS, stereo", MeasureSines (2, { { 20.0, -33.0 } }), -33.0, 0.0, -33.0, 0.1 },
        { "1 kHz at -23 dBFS, mono (heard on both speakers)", MeasureSines (1, { { 20.0, -23.0 } }), -23.0, 0.0, -23.0, 0.1 },
        { "-36, -23, -36 dBFS for 10, 60, 10 s (gating)",
          MeasureSines (2, { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }), -23.0, unset, unset, 0.1 },
        { "-20 then -30 dBFS for 20 s each (range 10 LU)", MeasureSines (2, { { 20.0, -20.0 }, { 20.0, -30.0 } }), unset,
          10.0, unset, 1.0 },
        // Samples at +-0.707 of the amplitude: the sample peak is 3 dB below the true peak.
        { "12 kHz at 45 degrees, samples at -6 dBFS", MeasureSines (2, { { 5.0, -6.0206 + 3.0103, 12000.0, quarterTurn } }),
          unset, unset, -3.0103, 0.2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (! std::isnan (c.integrated))
        {
            EXPECT_NEAR (c.measured.integratedLufs, c.integrated, c.tolerance);
        }
        if (! std::isnan (c.range))
        {
            EXPECT_NEAR (c.measured.rangeLu, c.range, c.tolerance);
        }
        if (! std::isnan (c.truePeak))
        {
            EXPECT_NEAR (c.measured.truePeakDbtp, c.truePeak, c.tolerance);
        }
    }

    // An amplitude of 10^(-∞/20) is 0, which gives 5 s of silence. Its loudness and true peak must
    // both be -HUGE_VAL.
    const auto silence = MeasureSines (2, { { 5.0, -HUGE_VAL } });
    EXPECT_EQ (silence.integratedLufs, -HUGE_VAL);
    EXPECT_EQ (silence.truePeakDbtp, -HUGE_VAL);
}

TEST (RenderLoudness, TheRenderMeasuresItsInputAndOutput)
{
    const auto sine = TestRender::Sine (2, 4 * 48000, 1000.0, 48000.0, (float) std::pow (10.0, -23.0 / 20.0));
    auto processor = CreateProcessor();
    ApplySettings (*processor, ResolveSettings ({}, { { "--output", "output", "+6dB" } }));
    RenderResult result;
    // This render also sets the option field after the compensation flag, and its result carries
    // input and output loudness figures.
    const auto output = RenderBuffer (*processor, sine, { 48000.0, 2, 512, true, true }, &result);

    EXPECT_NEAR (result.inputLoudness.integratedLufs, -23.0, 0.1);
    LoudnessMeter meter (2, 48000.0);
    meter.Add (output, 0, output.getNumSamples());
    const auto expected = meter.Measure();
    // The output figures must equal, exactly, a fresh meter's reading of the returned buffer.
    EXPECT_EQ (result.outputLoudness.integratedLufs, expected.integratedLufs);
    EXPECT_EQ (result.outputLoudness.truePeakDbtp, expected.truePeakDbtp);
    // With no compression at the default threshold, the +6 dB output gain should raise the
    // integrated loudness by about 6 LU.
    EXPECT_NEAR (result.outputLoudness.integratedLufs - result.inputLoudness.integratedLufs, 6.0, 0.5);
}

//==============================================================================
TEST (RenderDemoSignal, IsFourSecondsOfStereoThatPeaksAtMinusOneDb)
{
    const auto first = MakeDemoSignal();
    const auto second = MakeDemoSignal();
    // Two calls must give identical buffers, so the demo signal does not vary from run to run.
    EXPECT_TRUE (TestRender::BitIdentical (first, second));
    EXPECT_EQ (first.getNumChannels(), 2);
    EXPECT_EQ (first.getNumSamples(), 4 * 48000);
    // The largest magnitude over both channels must sit at -1 dBFS to within 0.001 dB.
    EXPECT_NEAR (20.0 * std::log10 (first.getMagnitude (0, first.getNumSamples())), -1.0, 1e-3);
    EXPECT_NO_THROW (ResolveSettings ({}, GetDemoSettings()));
}

//==============================================================================
TEST (RenderPlotWriter, DrawsItsTextWithAnInstalledTypeface)
{
    const auto family = ChoosePlotFontFamily();
    ASSERT_TRUE (family.isNotEmpty());
    // The chosen family must be one of the typefaces installed on this system.
    EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains (family));

    auto processor = CreateProcessor();
    RenderResult result;
    RenderBuffer (*processor, TestRender::Sine (2, 48000, 440.0, 48000.0, 0.5f), { 48000.0, 2, 512, true }, &result);

    const auto withTitle = DrawPlot (result.trace, { "TITLE TEXT", "" }, 800, 500);
    const auto withoutTitle = DrawPlot (result.trace, { "", "" }, 800, 500);
    int differing = 0;
    // Plots with and without a title are compared pixel by pixel in a strip near the top left.
    // More than 100 differing pixels means the title's glyphs were drawn.
    for (int y = 10; y < 38; ++y)
        for (int x = 20; x < 300; ++x)
            differing += withTitle.getPixelAt (x, y) != withoutTitle.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 100); // the title's glyphs were drawn

    const auto directory = TemporaryDirectory();
    const auto png = directory.getChildFile ("plot.png");
    WritePlot (result.trace, { "title", "subtitle" }, png);
    const auto image = juce::ImageFileFormat::loadFrom (png);
    // WritePlot's picture is 1200 by 720, whatever size DrawPlot was given above.
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 720);
    // The directory must then hold only plot.png, with no other files left beside it.
    EXPECT_EQ (directory.getNumberOfChildFiles (juce::File::findFiles), 1);
    directory.deleteRecursively();
}
