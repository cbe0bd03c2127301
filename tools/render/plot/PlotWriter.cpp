// Draws a render's levels and gain reduction over time (see PlotWriter.h).
#include "PlotWriter.h"

#include "OutputTarget.h"
#include "PlatformServices.h"
#include "RenderErrors.h"
#include "UnitConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KestroRender
{

namespace
{
namespace PlotColours
{
// Colours are ARGB, with the alpha byte first. The output peak and compressor colours are partly
// transparent, so whatever was filled earlier shows through them.
constexpr juce::uint32 background = 0xfffafaf8;
constexpr juce::uint32 panel = 0xffffffff;
constexpr juce::uint32 grid = 0xffe4e4e0;
constexpr juce::uint32 frame = 0xffa8a8a2;
constexpr juce::uint32 text = 0xff202124;
constexpr juce::uint32 mutedText = 0xff5f6368;
constexpr juce::uint32 inputPeak = 0xffd2d2cc;
constexpr juce::uint32 inputRms = 0xff76766f;
constexpr juce::uint32 outputPeak = 0x993a74d0;
constexpr juce::uint32 outputRms = 0xff18458f;
constexpr juce::uint32 compressor = 0xcce8891c;
constexpr juce::uint32 limiter = 0xffcc2b2b;
} // namespace PlotColours

// The level panel's floor. Silent windows give log10(0) = -infinity, and YOf clamps that onto this
// floor.
constexpr float levelFloorDb = -60.0f;
// The reduction panel's bottom when the typical reduction goes deeper than the -24 dB choice in
// ReductionBottom.
constexpr float deepestReductionDb = -48.0f;
// ReductionBottom sizes its axis by the element at 98% of the sorted values, so the deepest 2% of
// moments may be drawn clipped to the floor.
constexpr double reductionQuantile = 0.98;

// Draws text only when a typeface is installed.
class TextPainter
{
public:
    // The family is resolved once per painter, so one DrawPlot call looks up the installed
    // typefaces only once.
    explicit TextPainter (juce::Graphics& graphics) : g (graphics), family (ChoosePlotFontFamily()) {}

    void Draw (const juce::String& text, juce::Rectangle<float> area, float height, juce::Justification justification,
               juce::uint32 colour, bool bold = false)
    {
        // An empty family means no typeface is installed, so every label is skipped and the lines
        // and fills are still drawn.
        if (family.isEmpty())
            return;
        g.setColour (juce::Colour (colour));
        g.setFont (juce::Font (family, height, bold ? juce::Font::bold : juce::Font::plain));
        g.drawText (text, area, justification, true);
    }

private:
    juce::Graphics& g;
    juce::String family;
};

// A panel's value axis: dB from `bottomDb` to `topDb` over the panel's height.
struct Panel
{
    juce::Rectangle<float> area;
    float topDb;
    float bottomDb;

    float YOf (double db) const
    {
        // NaN is sent to the floor and infinities are clamped to the range. For example, with
        // topDb 0 and bottomDb -60, a value of -30 dB lands halfway down the area, because jmap
        // sends topDb to the top edge.
        const double limited = juce::jlimit ((double) bottomDb, (double) topDb, std::isnan (db) ? (double) bottomDb : db);
        return juce::jmap ((float) limited, topDb, bottomDb, area.getY(), area.getBottom());
    }
};

// Reduces points to one value per pixel column: the largest, or the mean.
std::vector<float> PerColumn (const std::vector<float>& points, int columns, bool mean)
{
    // An empty input gives one zero per column, which the dB conversions turn into -infinity and
    // so onto the panel floor.
    std::vector<float> values ((size_t) columns, 0.0f);
    if (points.empty())
        return values;

    // Column c covers the points [c*ppc, (c+1)*ppc). With 1000 points and 400 columns, ppc is 2.5,
    // column 0 takes points 0..1 and column 1 takes points 2..4. With 100 points and 400 columns,
    // ppc is 0.25 and neighbouring columns repeat the same point.
    const double pointsPerColumn = (double) points.size() / columns;
    for (int column = 0; column < columns; ++column)
    {
        const auto first = (size_t) (column * pointsPerColumn);
        // Forcing last to at least first + 1 keeps every range non-empty, so the mean never
        // divides by zero. first stays below points.size() because column < columns.
        const auto last = std::max (first + 1, std::min (points.size(), (size_t) ((column + 1) * pointsPerColumn)));
        double sum = 0.0;
        // Starting from 0 suits the non-negative amplitudes, mean squares and reductions passed
        // in; a negative value would read as 0 in max mode.
        float largest = 0.0f;
        for (auto i = first; i < last; ++i)
        {
            sum += points[i];
            largest = std::max (largest, points[i]);
        }
        values[(size_t) column] = mean ? (float) (sum / (double) (last - first)) : largest;
    }
    return values;
}

// These work on linear values: amplitude uses 20*log10 and mean square uses 10*log10. An amplitude
// of 0.5 gives about -6.02 dB, and a zero gives -infinity.
double AmplitudeDb (float amplitude) { return 20.0 * std::log10 ((double) amplitude); }
double PowerDb (float meanSquare) { return 10.0 * std::log10 ((double) meanSquare); }

juce::Path TraceOutline (const Panel& panel, const std::vector<float>& columns, double (*toDb) (float))
{
    juce::Path outline;
    for (size_t column = 0; column < columns.size(); ++column)
    {
        // Each value is placed at the centre of its pixel column, so the outline spans exactly
        // `columns` pixels from the panel's left edge.
        const float x = panel.area.getX() + (float) column + 0.5f;
        const float y = panel.YOf (toDb (columns[column]));
        if (column == 0)
            outline.startNewSubPath (x, y);
        else
            outline.lineTo (x, y);
    }
    return outline;
}

// The outline closed down (or up) to the given edge of the panel, for a filled area.
juce::Path FilledTo (juce::Path outline, float edgeY)
{
    // The path is taken by value, so the caller's outline stays open for reuse. An empty outline
    // has no bounds to close against.
    if (outline.isEmpty())
        return outline;
    // The x values only increase, so the bounds' left and right edges are the first and last
    // points, and the two added lines drop straight down (or up) to edgeY before closing.
    const auto bounds = outline.getBounds();
    outline.lineTo (bounds.getRight(), edgeY);
    outline.lineTo (bounds.getX(), edgeY);
    outline.closeSubPath();
    return outline;
}

float NiceStep (double span, int maximumTicks, std::initializer_list<double> candidates)
{
    // Candidates must ascend. The first step giving at most maximumTicks intervals wins. For
    // example, a span of 84 dB with at most 8 ticks rejects 6 (14 intervals) and returns 12 (7
    // intervals). If none fits, the largest candidate is used.
    for (const double step : candidates)
        if (span / step <= maximumTicks)
            return (float) step;
    return (float) *(candidates.end() - 1);
}

juce::String TimeLabel (double seconds, double step, double duration)
{
    // Runs of two minutes or more get m:ss labels, so 125 s reads "2:05".
    if (duration >= 120.0)
    {
        const int whole = juce::roundToInt (seconds);
        return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
    }
    // Rounding to a multiple of step removes the drift from repeatedly adding a fractional step,
    // so the third tick of 0.1 reads 0.3 rather than 0.30000000000000004.
    return FormatNumber (std::round (seconds / step) * step) + " s";
}

void DrawDbGrid (juce::Graphics& g, TextPainter& text, const Panel& panel, float step)
{
    // The loop starts at the highest multiple of step not above topDb. The 0.01 tolerance keeps
    // the bottom line despite float error. For example, top 24, bottom -60 and step 12 give lines
    // at 24, 12, 0, ..., -60.
    for (float db = std::floor (panel.topDb / step) * step; db >= panel.bottomDb - 0.01f; db -= step)
    {
        const float y = panel.YOf (db);
        g.setColour (juce::Colour (PlotColours::grid));
        g.drawHorizontalLine (juce::roundToInt (y), panel.area.getX(), panel.area.getRight());
        const auto label = db > 0.0f ? "+" + FormatNumber (db) : FormatNumber (db + 0.0f); // no "-0"
        // Labels sit in the 58 px left of the panel; DrawPlot's 78 px left margin leaves room for
        // them.
        text.Draw (label, { panel.area.getX() - 58.0f, y - 8.0f, 50.0f, 16.0f }, 13.0f,
                   juce::Justification::centredRight, PlotColours::mutedText);
    }
}

void DrawTimeGrid (juce::Graphics& g, TextPainter& text, const Panel& panel, double duration, bool withLabels)
{
    if (duration <= 0.0)
        return;

    // For a 3 s run, 0.2 gives 15 intervals and 0.25 gives 12, so 0.5 (6 intervals) is chosen.
    const double step = NiceStep (duration, 10, { 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0 });
    // The tiny tolerance keeps the final tick at exactly `duration` when accumulated steps land
    // just past it.
    for (double seconds = 0.0; seconds <= duration + step * 1.0e-6; seconds += step)
    {
        const float x = panel.area.getX() + (float) (seconds / duration) * panel.area.getWidth();
        g.setColour (juce::Colour (PlotColours::grid));
        g.drawVerticalLine (juce::roundToInt (x), panel.area.getY(), panel.area.getBottom());
        if (withLabels)
            text.Draw (TimeLabel (seconds, step, duration), { x - 40.0f, panel.area.getBottom() + 6.0f, 80.0f, 16.0f },
                       13.0f, juce::Justification::centred, PlotColours::mutedText);
    }
}

void DrawLegend (juce::Graphics& g, TextPainter& text, const Panel& panel,
                 std::initializer_list<std::pair<const char*, juce::uint32>> entries)
{
    float x = panel.area.getRight() - 8.0f;
    // Entries are placed from the right edge leftwards and walked in reverse, so they still read
    // left to right in the given order. Each label's width is estimated at 7.5 px per character.
    for (auto entry = std::rbegin (entries); entry != std::rend (entries); ++entry)
    {
        const float labelWidth = 7.5f * (float) std::strlen (entry->first) + 8.0f;
        x -= labelWidth;
        text.Draw (entry->first, { x, panel.area.getY() + 6.0f, labelWidth, 16.0f }, 13.0f,
                   juce::Justification::centredLeft, PlotColours::text);
        x -= 18.0f;
        // Swatches are drawn opaque even for the translucent trace colours, so they stay readable
        // on the panel.
        g.setColour (juce::Colour (entry->second).withAlpha (1.0f));
        g.fillRect (x, panel.area.getY() + 10.0f, 12.0f, 8.0f);
        x -= 14.0f;
    }
}

void DrawPanelFrame (juce::Graphics& g, TextPainter& text, const Panel& panel, const juce::String& name)
{
    g.setColour (juce::Colour (PlotColours::frame));
    // Growing the rectangle by half a pixel puts the 1 px frame just outside the filled panel
    // rather than over the traces.
    g.drawRect (panel.area.expanded (0.5f), 1.0f);
    text.Draw (name, { panel.area.getX() + 8.0f, panel.area.getY() + 6.0f, 300.0f, 16.0f }, 14.0f,
               juce::Justification::centredLeft, PlotColours::text, true);
}

float LevelTop (const RenderTrace& trace)
{
    float loudest = 0.0f;
    for (const auto* peaks : { &trace.inputPeak, &trace.outputPeak })
        for (const float peak : *peaks)
            loudest = std::max (loudest, peak);
    // The loudest peak is rounded up to the next multiple of 6 dB and then clamped to 0..24. A
    // peak of 1.5 (+3.5 dB) gives 6. A peak of 0.5 (-6 dB) gives -6, which becomes 0. Silence
    // gives 0.
    const double topDb = loudest > 0.0f ? std::ceil (AmplitudeDb (loudest) / 6.0) * 6.0 : 0.0;
    return (float) juce::jlimit (0.0, 24.0, topDb);
}

// The axis covers what the reduction reaches outside its rarest moments (the processor's
// gain starts from 0, so the first moments of a run reach far down); deeper points sit on
// the panel's floor.
float ReductionBottom (const RenderTrace& trace)
{
    float largest = 0.0f;
    // Each vector is iterated as a copy, so nth_element below reorders the copy and leaves the
    // trace untouched.
    for (auto reductions : { trace.compressorReduction, trace.limiterReduction })
    {
        if (reductions.empty())
            continue;
        // The index is 98% of the last position. For 101 values it is 98, and nth_element puts the
        // value that would sit there after a full sort in that slot.
        const auto typical = reductions.begin() + (std::ptrdiff_t) ((double) (reductions.size() - 1) * reductionQuantile);
        std::nth_element (reductions.begin(), typical, reductions.end());
        largest = std::max (largest, *typical);
    }
    const double deepest = ReductionDb (largest);
    // The first of these bottoms that the typical depth does not go below is chosen. A depth of -8
    // dB gives -12; anything deeper than -24 falls through to deepestReductionDb.
    for (const float bottom : { -3.0f, -6.0f, -12.0f, -24.0f })
        if (deepest >= bottom)
            return bottom;
    return deepestReductionDb;
}

// This gives TraceOutline a plain double(float) function to point to for reductions.
double ReductionOf (float reduction) { return ReductionDb (reduction); }
} // namespace

//==============================================================================
juce::String ChoosePlotFontFamily()
{
    // The editor's typeface, resolved to what is installed as the editor resolves it.
    const auto installed = juce::Font::findAllTypefaceNames();
    const auto family = PlatformServices::ResolveTypefaceName (PlatformServices::PluginTypefaceName);
    if (installed.contains (family))
        return family;
    // With the editor's family missing, the first installed family is used. An empty list gives an
    // empty name, which TextPainter treats as drawing no text.
    return installed.isEmpty() ? juce::String() : installed[0];
}

juce::Image DrawPlot (const RenderTrace& trace, const PlotCaption& caption, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    TextPainter text (g);

    g.fillAll (juce::Colour (PlotColours::background));
    text.Draw (caption.title, { 24.0f, 12.0f, (float) width - 48.0f, 26.0f }, 21.0f, juce::Justification::centredLeft,
               PlotColours::text, true);
    text.Draw (caption.subtitle, { 24.0f, 40.0f, (float) width - 48.0f, 20.0f }, 14.0f,
               juce::Justification::centredLeft, PlotColours::mutedText);

    // The margins are 78 px on the left for dB labels, 76 px at the top under the title and
    // subtitle, 24 px on the right, and 44 px at the bottom for time labels.
    const juce::Rectangle<float> plots (78.0f, 76.0f, (float) width - 78.0f - 24.0f, (float) height - 76.0f - 44.0f);
    const float levelHeight = std::floor (plots.getHeight() * 0.58f);
    const Panel level { plots.withHeight (levelHeight), LevelTop (trace), levelFloorDb };
    // The reduction panel takes whatever height remains below the level panel, after a 28 px gap
    // for its heading.
    const Panel reduction { plots.withTrimmedTop (levelHeight + 28.0f), 0.0f, ReductionBottom (trace) };

    for (const auto* panel : { &level, &reduction })
    {
        g.setColour (juce::Colour (PlotColours::panel));
        g.fillRect (panel->area);
    }

    // Duration is windows times window length divided by rate. For example, 1000 windows of 480
    // samples at 48000 Hz gives 10 s. A rate of zero gives 0, and DrawTimeGrid then draws nothing.
    const double duration = trace.sampleRate > 0.0
                                ? (double) trace.inputPeak.size() * trace.windowLength / trace.sampleRate
                                : 0.0;
    // With a top of 0 the level span is 60 dB, so 6 gives 10 intervals and 12 (5 intervals) is
    // chosen. A 12 dB reduction span takes 2 (6 intervals).
    const float levelStep = NiceStep (level.topDb - level.bottomDb, 8, { 6.0, 12.0, 24.0 });
    const float reductionStep = NiceStep (reduction.topDb - reduction.bottomDb, 6, { 1.0, 2.0, 3.0, 6.0, 12.0 });
    DrawDbGrid (g, text, level, levelStep);
    DrawDbGrid (g, text, reduction, reductionStep);
    DrawTimeGrid (g, text, level, duration, false);
    // Both panels share one time axis, so only the lower panel carries time labels.
    DrawTimeGrid (g, text, reduction, duration, true);

    // One column per whole pixel matches TraceOutline's one-point-per-pixel x positions.
    const int columns = (int) level.area.getWidth();
    const auto inputPeaks = TraceOutline (level, PerColumn (trace.inputPeak, columns, false), AmplitudeDb);
    const auto outputPeaks = TraceOutline (level, PerColumn (trace.outputPeak, columns, false), AmplitudeDb);
    // The drawing order matters. The input peak area goes first, the translucent output peak area
    // over it, then the RMS lines on top of both.
    g.setColour (juce::Colour (PlotColours::inputPeak));
    g.fillPath (FilledTo (inputPeaks, level.area.getBottom()));
    g.setColour (juce::Colour (PlotColours::outputPeak));
    g.fillPath (FilledTo (outputPeaks, level.area.getBottom()));
    g.setColour (juce::Colour (PlotColours::inputRms));
    g.strokePath (TraceOutline (level, PerColumn (trace.inputMeanSquare, columns, true), PowerDb),
                  juce::PathStrokeType (1.4f));
    g.setColour (juce::Colour (PlotColours::outputRms));
    g.strokePath (TraceOutline (level, PerColumn (trace.outputMeanSquare, columns, true), PowerDb),
                  juce::PathStrokeType (1.4f));

    const auto compressor = TraceOutline (reduction, PerColumn (trace.compressorReduction, columns, false), ReductionOf);
    g.setColour (juce::Colour (PlotColours::compressor));
    // The compressor area is filled up to the panel's 0 dB top, so reduction hangs down from it.
    // The limiter is a line drawn over that area.
    g.fillPath (FilledTo (compressor, reduction.area.getY()));
    g.setColour (juce::Colour (PlotColours::limiter));
    g.strokePath (TraceOutline (reduction, PerColumn (trace.limiterReduction, columns, false), ReductionOf),
                  juce::PathStrokeType (1.4f));

    // Frames and legends are drawn after the traces so they are not covered.
    DrawPanelFrame (g, text, level, "Level (dBFS)");
    DrawPanelFrame (g, text, reduction, "Gain reduction (dB)");
    DrawLegend (g, text, level, { { "input peak", PlotColours::inputPeak }, { "input RMS", PlotColours::inputRms }, { "output peak", PlotColours::outputPeak }, { "output RMS", PlotColours::outputRms } });
    DrawLegend (g, text, reduction, { { "compressor", PlotColours::compressor }, { "limiter", PlotColours::limiter } });
    text.Draw ("time", { plots.getRight() - 60.0f, plots.getBottom() + 24.0f, 60.0f, 16.0f }, 13.0f,
               juce::Justification::centredRight, PlotColours::mutedText);

    return image;
}

void WritePlot (const RenderTrace& trace, const PlotCaption& caption, const juce::File& file)
{
    // The PNG is built in memory first, so nothing is written when encoding fails.
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (DrawPlot (trace, caption), encoded))
        throw RenderError (("cannot write " + file.getFullPathName() + ": the picture could not be encoded").toStdString());
    WriteWholeFile ({ file, false }, encoded.getData(), encoded.getDataSize());
}

} // namespace KestroRender
