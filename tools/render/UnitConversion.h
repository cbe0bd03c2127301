// kestro-render's knob options: values in the knobs' units to normalised values and back.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

#include "NumberReader.h"
#include "ParameterTable.h"
#include "RenderErrors.h"
#include "ValueLaws.h"

namespace KestroRender
{

// How a knob option's value is written and which inverse law turns it into the parameter's
// normalised value: the parameter's kind ("-12dB"; 4 or 4:1; "10ms" or "0.5s"; "100Hz" or "1.2kHz";
// "+2dB" or "off"; soft, hard or a position; on or off).
using KnobKind = ParameterTable::Kind;

struct KnobOption
{
    const char* option;      // as typed: "--threshold"
    const char* parameterId; // the parameter it sets: "thresh"
    KnobKind kind;
    const char* example; // for the usage text: "-12dB"
};

// Every option that sets a parameter in the units its knob shows, in usage-text order: the knobs
// in the parameter table's order, then the mode, then the switches.
const std::vector<KnobOption>& GetKnobOptions();
const KnobOption* FindKnobOption (const juce::String& option);

// The display range in force for one parameter: the values shown at normalised 0 and 1
// (the parameter's `minimum` and `maximum`), its number of positions for a mode switch, and
// the texts the knob shows at its ends ("1 ms", "+18.1 dB").
struct DisplayRange
{
    double atZero = 0.0;
    double atOne = 1.0;
    int steps = 0;
    juce::String shownAtZero, shownAtOne;
};

// The inverse value translations live beside the display laws, shared with the plug-in.
using ValueLaws::BipolarToNormalised;
using ValueLaws::CubicGainTo18dBToNormalised;
using ValueLaws::GeometricToNormalised;
using ValueLaws::ModeToNormalised;
using ValueLaws::RatioToSquareRoot;

// The knob option's value as the parameter's normalised value, rounded to single precision.
// The number may come with the knob's unit or another of its kind (dB or dBFS; s, sec, ms, us,
// µs or micros; Hz or kHz; 4 or 4:1), or alone in the knob's unit (dB, ms, Hz). A value just
// outside the range that the knob would show as the text of a range end (+18.1 dB for the
// output gain's top, 1 ms for the attack's bottom) is that end exactly.
// Throws UsageError naming the option and the accepted range, as the knob shows it, or units.
float KnobTextToNormalised (const KnobOption& knob, const juce::String& text, const DisplayRange& range);

// A normalised value as the knob option would be written: "-20 dB", "4:1", "10 ms",
// "100 Hz", "+3 dB", "hard", "on". Three significant digits.
juce::String NormalisedToKnobText (const KnobOption& knob, float normalised, const DisplayRange& range);

// The values a knob option accepts, as the knob shows its range ends: "-40 dB to +10 dB",
// "OFF, or up to +18.1 dB". Its units as they may be typed: "dB or dBFS", "s, ms or us".
juce::String AcceptedRangeText (const KnobOption& knob, const DisplayRange& range);
juce::String AcceptedUnitsText (KnobKind kind);

// A raw normalised value given with --set: a decimal number from 0 to 1.
float ParseNormalisedValue (const juce::String& parameterId, const juce::String& text);

// Shortest faithful text of a number, for messages: 0.05001, 500.1, 40.
juce::String FormatNumber (double value);

} // namespace KestroRender
