// The render tool from its command line to its summary (see Application.h).
#include "Application.h"

#include "ArgumentParser.h"
#include "AudioFiles.h"
#include "DemoSignal.h"
#include "NumberFormat.h"
#include "PlotWriter.h"
#include "ProcessorSettings.h"
#include "RenderErrors.h"
#include "RenderJob.h"
#include "RenderSummary.h"
#include "VersionText.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace KestroRender
{

namespace
{
constexpr const char* errorPrefix = "kestro-render: error: ";
constexpr const char* warningPrefix = "kestro-render: warning: ";
// Below this much counted audio no bar is drawn at all.
constexpr double progressBarAfterSeconds = 3.0; // shorter renders finish before a bar helps
constexpr int progressBarWidth = 40;

juce::File PathOf (const juce::String& path)
{
    // Relative paths resolve against the working directory; getChildFile returns absolute paths as
    // they are.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// "-" as IN is standard input.
juce::File InputPathOf (const juce::String& path)
{
    return path == "-" ? juce::File ("/dev/stdin") : PathOf (path);
}

//==============================================================================
// A bar on stderr, redrawn by the main thread while workers count samples.
class ProgressBar
{
public:
    // total is at least 1, so Draw never divides by zero when no lengths were counted.
    ProgressBar (std::ostream& stream, juce::int64 totalSamples, bool show)
        : err (stream), total (std::max ((juce::int64) 1, totalSamples)), visible (show)
    {
    }

    // Called from the render threads as blocks are written, which is why done is atomic.
    void Add (int count) noexcept { done += count; }

    // Called only by the main thread, so lastPercent needs no guard.
    void Draw()
    {
        if (! visible)
            return;
        // done can exceed total when some inputs could not be counted in advance, hence the cap at
        // 100. Example: 250 of 1000 samples gives 25% and 10 of the 40 cells filled.
        const int percent = (int) std::min ((juce::int64) 100, done.load() * 100 / total);
        // Redraws only on a change of percentage, so the 100 ms polling writes at most about one
        // line per percent.
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * progressBarWidth / 100;
        err << "\rkestro-render [" << std::string ((size_t) filled, '#')
            << std::string ((size_t) (progressBarWidth - filled), '.') << "] " << percent << "%" << std::flush;
    }

    void Clear()
    {
        // Blanks 64 columns, enough for the 15-character label, the 40 cells, "] " and "100%".
        // Nothing is written if the bar never appeared.
        if (visible && lastPercent >= 0)
            err << "\r" << std::string ((size_t) progressBarWidth + 24, ' ') << "\r" << std::flush;
    }

private:
    std::ostream& err;
    juce::int64 total;
    bool visible;
    std::atomic<juce::int64> done { 0 };
    // -1 means nothing has been drawn yet; Clear relies on it.
    int lastPercent = -1;
};

//==============================================================================
juce::String TruncationWarning (const RenderReport& report)
{
    // All three lengths are in samples and are printed as seconds at the input's rate.
    return report.request.input.getFullPathName() + ": the audio data end "
           + Seconds (report.declaredLength - report.inputLength, report.sampleRate) + " before the "
           + Seconds (report.declaredLength, report.sampleRate) + " its header declares; rendering the "
           + Seconds (report.inputLength, report.sampleRate) + " present";
}

juce::String ClippingText (const RenderReport& report, const char* verb)
{
    // verb is "clipped" or "would clip". The peak quoted is that of the computed output, before it
    // is written in the output format.
    return report.request.output.GetName() + ": " + juce::String (report.written.clippedSamples) + " samples " + verb
           + " at full scale (computed peak " + Decibels (report.result.output.PeakDb()) + " dBFS, "
           + Describe (report.outputFormat) + "); use --float, --limiter on, or less --output gain";
}

juce::String NoClipError (const RenderReport& report, bool inPlace)
{
    return ClippingText (report, "would clip") + "; --no-clip "
           + (inPlace ? "stopped the output before the first block that clips" : "left OUT as it was");
}

juce::String NonFiniteError (const RenderReport& report, juce::int64 count, bool inPlace)
{
    return report.request.input.getFullPathName() + ": " + juce::String (count)
           + " samples are not finite (inf or NaN); the render " + (inPlace ? "stopped" : "left OUT as it was");
}

// The output as computed; a file that clips holds less, and one quantised about as much.
juce::String TruePeakWarning (const RenderReport& report)
{
    return report.request.output.GetName() + ": true peak +" + juce::String (NumberFormat::Fixed (report.result.outputLoudness.truePeakDbtp, 2))
           + " dBTP, above 0 dBTP: a converter or a lossy encoder may clip it; use --limiter on or less --output gain";
}

// Renders one request into its own report. It runs on several worker threads at once, sharing only
// progress, and every error is caught into the report, so one failing file does not stop the
// others.
RenderReport RenderFile (const RenderRequest& request, const ResolvedSettings& settings, const RenderOptions& options,
                         ProgressBar& progress)
{
    RenderReport report;
    report.request = request;
    try
    {
        InputFile input (request.input);
        report.inputFormat = input.GetSampleFormat();
        report.sampleRate = input.GetSampleRate();
        report.numChannels = input.GetNumChannels();
        report.inputLength = input.GetLength();
        report.declaredLength = input.GetDeclaredLength();
        // A file shorter than its header declares is still rendered, with a warning.
        if (report.inputLength < report.declaredLength)
            report.warnings.add (TruncationWarning (report));

        const auto& target = request.output;
        // Standard output is passed as an empty file, so the chosen format cannot come from an
        // extension there.
        report.outputFormat = ChooseOutputFormat (report.inputFormat, target.isStandardOutput ? juce::File() : target.file,
                                                  { options.outputFormat, options.outputCoding, options.floatOutput });
        CheckRateFits (report.outputFormat, report.sampleRate, target.GetName());

        // A fresh processor for each file keeps the state of one render out of any other running
        // in parallel.
        auto processor = CreateProcessor();
        ApplySettings (*processor, settings);
        RenderJob job (*processor, { report.sampleRate, report.numChannels, options.blockSize, ! options.keepLatency,
                                     ! options.noPreroll });
        // The output's length is asked of the job rather than taken from the input.
        OutputFile output (target, report.outputFormat, report.sampleRate, report.numChannels,
                           job.GetOutputLength (report.inputLength), options.noClip, options.noClobber);
        report.result = job.Run (
            report.inputLength,
            [&input] (juce::AudioBuffer<float>& block, int count) { input.ReadNext (block, count); },
            [&output] (const juce::AudioBuffer<float>& block, int start, int count) { output.Write (block, start, count); },
            [&progress] (int count) { progress.Add (count); });
        // Once the processor has run: its set-up gives the knobs the ranges of the extreme state.
        report.settings = DescribeKnobs (*processor);
        report.settingsText = DescribeSettings (*processor);
        input.CheckUnchanged();
        // Non-finite input fails the file only after the render has run; the message says whether
        // an in-place write was stopped or OUT was left as it was.
        if (input.GetNonFiniteSamples() > 0)
            throw RenderError (NonFiniteError (report, input.GetNonFiniteSamples(), output.WritesInPlace()).toStdString());

        report.written = output.GetWrittenLevels();
        // Clipping is fatal under --no-clip and otherwise a warning. The true-peak warning appears
        // only when nothing clipped.
        if (report.written.clippedSamples > 0)
        {
            if (options.noClip)
                throw RenderError (NoClipError (report, output.WritesInPlace()).toStdString());
            report.warnings.add (ClippingText (report, "clipped"));
        }
        else if (report.result.outputLoudness.truePeakDbtp > 0.0) // a clipped file says more already
            report.warnings.add (TruePeakWarning (report));

        if (request.plot != juce::File())
            WritePlot (report.result.trace,
                       { request.input.getFileName() + " -> "
                             + (target.isStandardOutput ? juce::String ("standard output") : target.file.getFileName()),
                         report.settingsText },
                       request.plot);
        // Commit is the last step, so any throw above skips it.
        output.Commit();
    }
    catch (const UsageError& failure)
    {
        report.error = failure.what();
        // Marked so that Render can choose the usage exit status for this file.
        report.isUsageError = true;
    }
    catch (const std::exception& failure)
    {
        report.error = failure.what();
    }
    return report;
}

//==============================================================================
juce::int64 TotalLength (const std::vector<RenderRequest>& requests, double& seconds)
{
    // Sums samples and seconds only over inputs that can be opened a second time. Others are
    // skipped, so the bar's total may fall short of the samples actually rendered.
    juce::int64 total = 0;
    seconds = 0.0;
    for (const auto& request : requests)
    {
        if (! CanReadAgain (request.input))
            continue; // read once, by the render
        try
        {
            const InputFile input (request.input);
            total += input.GetLength();
            seconds += (double) input.GetLength() / input.GetSampleRate();
        }
        catch (const RenderError&)
        {
            // reported by the render itself
        }
    }
    return total;
}

std::vector<RenderReport> RenderAll (const std::vector<RenderRequest>& requests, const ResolvedSettings& settings,
                                     const RenderOptions& options, std::ostream& err, bool errIsTerminal)
{
    // Only a bar needs the lengths beforehand (a compressed input is decoded to count them).
    double seconds = 0.0;
    // Lengths are gathered only when a bar could be shown, and the bar appears only for more than
    // 3 seconds of counted audio.
    const bool barWanted = errIsTerminal && ! options.quiet;
    const auto total = barWanted ? TotalLength (requests, seconds) : 0;
    ProgressBar progress (err, total, barWanted && seconds > progressBarAfterSeconds);

    // Sized in advance so each worker writes only its own index. The reports keep the order of the
    // requests whatever order the files finish in.
    std::vector<RenderReport> reports (requests.size());
    std::atomic<size_t> next { 0 }, finished { 0 };
    auto work = [&] {
        // next++ on the atomic hands each index to exactly one worker.
        for (size_t index = next++; index < requests.size(); index = next++)
        {
            reports[index] = RenderFile (requests[index], settings, options, progress);
            ++finished;
        }
    };

    const int cores = std::max (1, (int) std::thread::hardware_concurrency());
    // Never more threads than files; a --jobs value of 0 or below means one thread per core.
    const auto workers = (size_t) std::min ((int) requests.size(), options.jobs > 0 ? options.jobs : cores);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i)
        threads.emplace_back (work);

    // The main thread only draws, every 100 ms, until every file has finished.
    while (finished < requests.size())
    {
        progress.Draw();
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    for (auto& thread : threads)
        thread.join();

    // A last draw after join shows the final percentage before the bar is wiped.
    progress.Draw();
    progress.Clear();
    return reports;
}

//==============================================================================
// Whether two paths name the same existing file, through links and hard links alike.
bool SameFile (const juce::File& first, const juce::File& second)
{
    // stat follows links, so matching device and inode identify the same file. A missing file on
    // either side gives false, so an output not yet written always counts as distinct.
    struct stat a, b;
    return stat (first.getFullPathName().toRawUTF8(), &a) == 0 && stat (second.getFullPathName().toRawUTF8(), &b) == 0
           && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Run before anything is written. OUT must not be IN, a plot must not overwrite IN or OUT, and no
// two requests may write the same OUT; audio sent to standard output is not checked.
void CheckDistinct (const std::vector<RenderRequest>& requests)
{
    std::set<juce::File> outputs;
    for (const auto& request : requests)
    {
        if (request.output.isStandardOutput)
            continue;
        const auto& output = request.output.file;
        // The path comparison catches equal paths even before the file exists; SameFile catches
        // links and hard links.
        if (request.input == output || SameFile (request.input, output))
            throw UsageError (("OUT would replace IN: " + request.input.getFullPathName()).toStdString());
        if (request.plot == request.input || request.plot == output)
            throw UsageError (("the plot would replace " + request.plot.getFullPathName()).toStdString());
        // insert reports false for a path already taken, which makes it a usage error.
        if (! outputs.insert (output).second)
            throw UsageError (("two inputs would both write " + output.getFullPathName()).toStdString());
    }
}

void MakeDirectory (const juce::File& directory)
{
    // An existing directory is accepted; otherwise it must be created successfully.
    if (! directory.isDirectory() && ! directory.createDirectory().wasOk())
        throw RenderError (("cannot create directory " + directory.getFullPathName()).toStdString());
}

std::vector<RenderRequest> RequestsFor (const RenderOptions& options)
{
    using Task = RenderOptions::Task;
    std::vector<RenderRequest> requests;

    if (options.task == Task::RenderOne)
        requests.push_back ({ InputPathOf (options.inputs.front()), OutputTarget::FromArgument (options.output),
                              options.plotFile.isEmpty() ? juce::File() : PathOf (options.plotFile) });

    if (options.task == Task::RenderMany)
    {
        // --format names the files after the format they hold.
        const auto directory = PathOf (options.outputDirectory);
        for (const auto& input : options.inputs)
        {
            // Each output takes the input's file name inside the output directory. Its extension
            // changes only when --format names a format other than the one the name's extension
            // implies.
            auto output = directory.getChildFile (PathOf (input).getFileName());
            if (options.outputFormat && FormatOfExtension (output) != options.outputFormat)
                output = output.withFileExtension (ExtensionOf (*options.outputFormat));
            requests.push_back ({ PathOf (input), { output, false }, {} });
        }
    }

    if (options.task == Task::Demo)
    {
        const auto directory = PathOf (options.demoDirectory);
        // The demo writes its own input, output and plot into the demo directory.
        requests.push_back ({ directory.getChildFile ("demo-input.wav"), { directory.getChildFile ("demo-output.wav"), false }, directory.getChildFile ("demo.png") });
    }
    // Tasks other than these three produce no requests.
    return requests;
}

ResolvedSettings SettingsFor (const RenderOptions& options)
{
    auto assignments = options.assignments;
    if (options.task == RenderOptions::Task::Demo)
    {
        auto demo = GetDemoSettings();
        // The demo settings are placed ahead of the command line's own assignments in the list
        // passed to ResolveSettings.
        assignments.insert (assignments.begin(), demo.begin(), demo.end());
    }

    juce::MemoryBlock state;
    if (options.settingsFile.isNotEmpty())
        state = ReadSettingsFile (PathOf (options.settingsFile));
    return ResolveSettings (std::move (state), assignments);
}

// Saved as the plug-in saves them, with the rate of the first input when it is readable.
void SaveSettings (const RenderOptions& options, const ResolvedSettings& settings,
                   const std::vector<RenderRequest>& requests)
{
    auto processor = CreateProcessor();
    ApplySettings (*processor, settings);
    try
    {
        // Only an input that can be read a second time provides the rate, and a failure to open it
        // is left for the render to report.
        if (! requests.empty() && CanReadAgain (requests.front().input))
            processor->setRateAndBufferSizeDetails (InputFile (requests.front().input).GetSampleRate(),
                                                    options.blockSize);
    }
    catch (const RenderError&)
    {
        // the render reports the input
    }
    SaveSettingsFile (*processor, PathOf (options.saveSettingsFile));
}

int Render (const RenderOptions& options, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    // Settings and requests are resolved and checked before any directory or file is created.
    const auto settings = SettingsFor (options);
    const auto requests = RequestsFor (options);
    CheckDistinct (requests);

    // With the audio on standard output, every text goes to standard error.
    const bool audioOnStandardOutput = options.task == RenderOptions::Task::RenderOne
                                       && requests.front().output.isStandardOutput;
    std::ostream& text = audioOnStandardOutput ? err : out;

    if (options.task == RenderOptions::Task::RenderMany)
        MakeDirectory (PathOf (options.outputDirectory));
    if (options.task == RenderOptions::Task::Demo)
    {
        MakeDirectory (PathOf (options.demoDirectory));
        // The demo input is written here so the render can read it like any other input.
        WriteAudioFile (requests.front().input, MakeDemoSignal(), { FileFormat::Wav, 24, false }, DemoSampleRate);
    }

    if (options.saveSettingsFile.isNotEmpty())
    {
        SaveSettings (options, settings, requests);
        // With --json the summary's stream holds JSON only.
        (options.json ? err : text) << "settings saved to " << PathOf (options.saveSettingsFile).getFullPathName() << "\n";
    }
    if (requests.empty())
        return ExitSuccess;

    int status = ExitSuccess;
    for (const auto& report : RenderAll (requests, settings, options, err, errIsTerminal))
    {
        for (const auto& warning : report.warnings)
            err << warningPrefix << warning << "\n";
        if (report.error.isNotEmpty())
        {
            err << errorPrefix << report.error << "\n";
            // Across files, the larger of the two error statuses is kept.
            status = std::max (status, report.isUsageError ? (int) ExitUsageError : (int) ExitFileError);
        }
        // JSON summaries are printed for failed files too; plain summaries only for files that
        // succeeded.
        if (options.json)
            PrintJsonSummary (report, text);
        else if (report.error.isEmpty())
            PrintSummary (report, text);
    }
    return status;
}
} // namespace

int RunCommandLine (const std::vector<juce::String>& arguments, std::ostream& out, std::ostream& err,
                    bool errIsTerminal)
{
    try
    {
        const auto options = ParseArguments (arguments);
        // Help and version print to out and render nothing.
        if (options.task == RenderOptions::Task::Help)
        {
            out << GetUsageText();
            return ExitSuccess;
        }
        if (options.task == RenderOptions::Task::Version)
        {
            out << GetVersionText();
            return ExitSuccess;
        }
        return Render (options, out, err, errIsTerminal);
    }
    catch (const UsageError& failure)
    {
        err << errorPrefix << failure.what() << "\n";
        return ExitUsageError;
    }
    catch (const std::exception& failure)
    {
        err << errorPrefix << failure.what() << "\n";
        return ExitFileError;
    }
}

} // namespace KestroRender
