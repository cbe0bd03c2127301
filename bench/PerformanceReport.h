// Turns the JSON output of a CompressorBench run (aggregates of repetitions) into the measured
// part of docs/performance.md and the bar chart docs/performance.png. Every "x floor" figure is
// the median of the ratios measured against a floor burst run just before each measured burst.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <vector>
namespace PerformanceReport
{
// One benchmark's figures, keyed by its name with any "/manual_time" suffix removed. An entry that
// reported an error keeps its message, and allocationsPerBlock stays at -1 when the run gave no
// allocs_per_block count.
struct Result
{
    juce::String name;
    double nsPerFrame = 0.0;
    // The cost per frame of the floor burst run alongside this benchmark. ratioToFloor is the
    // median of the per-burst ratios, so it need not equal nsPerFrame divided by this value.
    double floorNsPerFrame = 0.0;
    double ratioToFloor = 0.0;
    double allocationsPerBlock = -1.0; // -1: not counted
    juce::String label;                // the settings as the plug-in read them back
    juce::String error;

    // A result counts only with an empty error and a positive cost. A default Result is therefore
    // unmeasured, and so is a name whose only entries were non-median aggregates, because Add
    // creates the row before it returns early.
    bool Measured() const { return error.isEmpty() && nsPerFrame > 0.0; }
};

// Holds one Result per distinct name. Later entries with the same name write into the same Result
// instead of adding rows.
class Results
{
public:
    // If "benchmarks" is missing or is not an array, no results are added and every lookup misses.
    // The caller then stops because there is no floor.
    explicit Results (const juce::var& json) : context (json["context"])
    {
        if (auto* benchmarks = json["benchmarks"].getArray())
            for (const auto& entry : *benchmarks)
                Add (entry);
    }

    // Linear search by exact name. The vector grows only in Add, which is called only from the
    // constructor, so the pointers returned stay valid for the object's lifetime.
    const Result* Find (const juce::String& name) const
    {
        for (const auto& result : results)
            if (result.name == name)
                return &result;
        return nullptr;
    }

    // A measured result, or an empty one (all zero) when it is missing or failed.
    Result Get (const juce::String& name) const
    {
        const auto* result = Find (name);
        // Returns a copy. A missing result and a failed one look the same here, so the tables that
        // must show an error message use Find instead.
        return result != nullptr && result->Measured() ? *result : Result {};
    }

    // Read by MeasuredSection for "load_avg", "date" and "num_cpus".
    const juce::var context;

private:
    void Add (const juce::var& entry)
    {
        // Google Benchmark gives aggregate entries a suffixed "name" but the plain "run_name", so
        // preferring run_name puts repetitions and their aggregates on one Result. If the string
        // has no "/manual_time", upToLastOccurrenceOf keeps the whole of it.
        const auto runName = entry.hasProperty ("run_name") ? entry["run_name"].toString() : entry["name"].toString();
        const auto name = runName.upToLastOccurrenceOf ("/manual_time", false, false);
        auto& result = FindOrAdd (name);

        // Figures stored earlier are left in place. Any later median still fills them in, but
        // Measured() stays false while the error is set.
        if ((bool) entry["error_occurred"])
        {
            result.error = entry["error_message"].toString();
            return;
        }

        // Single runs carry no aggregate name; of the aggregates, only the median is used.
        const auto aggregate = entry["aggregate_name"].toString();
        // For example, "mean", "stddev" and "cv" entries are skipped. Their NaN fields are the
        // ones Write turns into null.
        if (aggregate.isNotEmpty() && aggregate != "median")
            return;

        // A missing property converts to 0, which leaves the result unmeasured.
        result.nsPerFrame = entry["ns_per_frame"];
        result.floorNsPerFrame = entry["floor_ns_per_frame"];
        result.ratioToFloor = entry["ratio_to_floor"];
        result.label = entry["label"].toString();
        // Without this property the count stays at -1. ProcessorTable then prints "-1" and reports
        // the case as not met.
        if (entry.hasProperty ("allocs_per_block"))
            result.allocationsPerBlock = entry["allocs_per_block"];
    }

    // Adds a row the first time a name is seen, so the order of results follows the order of first
    // appearance in the JSON.
    Result& FindOrAdd (const juce::String& name)
    {
        for (auto& result : results)
            if (result.name == name)
                return result;
        results.emplace_back();
        results.back().name = name;
        return results.back();
    }

    std::vector<Result> results;
};

//==============================================================================
struct Case
{
    // The name exactly as Results stores it. label is the row text, and maximumRatio is the upper
    // bound on ratioToFloor where a table checks one.
    const char* benchmark;
    const char* label;
    double maximumRatio; // to the floor
};

// The local static is built on first call and shared afterwards. The rows appear in the table and
// the chart in this order.
inline const std::vector<Case>& ProcessorCases()
{
    static const std::vector<Case> cases = {
        { "processBlock/hard_defaults", "Hard, defaults", 0.45 },
        { "processBlock/soft_4to1_minus20dB", "Soft, 4:1, -20 dB", 0.7 },
        { "processBlock/hard_4to1_minus20dB_bands6dB", "Hard, 4:1, -20 dB, bands \xc2\xb1"
                                                       "6 dB",
          1.0 },
        { "processBlock/mean_square", "mean square (mode 2)", 1.0 },
        { "processBlock/sine_magnitudes", "sine of magnitudes (mode 3)", 1.0 },
        { "processBlock/sine_energies", "sine of energies (mode 4)", 1.0 },
        { "processBlock/pass_through", "pass-through (mode 7)", 1.0 },
        { "processBlock/limiter_on", "limiter on", 1.0 },
        { "processBlock/extreme_on", "extreme on", 1.0 },
        { "processBlock/bypassed", "bypassed", 0.1 },
    };
    return cases;
}

// The processor base's oversampler alone at each vector width, widest first. The limit of the
// wide paths holds for the widest the machine runs; the SSE2 baseline has its own.
inline constexpr double widestOversamplerLimit = 0.12;

// Order matters. OversamplerTable gives the wide limit only to the first measured case that
// carries it, and ChartBars charts only the first measured case. A maximumRatio of 0 shows no
// limit and no verdict.
inline const std::vector<Case>& OversamplerCases()
{
    static const std::vector<Case> cases = {
        { "oversampler/avx512", "AVX-512, 16 lanes", widestOversamplerLimit },
        { "oversampler/avx2", "AVX2, 8 lanes", widestOversamplerLimit },
        { "oversampler/sse2", "SSE2, 4 lanes", 0.2 },
        { "oversampler/portable", "portable, one sample at a time", 0.0 },
    };
    return cases;
}

// Benchmark names and labels differ for two rows. PeerTable prints the label and looks results up
// by the benchmark name.
inline const std::vector<Case>& PeerCases()
{
    static const std::vector<Case> cases = {
        { "peer/LSP Compressor Stereo, 4:1, -20 dB", "LSP Compressor Stereo, 4:1, -20 dB", 0.0 },
        { "peer/Calf Compressor, 4:1, -20 dB", "Calf Compressor, 4:1, -20 dB", 0.0 },
        { "peer/LSP Limiter Stereo, Full x4(3L), -20 dB", "LSP Limiter Stereo, 4x, -20 dB", 0.0 },
        { "peer/Calf Limiter, oversampling 4, -20 dB", "Calf Limiter, 4x, -20 dB", 0.0 },
    };
    return cases;
}

// The in-process cases that also run as the packaged VST3, through JUCE's VST3 hosting.
inline const std::vector<Case>& HostedCases()
{
    // These names are bare. HostedTable looks them up with "processBlock/" and "vst3/" prefixed,
    // and ChartBars with "vst3/".
    static const std::vector<Case> cases = {
        { "hard_defaults", "Hard, defaults", 0.0 },
        { "soft_4to1_minus20dB", "Soft, 4:1, -20 dB", 0.0 },
        { "mean_square", "mean square (mode 2)", 0.0 },
        { "limiter_on", "limiter on", 0.0 },
    };
    return cases;
}

// The 48 kHz, block-512 floor. Write produces nothing without it, and ChartBars draws it as the
// bar at ratio 1.
inline const char* const floorName = "floor/48000/512";

inline juce::String Format (double value, int decimals)
{
    // With 0 decimals the value is rounded to an integer: Format (2.6, 0) gives "3", and an
    // uncounted allocation figure of -1 gives "-1".
    return decimals > 0 ? juce::String (value, decimals) : juce::String (juce::roundToInt (value));
}
// The failing verdict is bolded in the markdown.
inline juce::String Verdict (bool met) { return met ? "met" : "**not met**"; }

//==============================================================================
inline juce::String ProcessorTable (const Results& results)
{
    juce::String text;
    text << "| case | ns per host frame | \xc3\x97 floor | limit | allocations per block after the first | |\n"
         << "|---|---:|---:|---:|---:|---|\n";

    // Each floor gets a row only when measured. The rate column is chosen by whether the name
    // contains "44100".
    for (const char* floor : { "floor/48000/512", "floor/44100/512" })
        if (const auto result = results.Get (floor); result.Measured())
            text << "| the floor alone, " << (juce::String (floor).contains ("44100") ? "44.1" : "48") << " kHz | "
                 << Format (result.nsPerFrame, 1) << " | 1 | | | |\n";

    for (const auto& c : ProcessorCases())
    {
        const auto result = results.Get (c.benchmark);
        if (! result.Measured())
        {
            text << "| " << c.label << " | not measured | | | | |\n";
            continue;
        }
        // Met needs both the ratio within the limit and exactly zero allocations. Ratio 0.40 with
        // 0 allocations meets 0.45, but the same ratio with no count (-1) does not.
        const bool met = result.ratioToFloor <= c.maximumRatio && result.allocationsPerBlock == 0.0;
        text << "| " << c.label << " | " << Format (result.nsPerFrame, 1) << " | " << Format (result.ratioToFloor, 3)
             << " | \xe2\x89\xa4 " << Format (c.maximumRatio, 2) << " | " << Format (result.allocationsPerBlock, 0)
             << " | " << Verdict (met) << " |\n";
    }
    return text;
}

inline juce::String OversamplerTable (const Results& results)
{
    juce::String text;
    text << "| instruction set | ns per host frame | \xc3\x97 floor | limit | |\n|---|---:|---:|---:|---|\n";
    // Becomes true after the first measured case that carries the wide-path limit.
    bool widestSeen = false;
    for (const auto& c : OversamplerCases())
    {
        const auto* result = results.Find (c.benchmark);
        if (result == nullptr || ! result->Measured())
        {
            // Distinguishes a case that reported an error from one absent from the results.
            text << "| " << c.label << " | " << (result != nullptr && result->error.isNotEmpty() ? result->error : "not run")
                 << " | | | |\n";
            continue;
        }
        double limit = c.maximumRatio;
        // Recognised by exact equality, which holds because the table stores this same constant.
        // If the 16-lane case is missing, the 8-lane case receives the limit; if both ran, the
        // 8-lane case shows none.
        if (limit == widestOversamplerLimit)
        {
            limit = widestSeen ? 0.0 : limit;
            widestSeen = true;
        }
        text << "| " << c.label << " | " << Format (result->nsPerFrame, 1) << " | " << Format (result->ratioToFloor, 3);
        // A limit of 0, whether from the portable case or a later wide case, leaves the limit and
        // verdict cells empty.
        if (limit > 0.0)
            text << " | \xe2\x89\xa4 " << Format (limit, 2) << " | " << Verdict (result->ratioToFloor <= limit) << " |\n";
        else
            text << " | | |\n";
    }
    return text;
}

// Each block size is measured against the floor in blocks of 512 alongside, so the ratio of two
// block sizes' "x floor" figures is free of the machine's drift between their runs.
inline juce::String BlockSizeTable (const Results& results)
{
    // Every row is divided by this reference. If it is unmeasured, toReference yields 0 and the
    // verdict below is not met.
    const auto reference = results.Get ("block/hard_defaults/512");
    auto toReference = [&] (const Result& result) { return reference.ratioToFloor > 0.0 ? result.ratioToFloor / reference.ratioToFloor : 0.0; };

    juce::String text;
    text << "| block | Hard defaults, ns per frame | floor (block 512), ns per frame | \xc3\x97 floor | \xc3\x97 block 512 |\n"
         << "|---:|---:|---:|---:|---:|\n";
    for (int block : { 32, 128, 512, 2048 })
    {
        // Missing sizes print zeros, because Get returns an empty Result.
        const auto result = results.Get ("block/hard_defaults/" + juce::String (block));
        text << "| " << block << " | " << Format (result.nsPerFrame, 1) << " | " << Format (result.floorNsPerFrame, 1)
             << " | " << Format (result.ratioToFloor, 3) << " | " << Format (toReference (result), 3) << " |\n";
    }

    // Example: block 32 at 0.52 times the floor and block 512 at 0.45 gives 1.156, within 1.3, so
    // the verdict is met.
    const double ratio = toReference (results.Get ("block/hard_defaults/32"));
    text << "\nBlock 32 against block 512: " << Format (ratio, 3) << " (limit 1.3): " << Verdict (ratio > 0.0 && ratio <= 1.3)
         << ".\n";
    return text;
}

inline juce::String InputTable (const Results& results)
{
    // Each figure is taken against its own floor blocks, so the comparison is free of drift.
    const auto normal = results.Get ("input/hard_defaults/normal");
    juce::String text;
    text << "| input | ns per frame | \xc3\x97 floor | \xc3\x97 normal input | limit | |\n|---|---:|---:|---:|---:|---|\n";
    for (const char* kind : { "normal", "denormal", "silent" })
    {
        const auto result = results.Get ("input/hard_defaults/" + juce::String (kind));
        // The normal row always shows 1 when measured. Example: denormal at 0.48 against normal at
        // 0.45 gives 1.067, within 1.10.
        const double ratio = normal.ratioToFloor > 0.0 ? result.ratioToFloor / normal.ratioToFloor : 0.0;
        text << "| " << kind << " | " << Format (result.nsPerFrame, 1) << " | " << Format (result.ratioToFloor, 3) << " | "
             << Format (ratio, 3) << " | \xe2\x89\xa4 1.10 | " << Verdict (ratio > 0.0 && ratio <= 1.1) << " |\n";
    }
    return text;
}

// A label's "|" would end the table cell.
inline juce::String Cell (const juce::String& text) { return text.replace ("|", "/"); }

// The in-process side uses Get, so a failure there prints zeros. The hosted side uses Find, so its
// error text can fill the row.
inline juce::String HostedTable (const Results& results)
{
    juce::String text;
    text << "| case | in-process, ns per host frame | \xc3\x97 floor | hosted VST3, ns per host frame | \xc3\x97 floor "
         << "| hosted VST3, allocations per block | settings read back from the hosted VST3 |\n"
         << "|---|---:|---:|---:|---:|---:|---|\n";
    for (const auto& c : HostedCases())
    {
        const auto inProcess = results.Get ("processBlock/" + juce::String (c.benchmark));
        // The VST3 run stores the settings it read back in label.
        const auto* hosted = results.Find ("vst3/" + juce::String (c.benchmark));
        text << "| " << c.label << " | " << Format (inProcess.nsPerFrame, 1) << " | " << Format (inProcess.ratioToFloor, 3)
             << " | ";
        if (hosted == nullptr || ! hosted->Measured())
            text << (hosted != nullptr && hosted->error.isNotEmpty() ? Cell (hosted->error) : juce::String ("not run"))
                 << " | | | |\n";
        else
            text << Format (hosted->nsPerFrame, 1) << " | " << Format (hosted->ratioToFloor, 3) << " | "
                 << Format (hosted->allocationsPerBlock, 0) << " | " << Cell (hosted->label) << " |\n";
    }
    return text;
}

inline juce::String PeerTable (const Results& results)
{
    // Only the soft case has its read-back label printed. The Hard row leaves that cell empty.
    const auto ours = results.Get ("processBlock/hard_defaults");
    const auto soft = results.Get ("processBlock/soft_4to1_minus20dB");
    juce::String text;
    text << "| plug-in | ns per host frame | \xc3\x97 floor | settings read back after the warm-up |\n|---|---:|---:|---|\n";
    text << "| this compressor, Hard, defaults | " << Format (ours.nsPerFrame, 1) << " | " << Format (ours.ratioToFloor, 3)
         << " | |\n";
    text << "| this compressor, Soft, 4:1, -20 dB | " << Format (soft.nsPerFrame, 1) << " | "
         << Format (soft.ratioToFloor, 3) << " | " << Cell (soft.label) << " |\n";
    for (const auto& c : PeerCases())
    {
        const auto* peer = results.Find (c.benchmark);
        // Three outcomes: not run, an error message, or the figures. A peer that has only
        // non-median aggregates prints zeros here.
        if (peer == nullptr)
            text << "| " << c.label << " | not run | | |\n";
        else if (peer->error.isNotEmpty())
            text << "| " << c.label << " | " << Cell (peer->error) << " | | |\n";
        else
            text << "| " << c.label << " | " << Format (peer->nsPerFrame, 1) << " | " << Format (peer->ratioToFloor, 3)
                 << " | " << Cell (peer->label) << " |\n";
    }
    return text;
}

//==============================================================================
// JUCE draws no text with a family that is not installed: take the first one that is.
inline juce::String ChartFontFamily()
{
    // If none of the preferred families is installed, the first installed family is used. An empty
    // list leaves the family empty.
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const char* family : { "Nimbus Sans", "Liberation Sans", "DejaVu Sans" })
        if (installed.contains (family))
            return family;
    return installed.isEmpty() ? juce::String() : installed[0];
}

struct Bar
{
    juce::String label;
    double nsPerFrame;
    double ratioToFloor;
    juce::Colour colour;
};

inline std::vector<Bar> ChartBars (const Results& results)
{
    // Bars are pushed in chart order, from the top row down. The colour distinguishes the floor,
    // this processor, the hosted VST3 and the peers.
    const juce::Colour floorColour (0xff9a9a94), ours (0xff18458f), hosted (0xff6f93cf), peers (0xffe8891c);
    std::vector<Bar> bars;
    if (const auto floor = results.Get (floorName); floor.Measured())
        bars.push_back ({ "the floor: JUCE's oversampler alone", floor.nsPerFrame, 1.0, floorColour });
    // The cases are ordered widest first, so the first measured one is the path the processor runs
    // on this machine.
    for (const auto& c : OversamplerCases())
        if (const auto result = results.Get (c.benchmark); result.Measured())
        {
            bars.push_back ({ "our oversampler alone", result.nsPerFrame, result.ratioToFloor, ours });
            break; // the widest the machine runs, the one the processor uses
        }
    for (const auto& c : ProcessorCases())
        if (const auto result = results.Get (c.benchmark); result.Measured())
            bars.push_back ({ juce::String::fromUTF8 (c.label), result.nsPerFrame, result.ratioToFloor, ours });
    for (const auto& c : HostedCases())
        if (const auto result = results.Get ("vst3/" + juce::String (c.benchmark)); result.Measured())
            bars.push_back ({ juce::String (c.label) + ", hosted VST3", result.nsPerFrame, result.ratioToFloor, hosted });
    for (const auto& c : PeerCases())
        if (const auto result = results.Get (c.benchmark); result.Measured())
            bars.push_back ({ c.label, result.nsPerFrame, result.ratioToFloor, peers });
    return bars;
}

// Bars in multiples of the floor (the figure that is robust to the machine's load), the
// nanoseconds in the labels.
inline bool WriteChart (const std::vector<Bar>& bars, const juce::File& file)
{
    // Pixel layout: left holds the labels and right leaves room for the value text after the
    // longest bar.
    constexpr int width = 1000, rowHeight = 30, top = 64, left = 300, right = 170, bottom = 44;
    // The height grows by one row per bar. With no bars the image is 108 pixels tall, 64 plus 44.
    const int height = top + rowHeight * (int) bars.size() + bottom;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xfffafaf8));

    const auto family = ChartFontFamily();
    auto text = [&] (const juce::String& s, juce::Rectangle<float> area, float size, juce::Justification where, bool bold) {
        g.setFont (juce::Font (family, size, bold ? juce::Font::bold : juce::Font::plain));
        g.drawText (s, area, where, true);
    };

    // Starting at 1.25 keeps the axis past the floor's 1.0 line. Any bar above that stretches the
    // scale instead.
    double largest = 1.25;
    for (const auto& bar : bars)
        largest = juce::jmax (largest, bar.ratioToFloor);
    const auto plotWidth = (float) (width - left - right);
    // Maps a ratio linearly onto the 530-pixel plot. With largest at 1.25, ratio 1 lands at 300 +
    // 0.8 × 530 = 724, and ratio 1.25 at 830.
    auto xOf = [&] (double ratio) { return (float) left + (float) (ratio / largest) * plotWidth; };
    const auto plotBottom = (float) (height - bottom);
    const auto times = juce::String::fromUTF8 ("\xc3\x97");

    g.setColour (juce::Colour (0xff202124));
    text ("Cost per stereo host frame against JUCE's oversampler alone (the floor), 48 kHz, block 512",
          { 20.0f, 16.0f, (float) width - 40.0f, 28.0f }, 18.0f, juce::Justification::centredLeft, true);

    // One grid line per 0.25, with the epsilon keeping a line that falls exactly on largest. Even
    // quarters are labelled, and quarter 4, the floor's 1.0, is drawn darker.
    for (int quarter = 1; quarter * 0.25 <= largest + 1.0e-9; ++quarter)
    {
        const double step = quarter * 0.25;
        const float x = xOf (step);
        const bool labelled = quarter % 2 == 0;
        g.setColour (juce::Colour (quarter == 4 ? 0xff76766f : (labelled ? 0xffd0d0ca : 0xffe6e6e0)));
        g.drawVerticalLine ((int) x, (float) top - 8.0f, plotBottom);
        if (labelled)
        {
            g.setColour (juce::Colour (0xff5f6368));
            // Whole multiples print with no decimals, such as "1" and "2". Halves print with one
            // decimal, such as "0.5" and "1.5".
            text (Format (step, quarter % 4 == 0 ? 0 : 1) + times + " floor", { x - 50.0f, plotBottom + 6.0f, 100.0f, 20.0f },
                  14.0f, juce::Justification::centred, false);
        }
    }

    for (size_t i = 0; i < bars.size(); ++i)
    {
        const auto& bar = bars[i];
        const float y = (float) top + (float) i * (float) rowHeight;
        g.setColour (juce::Colour (0xff202124));
        text (bar.label, { 10.0f, y, (float) left - 20.0f, (float) rowHeight }, 15.0f, juce::Justification::centredRight,
              false);
        g.setColour (bar.colour);
        // The width runs from the plot's left edge to the bar's ratio, so a ratio of 0 draws
        // nothing.
        g.fillRect (juce::Rectangle<float> ((float) left, y + 5.0f, xOf (bar.ratioToFloor) - (float) left,
                                            (float) rowHeight - 10.0f));
        g.setColour (juce::Colour (0xff202124));
        // The value text starts 6 pixels past the bar's end and shows the ratio beside the rounded
        // nanoseconds.
        text (Format (bar.ratioToFloor, 2) + times + "  (" + Format (bar.nsPerFrame, 0) + " ns)",
              { xOf (bar.ratioToFloor) + 6.0f, y, (float) right + 40.0f, (float) rowHeight }, 14.0f,
              juce::Justification::centredLeft, false);
    }

    // juce::FileOutputStream writes after the end of an existing file, so the old chart is removed
    // first to avoid appending to it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // False when the file cannot be opened or the PNG encoding fails.
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

//==============================================================================
inline const juce::String beginMarker = "<!-- measured: begin (written by scripts/bench.sh) -->";
// Write locates the section by the first occurrence of each marker, so both must match the
// document's text exactly.
inline const juce::String endMarker = "<!-- measured: end -->";

// The returned text includes both markers, so Write can splice it in place of the old section
// along with its markers.
inline juce::String MeasuredSection (const Results& results)
{
    juce::String text;
    text << beginMarker << "\n\n";
    juce::StringArray load;
    // Three averages when the context has them. Otherwise the start figures are empty.
    if (auto* averages = results.context["load_avg"].getArray())
        for (const auto& average : *averages)
            load.add (Format ((double) average, 2));

    // The report is written right after the run: the load now is the load at its end.
    const auto loadAtEnd = juce::StringArray::fromTokens (juce::File ("/proc/loadavg").loadFileAsString(), false);

    // On Linux, the first three tokens of /proc/loadavg are the 1, 5 and 15 minute averages. An
    // unreadable file leaves the end figures empty.
    text << "Measured " << results.context["date"].toString() << " on " << juce::SystemStats::getCpuModel().trim() << " ("
         << results.context["num_cpus"].toString() << " cores; load average (1, 5, 15 min) at the start "
         << load.joinIntoString (", ") << ", at the end " << loadAtEnd.joinIntoString (", ", 0, 3)
         << "), Release build, stereo, 48 kHz unless said; medians of the repetitions. Each \xc3\x97 floor figure is "
         << "the median ratio to the floor measured in bursts alongside, on the same input.\n\n";
    text << "![Cost per host frame](performance.png)\n\n";
    // The section order here is the order of the headings in the document.
    text << "### The whole processor against the floor (block 512)\n\n"
         << ProcessorTable (results) << "\n";
    text << "### The processor's own oversampler against the floor (block 512)\n\n"
         << OversamplerTable (results) << "\n";
    text << "### Block sizes\n\n"
         << BlockSizeTable (results) << "\n";
    text << "### Denormal-range and silent input (Hard, defaults)\n\n"
         << InputTable (results) << "\n";
    text << "### This plug-in hosted as a VST3 beside the in-process figures (block 512)\n\n"
         << HostedTable (results)
         << "\n";
    text << "### Peers: the same input in the same run, hosted through JUCE's LV2 format\n\n"
         << PeerTable (results)
         << "\n";
    text << endMarker;
    return text;
}

// Replaces the measured section of docs/performance.md, keeping the text around it, and draws
// docs/performance.png.
inline bool Write (const juce::File& resultsFile, const juce::File& docsFolder)
{
    // Google Benchmark writes a coefficient of variation of 0 / 0 as a bare NaN, which is not
    // JSON; those aggregates are not used here.
    const auto text = resultsFile.loadFileAsString().replace (": NaN", ": null").replace (": -nan", ": null");
    // Text that fails to parse yields no benchmarks, which surfaces below as a missing floor.
    const auto json = juce::JSON::parse (text);
    const Results results (json);
    const auto floor = results.Get (floorName);
    // Without a floor, no ratio means anything, so neither file is touched.
    if (! floor.Measured())
    {
        std::fprintf (stderr, "no floor measurement in %s\n", resultsFile.getFullPathName().toRawUTF8());
        return false;
    }

    docsFolder.createDirectory();
    const auto markdown = docsFolder.getChildFile ("performance.md");
    // A missing document starts from a bare heading.
    auto document = markdown.existsAsFile() ? markdown.loadFileAsString() : juce::String ("# Performance\n");
    if (! document.contains (beginMarker) || ! document.contains (endMarker))
        document = document.trimEnd() + "\n\n" + beginMarker + "\n" + endMarker + "\n";

    // Neither part includes its marker. Everything between the markers is discarded, and
    // MeasuredSection supplies both markers again.
    const auto before = document.upToFirstOccurrenceOf (beginMarker, false, false);
    const auto after = document.fromFirstOccurrenceOf (endMarker, false, false);
    // JUCE writes CRLF unless told otherwise; the repository keeps LF.
    if (! markdown.replaceWithText (before + MeasuredSection (results) + after, false, false, "\n"))
        return false;

    // The chart is drawn only once the markdown has been written, and its success becomes the
    // result.
    return WriteChart (ChartBars (results), docsFolder.getChildFile ("performance.png"));
}
} // namespace PerformanceReport
