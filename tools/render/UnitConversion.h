// kestro-render's knob options: values in the knobs' units to normalised values and back.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

#include "RenderErrors.h"
#include "ValueLaws.h"

namespace KestroRender
{

// How a knob option's value is written and which inverse translation turns it into the
// parameter's normalised value.
enum class KnobKind
{
    Decibels,   // Bipolar, "dB"
    Ratio,      // Ratio, plain number (":1" allowed)
    Time,       // Duration, "ms" or "s"
    Frequency,  // Frequency, "Hz" or "kHz"
    OutputGain, // CubicGainTo18dB, "dB" or "off"
    Mode,       // Modes, "soft", "hard" or a position number
    Switch      // on/off switch
};

struct KnobOption
{
    const char* option;      // as typed: "--threshold"
    const char* parameterId; // the parameter it sets: "thresh"
    KnobKind kind;
    const char* example; // for the usage text: "-12dB"
};

// Every option that sets a parameter in the units its knob shows, in usage-text order.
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

// A number as the user typed it and the unit that follows it ("-12dB", "10 ms", "1.5kHz").
struct Quantity
{
    double number = 0.0;
    juce::String unit; // trimmed, as typed
};

// Nothing when the text does not begin with a finite decimal number.
std::optional<Quantity> ParseQuantity (const juce::String& text);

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

// A raw normalised value given with --set: a decimal number from 0 to 1.
float ParseNormalisedValue (const juce::String& parameterId, const juce::String& text);

// Shortest faithful text of a number, for messages: 0.05001, 500.1, 40.
juce::String FormatNumber (double value);

} // namespace KestroRender
