// Reads the render tool's command line (see ArgumentParser.h).
#include "ArgumentParser.h"

#include "ParameterTable.h"
#include "ProcessorSettings.h"
#include "UnitConversion.h"

#include <algorithm>
#include <optional>

namespace KestroRender
{

namespace
{
// Caps --jobs, so a request for more parallel renders than this is a usage error rather than a
// thread count taken as given.
constexpr int maximumJobs = 256;

// Every command-line problem ends up here. Parsing stops at the first one, and the UsageError
// carries the message to the caller, which prints it and exits with the usage status.
[[noreturn]] void Fail (const juce::String& message)
{
    throw UsageError (message.toStdString());
}

// Accepts only plain decimal digits after trimming, so "+4", "-1", "1e3" and "" are all rejected.
// The nine-digit limit keeps getIntValue below the int range. For example, " 8 " gives 8, while
// "0" or "300" for --jobs fails the 1 to 256 check.
int ParseCount (const juce::String& option, const juce::String& text, int highest)
{
    const auto typed = text.trim();
    const bool whole = typed.isNotEmpty() && typed.length() <= 9 && typed.containsOnly ("0123456789");
    const int value = whole ? typed.getIntValue() : 0;
    if (value < 1 || value > highest)
        Fail (option + " " + text + ": expected a whole number from 1 to " + juce::String (highest));
    return value;
}

// Splits at the first "=" only. "thresh = 0.8" gives id "thresh" and value "0.8", and "a=b=c"
// gives id "a" and value "b=c". The value stays text here; its meaning is worked out later from
// the "--set" label stored with it.
SettingAssignment ParseRawSetting (const juce::String& text)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! text.contains ("=") || id.isEmpty() || value.isEmpty())
        Fail ("--set " + text + ": expected ID=value, e.g. thresh=0.8");
    return { "--set", id, value };
}

// The plot is a PNG picture, and its name says so.
juce::String ParsePlotFile (const juce::String& file)
{
    // Only the ending is checked, case-insensitively, so "Out.PNG" passes and an empty name fails.
    if (! file.endsWithIgnoreCase (".png"))
        Fail ("--plot " + file + ": the plot is a PNG picture; name a .png file");
    return file;
}

FileFormat ParseFormat (const juce::String& text)
{
    // FormatOfName returns an empty optional for an unknown name, which becomes a usage error
    // naming the accepted formats.
    const auto format = FormatOfName (text);
    if (! format)
        Fail ("--format " + text + ": expected wav, aiff, flac, ogg (Vorbis), opus or mp3");
    return *format;
}

SampleFormat ParseCoding (const juce::String& text)
{
    const auto coding = CodingOfName (text);
    if (! coding)
        Fail ("--bits " + text + ": expected 16, 24 or 32 (integer), 32f or 64f (float), mulaw or alaw");
    return *coding;
}

// Reads the options one by one; what is not an option is a file name.
class OptionReader
{
public:
    // Keeps references to both the argument list and the options, so both must outlive the reader;
    // every option read writes straight into the caller's RenderOptions.
    OptionReader (const std::vector<juce::String>& argumentList, RenderOptions& optionsToFill)
        : arguments (argumentList), options (optionsToFill)
    {
    }

    void ReadAll()
    {
        // index is a member because Value() advances it past a consumed value. The loop's ++index
        // then moves to the argument after that value.
        for (index = 0; index < arguments.size(); ++index)
        {
            const auto& argument = arguments[index];
            // A lone "-" means standard input or output, so it counts as a file. After "--", even
            // arguments that look like options are file names.
            if (onlyFiles || argument == "-" || ! argument.startsWith ("-"))
                files.push_back (argument);
            else if (argument == "--")
                onlyFiles = true;
            else
                ReadOption (argument);
        }
    }

    // Positional arguments in command-line order. ChooseTask later decides whether they are IN OUT
    // or a list of inputs.
    std::vector<juce::String> files;

private:
    // Only long options are split at "=": "--block=256" gives name "--block" and inline value
    // "256". A short form such as "-q=1" stays whole and is rejected as an unknown option.
    void ReadOption (const juce::String& argument)
    {
        name = argument;
        inlineValue.reset();
        if (argument.startsWith ("--") && argument.contains ("="))
        {
            name = argument.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
        }

        // Flags are tried first, so a flag name never reaches the value-taking options or the knob
        // table.
        if (ReadFlag())
            return;

        // Repeating a single-valued option keeps the last value. --set and knob options are
        // appended instead, so their order is kept for later options to override earlier ones.
        if (name == "--block")
            options.blockSize = ParseCount (name, Value(), MaximumBlockSize);
        else if (name == "--jobs")
            options.jobs = ParseCount (name, Value(), maximumJobs);
        else if (name == "--plot")
            options.plotFile = ParsePlotFile (Value());
        else if (name == "--format")
            options.outputFormat = ParseFormat (Value());
        else if (name == "--bits")
            options.outputCoding = ParseCoding (Value());
        else if (name == "--settings")
            options.settingsFile = Value();
        else if (name == "--save-settings")
            options.saveSettingsFile = Value();
        else if (name == "--out-dir")
            options.outputDirectory = Value();
        else if (name == "--demo")
            options.demoDirectory = Value();
        else if (name == "--set")
            options.assignments.push_back (ParseRawSetting (Value()));
        else if (const auto* knob = FindKnobOption (name))
            options.assignments.push_back ({ knob->option, knob->parameterId, Value() });
        else
            Fail ("unknown option " + name + " (see --help)");
    }

    // Returns false when the name is not a flag, letting ReadOption go on. A flag given with "="
    // is refused, even "--quiet=" with an empty value, because the optional is still set.
    bool ReadFlag()
    {
        bool* flag = nullptr;
        if (name == "--keep-latency")
            flag = &options.keepLatency;
        else if (name == "--float")
            flag = &options.floatOutput;
        else if (name == "--quiet" || name == "-q")
            flag = &options.quiet;
        else if (name == "--no-preroll")
            flag = &options.noPreroll;
        else if (name == "--no-clip")
            flag = &options.noClip;
        else if (name == "--no-clobber" || name == "-n")
            flag = &options.noClobber;
        else if (name == "--json")
            flag = &options.json;

        if (flag == nullptr)
            return false;
        if (inlineValue)
            Fail (name + " takes no value");
        *flag = true;
        return true;
    }

    // The next argument is taken whatever it starts with, so "--block -3" uses "-3" as the value,
    // which ParseCount then rejects. Without a next argument the option fails rather than reading
    // past the end.
    juce::String Value()
    {
        if (inlineValue)
            return *inlineValue;
        if (index + 1 >= arguments.size())
            Fail (name + " needs a value (see --help)");
        return arguments[++index];
    }

    const std::vector<juce::String>& arguments;
    RenderOptions& options;
    // Shared between ReadAll and Value(); it points at the argument being read.
    size_t index = 0;
    bool onlyFiles = false;
    // The option as it is named in error messages, without any "=value" part.
    juce::String name;
    // Empty when the value must come from the next argument. An empty string here still counts as
    // a given value.
    std::optional<juce::String> inlineValue;
};

// "-" as IN reads standard input, for one render: --out-dir names each output after its input.
void CheckInputs (const std::vector<juce::String>& inputs)
{
    // The first "-" found ends parsing with the error.
    for (const auto& input : inputs)
        if (input == "-")
            Fail ("IN \"-\" (standard input) has no name for --out-dir to give its output: render it alone, IN OUT");
}

// Precedence is --demo, then --out-dir, then a bare --save-settings, then IN OUT. For example,
// "--save-settings s.xml" alone gives SettingsOnly, while "IN OUT --save-settings s.xml" renders
// and also saves. One file alone fails with "missing OUT after" that file.
void ChooseTask (RenderOptions& options, const std::vector<juce::String>& files)
{
    using Task = RenderOptions::Task;

    if (options.demoDirectory.isNotEmpty())
    {
        if (! files.empty() || options.outputDirectory.isNotEmpty() || options.plotFile.isNotEmpty())
            Fail ("--demo DIR writes its own input, output and picture: give no files, --out-dir or --plot");
        options.task = Task::Demo;
        return;
    }

    if (options.outputDirectory.isNotEmpty())
    {
        if (files.empty())
            Fail ("--out-dir DIR needs at least one input file");
        if (options.plotFile.isNotEmpty())
            Fail ("--plot draws a single render: give IN OUT instead of --out-dir");
        // Runs only for --out-dir; a single render may use "-" as IN or OUT.
        CheckInputs (files);
        options.inputs = files;
        options.task = Task::RenderMany;
        return;
    }

    if (files.empty() && options.saveSettingsFile.isNotEmpty())
    {
        if (options.plotFile.isNotEmpty())
            Fail ("--plot needs IN and OUT");
        options.task = Task::SettingsOnly;
        return;
    }

    if (files.size() < 2)
        Fail (files.empty() ? "missing IN and OUT (see --help)" : "missing OUT after " + files.front());
    if (files.size() > 2)
        Fail ("too many files: give IN OUT, or --out-dir DIR IN...");

    options.inputs = { files[0] };
    options.output = files[1];
    options.task = Task::RenderOne;
}

void CheckFloatAgreesWithBits (const RenderOptions& options)
{
    // --float together with "--bits 32f" agrees and passes. Any other --bits value with --float is
    // refused, and --float alone leaves outputCoding unset.
    if (options.floatOutput && options.outputCoding
        && ! (options.outputCoding->isFloat && options.outputCoding->bitsPerSample == 32))
        Fail ("--float asks for 32-bit float samples and --bits for others: give one of them");
}

// --help and --version answer whatever else the line holds; the first of them wins.
std::optional<RenderOptions::Task> AsksForInformation (const std::vector<juce::String>& arguments)
{
    // Runs on the raw list before any option is read, so a help request wins over errors elsewhere
    // on the line. Every argument before "--" is looked at, values of other options included.
    // After "--", "--help" is a file name.
    for (const auto& argument : arguments)
    {
        if (argument == "--")
            return std::nullopt;
        if (argument == "--help" || argument == "-h")
            return RenderOptions::Task::Help;
        if (argument == "--version")
            return RenderOptions::Task::Version;
    }
    return std::nullopt;
}
// Usage lines are at most this wide; an option's description starts at descriptionColumn.
constexpr int usageWidth = 88;
// The hand-aligned entries in GetUsageText, such as "  --set ID=VALUE" followed by eight spaces,
// also reach this column, so it must change together with them.
constexpr int descriptionColumn = 24;

// "  --option VALUE" and its description, wrapped at spaces onto lines indented to the column.
juce::String UsageEntry (const juce::String& option, const juce::String& description)
{
    juce::String entry = "  " + option;
    // Pads with at least one space. An option wider than 22 characters pushes its description
    // right, and the width check below wraps from there.
    entry += juce::String::repeatedString (" ", std::max (1, descriptionColumn - entry.length()));
    int column = entry.length();
    bool first = true;
    for (const auto& word : juce::StringArray::fromTokens (description, " ", ""))
    {
        // A word goes on the current line if the line stays at most 88 wide. Otherwise it starts a
        // new line indented to column 24. The first word is never moved, and a word longer than
        // the space left still goes whole on its own line.
        if (! first && column + 1 + word.length() > usageWidth)
        {
            entry += "\n" + juce::String::repeatedString (" ", descriptionColumn);
            column = descriptionColumn;
            // Resetting first keeps a space from being written at the start of the new line.
            first = true;
        }
        if (! first)
        {
            entry += " ";
            ++column;
        }
        entry += word;
        column += word.length();
        first = false;
    }
    return entry + "\n";
}

// The settings options, from the parameter table: each knob's range as the knob shows it (and
// with --extreme on where that widens it) and the units it may be typed in.
juce::String KnobUsageLines()
{
    // Ranges without and with --extreme, read from the default settings. Both are built once here
    // for all knobs.
    const auto normal = ReadDisplayRanges ({}, false);
    const auto extreme = ReadDisplayRanges ({}, true);
    juce::String lines;
    for (const auto& knob : GetKnobOptions())
    {
        // Dereferenced without a check: each knob option's parameterId must be in ParameterTable.
        const auto& parameter = *ParameterTable::Find (knob.parameterId);
        juce::String description = parameter.purpose;
        // Mode and Switch knobs show only their purpose. Other knobs get ", range", the wider
        // --extreme range where it differs, and "; units", e.g. "purpose, range (range with
        // --extreme on); units".
        if (knob.kind != KnobKind::Mode && knob.kind != KnobKind::Switch)
        {
            if (description.isNotEmpty())
                description += ", ";
            description += AcceptedRangeText (knob, normal.at (knob.parameterId));
            if (parameter.FollowsExtreme())
                description += " (" + AcceptedRangeText (knob, extreme.at (knob.parameterId)) + " with --extreme on)";
            description += "; " + AcceptedUnitsText (knob.kind);
        }
        lines += UsageEntry (juce::String (knob.option) + " " + knob.example, description);
    }
    return lines;
}
} // namespace

RenderOptions ParseArguments (const std::vector<juce::String>& arguments)
{
    RenderOptions options;
    // Help or version returns default options with only the task set, so nothing else on the line
    // is read or checked.
    if (const auto information = AsksForInformation (arguments))
    {
        options.task = *information;
        return options;
    }

    OptionReader reader (arguments, options);
    reader.ReadAll();
    // This check runs before ChooseTask, so a --float/--bits conflict is reported before a missing
    // or extra file. Any bad option has already failed inside ReadAll.
    CheckFloatAgreesWithBits (options);
    ChooseTask (options, reader.files);
    return options;
}

juce::String GetUsageText()
{
    // Built on each call: the product name comes from the KESTRO_PRODUCT_NAME macro, and the
    // settings section is generated from the knob table between fixed text.
    return R"(Usage:
  kestro-render IN OUT [options]          render one audio file (OUT "-": to standard
                                          output, e.g. kestro-render IN - | aplay; IN "-":
                                          from standard input)
  kestro-render --out-dir DIR IN... [options]
                                          render several files in parallel to DIR/<name>
  kestro-render --demo DIR                write DIR/demo-input.wav, DIR/demo-output.wav
                                          and DIR/demo.png
  kestro-render --save-settings FILE [settings options]
                                          only write a settings file

Runs the )" + juce::String (KESTRO_PRODUCT_NAME)
           + R"( over mono or stereo audio at 8 kHz to 384 kHz:
  WAV        16, 24 or 32-bit integer, 32 or 64-bit float, mu-law or A-law
  AIFF       16 or 24-bit integer (reading also 32-bit, float, mu-law and A-law)
  FLAC       16 or 24-bit
  Ogg Vorbis, Opus (.opus), MP3: lossy; compressed inputs are decoded once to count
             their samples before the render
OUT is written in the format --format names, else the one its extension names (.wav,
.aif/.aiff, .flac, .ogg, .opus, .mp3), else the input's, with the input's rate and, where
the format holds it, its bit depth; --bits or --float choose another. A 32-bit integer or
lossy input gives 32-bit float WAV (--bits 32 for integers), 24-bit FLAC and AIFF. The tool never
resamples: Opus takes 8, 12, 16, 24 or 48 kHz, MP3 8 to 48 kHz MPEG rates (8, 11.025,
12, 16, 22.05, 24, 32, 44.1, 48), Ogg Vorbis up to 200 kHz; another rate is refused.
Integer samples are read as i / 2^(B-1) for a B-bit sample i, and written by scaling by
2^31 - 1 (clipping at full scale), rounding to 32 bits and keeping the top B bits.

Settings, in the units the knobs show (a number alone is in dB, ms or Hz):
)" + KnobUsageLines()
           + R"(  --set ID=VALUE        a parameter's normalised value (0 to 1), e.g. --set thresh=0.8
  --settings FILE       start from a settings file saved by the plug-in (or a plain
                        <settings .../> XML element); the other options apply after it
  --save-settings FILE  write the resulting settings as the plug-in saves them
  Knob values use the ranges of the final --extreme state, whatever the option order;
  later options override earlier ones. A value the knob would show as a range end (1 ms,
  2 sec, +18.1 dB), just beyond it or between it and the value its text says, is that end.

Output:
  --format NAME         wav, aiff, flac, ogg (Vorbis), opus or mp3, whatever OUT's name
                        (with --out-dir the files take the format's extension)
  --bits B              16, 24 or 32 (integer), 32f or 64f (float), mulaw or alaw
  --float               write 32-bit float (--bits 32f)
  --no-clobber, -n      never replace an existing OUT: fail (status 1) and leave it
  --no-clip             fail (status 1) when an integer OUT would clip: a file OUT is
                        left as it was; on standard output, a FIFO or a device, which
                        take the samples as they come, the output stops before the first
                        block that clips
  --plot FILE.png       draw input and output level and gain reduction over time (PNG)
  --json                print the summary as one JSON object per file (one line each)

Rendering:
  --block N             host block size, 1 to 65536 (default 512); the output does not
                        depend on it
  --no-preroll          start from a fresh instance, whose gain rises from 0 over the
                        first moments (default: the processor first runs on silence, as
                        in a host before playback, until its gain stops changing: whole
                        0.1 s steps, at most 30 s; every setting settles in under 13 s)
  --keep-latency        keep the plug-in's latency L: OUT starts with L samples of delay
                        and is L samples longer than IN (default: OUT is aligned with IN
                        and as long as IN)
  --jobs N              files rendered at once with --out-dir (default: one per core)
  --quiet, -q           no progress bar
  --help, -h            this text
  --version             the versions of the tool and of the libraries it uses

Output files: an existing OUT is replaced only once the render succeeded (it is written
beside it first) and keeps its permissions; a read-only OUT (no write bit) is refused; a
symbolic link is followed, and the file it names receives the result; a FIFO or a device
(/dev/null) is written in place: a WAV or AIFF with its header first with the final sizes,
FLAC, Ogg Vorbis and Opus as they are encoded (a streamed FLAC leaves its length and
checksum unset, as FLAC encoders do on a pipe), an MP3 once it is encoded whole (its
gapless-playback header comes first but is written last). Lossy files keep samples beyond
full scale as float files do: no clipping count; see their true peak.

A summary goes to stdout, or to stderr when OUT is "-": levels in dBFS, loudness as EBU
R 128 measures it (integrated LUFS, loudness range in LU, true peak in dBTP; a mono file
counts as heard on both speakers) of the input and of the output with the change, the
pre-roll, the peak written to OUT, the largest gain reduction as the plug-in's meters
measure it over the input. With --json it is one JSON object per file instead (settings,
formats, lengths, latency, pre-roll, levels, loudness, gain reduction, clipping, warnings;
a failed file's object holds its error; minus infinity is null). Warnings go to stderr:
samples beyond full scale clipped in an integer OUT (with their number; use --float,
--limiter on or less --output gain), and an input whose audio data end before the length
its header declares (the tool renders what is there, and says how much is missing).
Inputs are read from files, pipes or FIFOs (kestro-render <(sox ...) OUT); a pipe is read
once, to its end, before the render. An input with no samples, a damaged or malformed file,
one with samples that are not finite (inf or NaN) and one that changes while it is read are
errors. A true peak of the output above 0 dBTP is a warning, with its value.
Errors print one line "kestro-render: error: ..." on stderr and exit with status 2 for a
wrong command line (also a format or a coding OUT cannot have with this input), 1 for a
file that cannot be read, processed or written; OUT is then left untouched. An interrupted
render (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) removes its temporary file, leaves OUT
as it was and ends by the signal (exit status 128 + its number).
)";
}

} // namespace KestroRender
