// The meters' drawing in the editor: bars, hold markers, scales and readouts.
#include "Meters.h"

#include "NumberFormat.h"

#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

namespace
{
constexpr float textHeight = 11.0f;
constexpr int textBoxHeight = 11;
constexpr float reductionReadoutFloorDb = -200.0f; // below it (complete reduction) no readout

const juce::Colour background { 0xff000000 };
const juce::Colour labelColour { 0xffffffff };
const juce::Colour negativeReadoutColour { 0xffbbff00 };
const juce::Colour reductionReadoutColour { 0xffe0e0e0 };
const juce::Colour overReadoutColour { 0xffff3010 };

const juce::Colour rmsAbovePeakColour { 0xff183000 };
const juce::Colour peakAboveRmsColour { 0xff587000 };
const juce::Colour levelColour { 0xff709800 };
const juce::Colour levelHoldColour { 0xffff4000 };

const juce::Colour reductionPeakColour { 0xff007098 };
const juce::Colour reductionRmsColour { 0x4080c0ff };
const juce::Colour reductionHoldColour { 0xffff0040 };

// Limits to [low, high]; when the range is empty (a tiny meter) the lower bound wins.
float Clamp (float value, float low, float high) noexcept
{
    return std::max (low, std::min (value, high));
}

bool ShowsLevel (const MeterBallistics& ballistics) noexcept
{
    return ballistics.GetKind() == MeterBallistics::Kind::level;
}

// Where the two bars of a meter sit, from the meter's bounds within the editor.
struct MeterGeometry
{
    explicit MeterGeometry (juce::Rectangle<int> bounds)
        : x (bounds.getX()), y (bounds.getY()), w (bounds.getWidth()), h (bounds.getHeight()),
          barSpan (h - 2)
    {
        const int width = (int) std::floor ((w - 1) * 0.5 - 1.0);
        barLeft[0] = x + 1;
        barWidth[0] = width;
        barLeft[1] = x + width + 2;
        barWidth[1] = (w % 2 == 0) ? width + 1 : width; // an even meter gives the spare pixel to the right bar
    }

    bool IsDrawable() const noexcept { return w - 1 >= 1 && barSpan >= 1; }

    juce::Rectangle<float> Bar (int channel, float top, float height) const noexcept
    {
        return { (float) barLeft[channel], top, (float) barWidth[channel], height };
    }

    int Base() const noexcept { return y + h - 1; } // the bottom row of the bars

    int x, y, w, h;
    int barSpan;
    int barLeft[2];
    int barWidth[2];
};

void PrepareText (juce::Graphics& g)
{
    g.setFont (g.getCurrentFont().withHeight (textHeight));
}

void DrawReadout (juce::Graphics& g, const juce::String& text, const MeterGeometry& meter, int top)
{
    g.drawFittedText (text, meter.x + 2, top, meter.w - 3, textBoxHeight, juce::Justification::left, 1);
}

// Where a hold marker (and with it the readout) is drawn: the level meter's above a tenth of
// its travel, the reduction meters' away from both ends.
bool HoldShown (const MeterBallistics& ballistics, float hold) noexcept
{
    return ShowsLevel (ballistics) ? hold > 0.1f : hold > 0.01f && hold < 0.97f;
}

// Whether a shown hold gets its readout: a complete reduction gets none.
bool ReadoutInRange (const MeterBallistics& ballistics) noexcept
{
    return ShowsLevel (ballistics) || ballistics.holdDb > reductionReadoutFloorDb;
}

// The held level in the readout's format ("%+.2f dB" for the level meter, "%+.1f dB" for the
// reduction meters).
juce::String ReadoutFor (const MeterBallistics& ballistics)
{
    return NumberFormat::Format (ShowsLevel (ballistics) ? "%+.2f dB" : "%+.1f dB", (double) ballistics.holdDb);
}

// A meter as screen readers see it: an indicator whose only content is its readout.
class ReadoutValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadoutValue (std::function<juce::String()> readoutToShow) : readout (std::move (readoutToShow)) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return readout(); }
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> readout;
};

//==============================================================================
// The level meter's bars rise from the bottom: the falling peak and the RMS, the band between
// them shaded by which is higher.
void PaintLevelBars (juce::Graphics& g, const MeterBallistics& ballistics, const MeterGeometry& meter)
{
    const int base = meter.Base();
    const float span = (float) meter.barSpan;
    const float meterScale = ballistics.scale;

    float peakTop[2], rmsTop[2];

    for (int channel = 0; channel < 2; ++channel)
    {
        peakTop[channel] = (float) base - Clamp (span * ballistics.decayingPeak[channel] * meterScale, 0.0f, span);
        rmsTop[channel] = (float) base - Clamp (span * ballistics.rms[channel] * meterScale, 0.0f, span);
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        const float top = std::min (peakTop[channel], rmsTop[channel]);
        const float bottom = std::max (peakTop[channel], rmsTop[channel]);
        g.setColour (rmsTop[channel] < peakTop[channel] ? rmsAbovePeakColour : peakAboveRmsColour);
        g.fillRect (meter.Bar (channel, top, bottom - top));
    }

    g.setColour (levelColour);

    for (int channel = 0; channel < 2; ++channel)
    {
        const float top = std::max (peakTop[channel], rmsTop[channel]);
        g.fillRect (meter.Bar (channel, top, (float) base - top));
    }
}

// The reduction meters' bars hang from the top: the falling peak, the RMS over it.
void PaintReductionBars (juce::Graphics& g, const MeterBallistics& ballistics, const MeterGeometry& meter)
{
    const float span = (float) meter.barSpan;
    const float barTop = (float) (meter.y + 1);
    const auto length = [span] (float value) { return span - Clamp ((1.0f - value) * span, 0.0f, span); };

    g.setColour (reductionPeakColour);
    for (int channel = 0; channel < 2; ++channel)
        g.fillRect (meter.Bar (channel, barTop, length (ballistics.decayingPeak[channel])));

    g.setColour (reductionRmsColour);
    for (int channel = 0; channel < 2; ++channel)
        g.fillRect (meter.Bar (channel, barTop, length (ballistics.rms[channel])));
}

// The top row of a channel's two-row hold marker.
float HoldMarkerTop (const MeterBallistics& ballistics, const MeterGeometry& meter, float hold) noexcept
{
    const float span = (float) meter.barSpan;
    const float travel = (float) (meter.barSpan - 2);

    if (ShowsLevel (ballistics))
        return (float) meter.Base() - Clamp (travel * hold * ballistics.scale + 2.0f, 0.0f, span);

    const float fromBottom = Clamp ((1.0f - hold) * travel + 2.0f, 0.0f, span);
    return (float) meter.Base() - fromBottom - 1.5f;
}

// Draws the hold markers; the largest hold drawn, if any is.
std::optional<float> PaintHolds (juce::Graphics& g, const MeterBallistics& ballistics, const MeterGeometry& meter)
{
    g.setColour (ShowsLevel (ballistics) ? levelHoldColour : reductionHoldColour);
    bool anyHoldDrawn = false;
    float largestDrawnHold = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        const float channelHold = ballistics.hold[channel];

        if (HoldShown (ballistics, channelHold))
        {
            g.fillRect (meter.Bar (channel, HoldMarkerTop (ballistics, meter, channelHold), 2.0f));
            largestDrawnHold = anyHoldDrawn ? std::max (largestDrawnHold, channelHold) : channelHold;
            anyHoldDrawn = true;
        }
    }

    return anyHoldDrawn ? std::optional<float> (largestDrawnHold) : std::nullopt;
}

// The level meter's scale: the dB of its labels follow its exponent and scale.
struct LevelScale
{
    explicit LevelScale (const MeterGeometry& meter)
        : height ((float) meter.barSpan - 5.5f), baselineY (meter.Base() - 9), labelWidth ((float) (meter.w - 1))
    {
    }

    float height;
    int baselineY;
    float labelWidth;
};

void DrawLevelLabel (juce::Graphics& g, const MeterBallistics& ballistics, const MeterGeometry& meter,
                     const LevelScale& levelScale, float dB)
{
    char text[32];

    if (dB < -1000.0f)
        std::snprintf (text, sizeof (text), "-inf");
    else if (std::abs (dB) < 0.0001f)
        std::snprintf (text, sizeof (text), "0 dB");
    else
        NumberFormat::Print (text, sizeof (text), "%+.0f dB", (double) dB);

    const float level = powf (powf (10.0f, dB / 20.0f), ballistics.exponent);
    const int top = (int) ((float) levelScale.baselineY - Clamp (levelScale.height * level * ballistics.scale, 0.0f, levelScale.height));
    g.drawFittedText (text, meter.x, top, (int) (levelScale.labelWidth - 2.0f), textBoxHeight, juce::Justification::right, 1);
}

void PaintLevelLabels (juce::Graphics& g, const MeterBallistics& ballistics, const MeterGeometry& meter)
{
    const LevelScale levelScale (meter);
    const auto label = [&] (float dB) { DrawLevelLabel (g, ballistics, meter, levelScale, dB); };

    g.setColour (labelColour);

    if (levelScale.height > 350.0f)
    {
        label (6.0f);
        label (-3.0f);
    }

    if (levelScale.height > 120.0f)
    {
        label (3.0f);
        label (-6.0f);
        label (-20.0f);
        label (-50.0f);
    }

    if (levelScale.height > 90.0f)
    {
        label (-12.0f);
        label (-30.0f);
    }

    label (8.0f);
    label (0.0f);
    label (-std::numeric_limits<float>::infinity());
}

struct ReductionLabel
{
    int minimumTravel; // drawn only when the travel exceeds this
    const char* text;
    float fraction; // 1 - 10^(dB / 20)
};

constexpr ReductionLabel reductionLabels[] = {
    { 400, "-30 dB", 0.968377f },
    { 270, "-4 dB", 0.369043f },
    { 270, "-5 dB", 0.437659f },
    { 150, "-1 dB", 0.108749f },
    { 150, "-2 dB", 0.205672f },
    { 150, "-9 dB", 0.645187f },
    { 100, "-3 dB", 0.292054f },
    { 100, "-6 dB", 0.498813f },
    { 100, "-20 dB", 0.9f },
    { 70, "-12 dB", 0.748811f },
};

// The labels' travel: the meter's height less the room the readout needs.
int ReductionTravel (const MeterGeometry& meter) noexcept
{
    return meter.h - 12;
}

void PaintReductionLabels (juce::Graphics& g, const MeterBallistics& ballistics, const MeterGeometry& meter)
{
    const int travel = ReductionTravel (meter);
    const float travelHeight = (float) travel;
    const float barTop = (float) (meter.y + 1);
    const float meterExponent = ballistics.exponent;
    const auto label = [&] (const char* text, int top) {
        g.drawFittedText (text, meter.x, top, meter.w - 3, textBoxHeight, juce::Justification::right, 1);
    };

    g.setColour (labelColour);

    for (const auto& reductionLabel : reductionLabels)
        if (travel > reductionLabel.minimumTravel)
            label (reductionLabel.text,
                   (int) (barTop + Clamp (powf (reductionLabel.fraction, meterExponent) * travelHeight, 0.0f, travelHeight)));

    label ("0 dB", meter.y + 1);
    label ("-inf", meter.y + 1 + std::max (travel, 0) - 1);
}

// The readout sits beside the largest hold drawn, above it on the level meter and below it on
// the reduction meters, never above the meter's top.
int ReadoutTop (const MeterBallistics& ballistics, const MeterGeometry& meter, float largestDrawnHold)
{
    if (ShowsLevel (ballistics))
    {
        const LevelScale levelScale (meter);
        const float holdHeight = Clamp (levelScale.height * largestDrawnHold * ballistics.scale, 0.0f, levelScale.height);
        return std::max (meter.y + 3, (int) ((float) levelScale.baselineY - holdHeight - 8.0f));
    }

    const float travelHeight = (float) ReductionTravel (meter);
    const float holdDepth = Clamp (largestDrawnHold * travelHeight, 0.0f, travelHeight);
    return std::max (meter.y + 3, (int) ((float) (meter.y + 1) + holdDepth + 8.0f));
}

void PaintReadout (juce::Graphics& g, const MeterBallistics& ballistics, const MeterGeometry& meter, float largestDrawnHold)
{
    const float shownHoldDb = ballistics.holdDb;
    const juce::Colour underZeroColour = ShowsLevel (ballistics) ? negativeReadoutColour : reductionReadoutColour;
    g.setColour (shownHoldDb < 0.0f ? underZeroColour : overReadoutColour);
    DrawReadout (g, ReadoutFor (ballistics), meter, ReadoutTop (ballistics, meter, largestDrawnHold));
}
} // namespace

//==============================================================================
MeterView::MeterView (const MeterBallistics& ballisticsToShow) : ballistics (ballisticsToShow) {}

MeterView::~MeterView() = default;

void MeterView::PaintGfx (juce::Graphics& g) const
{
    const MeterGeometry meter (getBounds());

    if (! meter.IsDrawable() || ! ballistics.ready)
        return;

    PrepareText (g);
    g.setColour (background);
    g.fillRect (getBounds());

    if (ShowsLevel (ballistics))
        PaintLevelBars (g, ballistics, meter);
    else
        PaintReductionBars (g, ballistics, meter);

    const auto largestDrawnHold = PaintHolds (g, ballistics, meter);

    if (ShowsLevel (ballistics))
        PaintLevelLabels (g, ballistics, meter);
    else
        PaintReductionLabels (g, ballistics, meter);

    if (largestDrawnHold.has_value() && ReadoutInRange (ballistics))
        PaintReadout (g, ballistics, meter, *largestDrawnHold);
}

juce::String MeterView::ReadoutText() const
{
    const bool drawn = MeterGeometry (getBounds()).IsDrawable() && ballistics.ready && ReadoutInRange (ballistics)
                       && (HoldShown (ballistics, ballistics.hold[0]) || HoldShown (ballistics, ballistics.hold[1]));
    return drawn ? ReadoutFor (ballistics) : juce::String();
}

std::unique_ptr<juce::AccessibilityHandler> MeterView::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar,
                                                         juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces {
                                                             std::make_unique<ReadoutValue> ([this] { return ReadoutText(); }) });
}
