#include "Application.h"

#include "ArgumentParser.h"
#include "AudioFiles.h"
#include "DemoSignal.h"
#include "PlotWriter.h"
#include "ProcessorSettings.h"
#include "RenderErrors.h"
#include "RenderJob.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

namespace KestroRender
{

namespace
{
constexpr const char* errorPrefix = "kestro-render: error: ";
constexpr double progressBarAfterSeconds = 3.0; // shorter renders finish before a bar helps
constexpr int progressBarWidth = 40;

juce::File PathOf (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

struct RenderRequest
{
    juce::File input, output, plot;
};

struct RenderReport
{
    RenderRequest request;
    juce::String error; // empty when the render succeeded
    SampleFormat inputFormat, outputFormat;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 inputLength = 0;
    RenderResult result;
};

//==============================================================================
// A bar on stderr, redrawn by the main thread while workers count samples.
class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, juce::int64 totalSamples, bool show)
        : err (stream), total (std::max ((juce::int64) 1, totalSamples)), visible (show)
    {
    }

    void Add (int count) noexcept { done += count; }

    void Draw()
    {
        if (! visible)
            return;
        const int percent = (int) std::min ((juce::int64) 100, done.load() * 100 / total);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * progressBarWidth / 100;
        err << "\rkestro-render [" << std::string ((size_t) filled, '#')
            << std::string ((size_t) (progressBarWidth - filled), '.') << "] " << percent << "%" << std::flush;
    }

    void Clear()
    {
        if (visible && lastPercent >= 0)
            err << "\r" << std::string ((size_t) progressBarWidth + 24, ' ') << "\r" << std::flush;
    }

private:
    std::ostream& err;
    juce::int64 total;
    bool visible;
    std::atomic<juce::int64> done { 0 };
    int lastPercent = -1;
};

//==============================================================================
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
        report.outputFormat = ChooseOutputFormat (report.inputFormat, request.output, options.floatOutput);

        auto processor = CreateProcessor();
        ApplySettings (*processor, settings);
        RenderJob job (*processor, { report.sampleRate, report.numChannels, options.blockSize, ! options.keepLatency });

        OutputFile output (request.output, report.outputFormat, report.sampleRate, report.numChannels);
        report.result = job.Run (
            report.inputLength,
            [&input] (juce::AudioBuffer<float>& block, int count) { input.ReadNext (block, count); },
            [&output] (const juce::AudioBuffer<float>& block, int start, int count) { output.Write (block, start, count); },
            [&progress] (int count) { progress.Add (count); });

        if (request.plot != juce::File())
            WritePlot (report.result.trace,
                       { request.input.getFileName() + " -> " + request.output.getFileName(), DescribeSettings (*processor) },
                       request.plot);
        output.Commit();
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
    juce::int64 total = 0;
    seconds = 0.0;
    for (const auto& request : requests)
    {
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
    double seconds = 0.0;
    const auto total = TotalLength (requests, seconds);
    ProgressBar progress (err, total, errIsTerminal && ! options.quiet && seconds > progressBarAfterSeconds);

    std::vector<RenderReport> reports (requests.size());
    std::atomic<size_t> next { 0 }, finished { 0 };
    auto work = [&]
    {
        for (size_t index = next++; index < requests.size(); index = next++)
        {
            reports[index] = RenderFile (requests[index], settings, options, progress);
            ++finished;
        }
    };

    const int cores = std::max (1, (int) std::thread::hardware_concurrency());
    const auto workers = (size_t) std::min ((int) requests.size(), options.jobs > 0 ? options.jobs : cores);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i)
        threads.emplace_back (work);

    while (finished < requests.size())
    {
        progress.Draw();
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    for (auto& thread : threads)
        thread.join();

    progress.Draw();
    progress.Clear();
    return reports;
}

//==============================================================================
juce::String Decibels (double db)
{
    if (std::isinf (db))
        return "-inf";
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", db > -0.005 && db < 0.005 ? 0.0 : db);
    return text;
}

void PrintSummary (const RenderReport& report, std::ostream& out)
{
    const auto& result = report.result;
    char duration[32];
    std::snprintf (duration, sizeof (duration), "%.3f", (double) report.inputLength / report.sampleRate);

    out << report.request.input.getFullPathName() << " -> " << report.request.output.getFullPathName() << "\n"
        << "  " << juce::String (report.sampleRate) << " Hz, " << (report.numChannels == 1 ? "mono" : "stereo") << ", "
        << Describe (report.inputFormat) << " -> " << Describe (report.outputFormat) << ", " << duration << " s\n"
        << "  latency " << result.latency << " samples, "
        << (result.latencyCompensated ? "compensated" : "kept (output is longer by the latency)") << "\n"
        << "  input:  peak " << Decibels (result.input.PeakDb()) << " dBFS, RMS " << Decibels (result.input.RmsDb())
        << " dBFS\n"
        << "  output: peak " << Decibels (result.output.PeakDb()) << " dBFS, RMS " << Decibels (result.output.RmsDb())
        << " dBFS\n"
        << "  largest gain reduction: compressor " << Decibels (ReductionDb (result.compressorReduction))
        << " dB, limiter " << Decibels (ReductionDb (result.limiterReduction)) << " dB\n";
    if (report.request.plot != juce::File())
        out << "  plot: " << report.request.plot.getFullPathName() << "\n";
}

//==============================================================================
void CheckDistinct (const std::vector<RenderRequest>& requests)
{
    std::set<juce::File> outputs;
    for (const auto& request : requests)
    {
        if (request.input == request.output)
            throw UsageError (("OUT would replace IN: " + request.input.getFullPathName()).toStdString());
        if (request.plot == request.input || request.plot == request.output)
            throw UsageError (("the plot would replace " + request.plot.getFullPathName()).toStdString());
        if (! outputs.insert (request.output).second)
            throw UsageError (("two inputs would both write " + request.output.getFullPathName()).toStdString());
    }
}

void MakeDirectory (const juce::File& directory)
{
    if (! directory.isDirectory() && ! directory.createDirectory().wasOk())
        throw RenderError (("cannot create directory " + directory.getFullPathName()).toStdString());
}

std::vector<RenderRequest> RequestsFor (const RenderOptions& options)
{
    using Task = RenderOptions::Task;
    std::vector<RenderRequest> requests;

    if (options.task == Task::RenderOne)
        requests.push_back ({ PathOf (options.inputs.front()), PathOf (options.output),
                              options.plotFile.isEmpty() ? juce::File() : PathOf (options.plotFile) });

    if (options.task == Task::RenderMany)
    {
        const auto directory = PathOf (options.outputDirectory);
        for (const auto& input : options.inputs)
            requests.push_back ({ PathOf (input), directory.getChildFile (PathOf (input).getFileName()), {} });
    }

    if (options.task == Task::Demo)
    {
        const auto directory = PathOf (options.demoDirectory);
        requests.push_back ({ directory.getChildFile ("demo-input.wav"), directory.getChildFile ("demo-output.wav"),
                              directory.getChildFile ("demo.png") });
    }
    return requests;
}

ResolvedSettings SettingsFor (const RenderOptions& options)
{
    auto assignments = options.assignments;
    if (options.task == RenderOptions::Task::Demo)
    {
        auto demo = GetDemoSettings();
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
        if (! requests.empty())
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
    const auto settings = SettingsFor (options);
    const auto requests = RequestsFor (options);
    CheckDistinct (requests);

    if (options.task == RenderOptions::Task::RenderMany)
        MakeDirectory (PathOf (options.outputDirectory));
    if (options.task == RenderOptions::Task::Demo)
    {
        MakeDirectory (PathOf (options.demoDirectory));
        WriteAudioFile (requests.front().input, MakeDemoSignal(), { FileFormat::Wav, 24, false }, DemoSampleRate);
    }

    if (options.saveSettingsFile.isNotEmpty())
    {
        SaveSettings (options, settings, requests);
        out << "settings saved to " << PathOf (options.saveSettingsFile).getFullPathName() << "\n";
    }
    if (requests.empty())
        return ExitSuccess;

    int status = ExitSuccess;
    for (const auto& report : RenderAll (requests, settings, options, err, errIsTerminal))
    {
        if (report.error.isEmpty())
        {
            PrintSummary (report, out);
            continue;
        }
        err << errorPrefix << report.error << "\n";
        status = ExitFileError;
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
        if (options.task == RenderOptions::Task::Help)
        {
            out << GetUsageText();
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
