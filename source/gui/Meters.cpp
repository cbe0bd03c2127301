// Meter ballistics fed from the audio thread, and their drawing in the editor.
#include "Meters.h"

#include "NumberFormat.h"

#include <cstdio>
#include <functional>
#include <limits>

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
bool LevelHoldShown (float hold) noexcept
{
    return hold > 0.1f;
}

bool ReductionHoldShown (float hold) noexcept
{
    return hold > 0.01f && hold < 0.97f;
}

// The held level in the readout's format ("%+.2f dB" for the level meter, "%+.1f dB" for the
// reduction meters).
juce::String ReadoutFor (const char* format, float holdDecibels)
{
    return NumberFormat::Format (format, (double) holdDecibels);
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

std::unique_ptr<juce::AccessibilityHandler> MakeReadoutHandler (juce::Component& meter,
                                                                std::function<juce::String()> readout)
{
    return std::make_unique<juce::AccessibilityHandler> (meter, juce::AccessibilityRole::progressBar,
                                                         juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces {
                                                             std::make_unique<ReadoutValue> (std::move (readout)) });
}

void TickPeakAndHold (float value, float decayPerTick, int holdTicks, float& decayingPeak,
                      float& hold, int& holdCountdown, float releasedHold) noexcept
{
    decayingPeak = std::max (std::max (decayingPeak - decayPerTick, 0.0f), value);

    if (value >= hold)
    {
        hold = value;
        holdCountdown = holdTicks;
    }
    else if (holdCountdown > 0)
    {
        --holdCountdown;
        if (holdCountdown == 0)
            hold = releasedHold;
    }
}

float HoldInDecibels (float holdAmplitude, float exponent) noexcept
{
    if (! (holdAmplitude > 0.0f))
        return -1000.0f;

    return (float) (20.0 * std::log10 (std::pow ((double) holdAmplitude, 1.0 / (double) exponent)));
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
} // namespace

//==============================================================================
VuMeter::~VuMeter() = default;

void VuMeter::TimerCallback()
{
    const float meterExponent = exponent;
    const float levels[2] = { powf (peak[0], meterExponent), powf (peak[1], meterExponent) };
    peak[0] = 0.0f;
    peak[1] = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        float channelDecayingPeak = decayingPeak[channel];
        float channelHold = hold[channel];
        int channelCountdown = holdCountdown[channel];
        const float value = levels[channel];

        TickPeakAndHold (value, decayPerTick, holdTicks, channelDecayingPeak, channelHold,
                         channelCountdown, std::max (value, 0.0f));

        decayingPeak[channel] = channelDecayingPeak;
        hold[channel] = channelHold;
        holdCountdown[channel] = channelCountdown;
    }

    holdDb = HoldInDecibels (std::max (hold[0].load(), hold[1].load()), meterExponent);

    for (int channel = 0; channel < 2; ++channel)
        rms[channel] = powf (sqrtf (2.0f * meanSquare[channel]), meterExponent); // a sine reads its peak

    repaint();
}

void VuMeter::PaintGfx (juce::Graphics& g)
{
    const MeterGeometry meter (getBounds());

    if (! meter.IsDrawable() || ! ready)
        return;

    PrepareText (g);
    g.setColour (background);
    g.fillRect (getBounds());

    const int base = meter.y + meter.h - 1;
    const float span = (float) meter.barSpan;
    const float meterScale = scale;

    float peakTop[2], rmsTop[2];

    for (int channel = 0; channel < 2; ++channel)
    {
        peakTop[channel] = (float) base - Clamp (span * decayingPeak[channel] * meterScale, 0.0f, span);
        rmsTop[channel] = (float) base - Clamp (span * rms[channel] * meterScale, 0.0f, span);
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

    g.setColour (levelHoldColour);
    bool anyHoldDrawn = false;
    float largestDrawnHold = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        const float channelHold = hold[channel];

        if (LevelHoldShown (channelHold))
        {
            const float top = (float) base - Clamp ((float) (meter.barSpan - 2) * channelHold * meterScale + 2.0f, 0.0f, span);
            g.fillRect (meter.Bar (channel, top, 2.0f));
            largestDrawnHold = anyHoldDrawn ? std::max (largestDrawnHold, channelHold) : channelHold;
            anyHoldDrawn = true;
        }
    }

    const float scaleHeight = span - 5.5f;
    const int baselineY = base - 9;
    const float labelWidth = (float) (meter.w - 1);
    const auto label = [&] (float dB) { DrawLabelDb (g, dB, meter.x, baselineY, scaleHeight, labelWidth); };

    g.setColour (labelColour);

    if (scaleHeight > 350.0f)
    {
        label (6.0f);
        label (-3.0f);
    }

    if (scaleHeight > 120.0f)
    {
        label (3.0f);
        label (-6.0f);
        label (-20.0f);
        label (-50.0f);
    }

    if (scaleHeight > 90.0f)
    {
        label (-12.0f);
        label (-30.0f);
    }

    label (8.0f);
    label (0.0f);
    label (-std::numeric_limits<float>::infinity());

    if (anyHoldDrawn)
    {
        const float shownHoldDb = holdDb;
        g.setColour (shownHoldDb < 0.0f ? negativeReadoutColour : overReadoutColour);

        const float holdHeight = Clamp (scaleHeight * largestDrawnHold * meterScale, 0.0f, scaleHeight);
        const int top = std::max (meter.y + 3, (int) ((float) baselineY - holdHeight - 8.0f));
        DrawReadout (g, ReadoutFor ("%+.2f dB", shownHoldDb), meter, top);
    }
}

juce::String VuMeter::ReadoutText() const
{
    const bool drawn = MeterGeometry (getBounds()).IsDrawable() && ready
                       && (LevelHoldShown (hold[0]) || LevelHoldShown (hold[1]));
    return drawn ? ReadoutFor ("%+.2f dB", holdDb) : juce::String();
}

std::unique_ptr<juce::AccessibilityHandler> VuMeter::createAccessibilityHandler()
{
    return MakeReadoutHandler (*this, [this] { return ReadoutText(); });
}

void VuMeter::DrawLabelDb (juce::Graphics& g, float dB, int x, int baselineY, float height, float width) const
{
    char text[32];

    if (dB < -1000.0f)
        std::snprintf (text, sizeof (text), "-inf");
    else if (std::abs (dB) < 0.0001f)
        std::snprintf (text, sizeof (text), "0 dB");
    else
        NumberFormat::Print (text, sizeof (text), "%+.0f dB", (double) dB);

    const float level = powf (powf (10.0f, dB / 20.0f), exponent);
    const int top = (int) ((float) baselineY - Clamp (height * level * scale, 0.0f, height));
    g.drawFittedText (text, x, top, (int) (width - 2.0f), textBoxHeight, juce::Justification::right, 1);
}

//==============================================================================
VuMeterReduction::~VuMeterReduction() = default;

void VuMeterReduction::TimerCallback()
{
    const float levels[2] = { powf (peak[0], exponent), powf (peak[1], exponent) };
    peak[0] = 0.0f;
    peak[1] = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        float channelHold = hold[channel];
        TickPeakAndHold (levels[channel], decayPerTick, holdTicks, decayingPeak[channel], channelHold,
                         holdCountdown[channel], 0.0f);
        hold[channel] = channelHold;
    }

    holdDb = HoldInDecibels (1.0f - std::max (hold[0].load(), hold[1].load()), exponent);

    for (int channel = 0; channel < 2; ++channel)
        rms[channel] = powf (sqrtf (meanSquare[channel]), exponent);

    repaint();
}

void VuMeterReduction::PaintGfx (juce::Graphics& g)
{
    const MeterGeometry meter (getBounds());

    if (! meter.IsDrawable())
        return;

    PrepareText (g);
    g.setColour (background);
    g.fillRect (getBounds());

    const float span = (float) meter.barSpan;
    const float barTop = (float) (meter.y + 1);
    const auto length = [span] (float value) { return span - Clamp ((1.0f - value) * span, 0.0f, span); };

    g.setColour (reductionPeakColour);
    for (int channel = 0; channel < 2; ++channel)
        g.fillRect (meter.Bar (channel, barTop, length (decayingPeak[channel])));

    g.setColour (reductionRmsColour);
    for (int channel = 0; channel < 2; ++channel)
        g.fillRect (meter.Bar (channel, barTop, length (rms[channel])));

    g.setColour (reductionHoldColour);
    bool anyHoldDrawn = false;
    float largestDrawnHold = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        const float channelHold = hold[channel];

        if (ReductionHoldShown (channelHold))
        {
            const float fromBottom = Clamp ((1.0f - channelHold) * (float) (meter.barSpan - 2) + 2.0f, 0.0f, span);
            const float top = (float) (meter.y + meter.h - 1) - fromBottom - 1.5f;
            g.fillRect (meter.Bar (channel, top, 2.0f));
            largestDrawnHold = anyHoldDrawn ? std::max (largestDrawnHold, channelHold) : channelHold;
            anyHoldDrawn = true;
        }
    }

    const int travel = meter.h - 12;
    const float travelHeight = (float) travel;
    const auto label = [&] (const char* text, int top) {
        g.drawFittedText (text, meter.x, top, meter.w - 3, textBoxHeight, juce::Justification::right, 1);
    };

    g.setColour (labelColour);

    for (const auto& reductionLabel : reductionLabels)
        if (travel > reductionLabel.minimumTravel)
            label (reductionLabel.text,
                   (int) (barTop + Clamp (powf (reductionLabel.fraction, exponent) * travelHeight, 0.0f, travelHeight)));

    label ("0 dB", meter.y + 1);
    label ("-inf", meter.y + 1 + std::max (travel, 0) - 1);

    if (anyHoldDrawn && holdDb > reductionReadoutFloorDb)
    {
        g.setColour (holdDb < 0.0f ? reductionReadoutColour : overReadoutColour);

        const float holdDepth = Clamp (largestDrawnHold * travelHeight, 0.0f, travelHeight);
        const int top = std::max (meter.y + 3, (int) (barTop + holdDepth + 8.0f));
        DrawReadout (g, ReadoutFor ("%+.1f dB", holdDb), meter, top);
    }
}

juce::String VuMeterReduction::ReadoutText() const
{
    const bool drawn = MeterGeometry (getBounds()).IsDrawable() && holdDb > reductionReadoutFloorDb
                       && (ReductionHoldShown (hold[0]) || ReductionHoldShown (hold[1]));
    return drawn ? ReadoutFor ("%+.1f dB", holdDb) : juce::String();
}

std::unique_ptr<juce::AccessibilityHandler> VuMeterReduction::createAccessibilityHandler()
{
    return MakeReadoutHandler (*this, [this] { return ReadoutText(); });
}
