// Knob options' texts to the parameters' normalised values and back (see UnitConversion.h).
#include "UnitConversion.h"

#include "AudioParameterFloatQuorvel.h"
#include "Maths.h"
#include "NumberFormat.h"

#include <cmath>

namespace KestroRender
{

namespace
{
// A value typed at a range end may miss it in the last digit of the single-precision end.
constexpr double positionTolerance = 1.0e-7;

// 20·log10(8), about +18.06 dB, the decibel value of an amplitude factor of 8. AcceptedRangeText
// quotes it for the output gain when the range has no shown end texts.
const double maximumOutputGainDb = 20.0 * Maths::Log10 (8.0); // the output knob at its top

// Used for the texts NormalisedToKnobText gives back. It passes 3 where FormatNumber passes 6, so
// a knob's value reads shorter than the numbers in messages.
juce::String ShortNumber (double value)
{
    return juce::String (NumberFormat::Significant (value, 3));
}

// Every rejection names the option and the text as typed, then the reason, as "<option> 99 dB:
// <reason>". The UsageError leaves the parse, so no caller continues past a rejection.
[[noreturn]] void Reject (const KnobOption& knob, const juce::String& text, const juce::String& reason)
{
    throw UsageError ((juce::String (knob.option) + " " + text + ": " + reason).toStdString());
}

// Options are read strictly: a plain decimal number with '.', then the unit.
std::optional<NumberReader::Quantity> ReadStrictly (const juce::String& text)
{
    return NumberReader::ReadQuantity (text, NumberReader::Syntax::Strict);
}

// Only positive values get a sign: "+6 dB", "0 dB", "-12 dB".
juce::String SignedDecibels (double value)
{
    return (value > 0.0 ? "+" : "") + FormatNumber (value) + " dB";
}

// Below one second the time is given in milliseconds: 0.25 gives "250 ms", 2 gives "2 s".
juce::String TimeText (double seconds)
{
    return seconds < 1.0 ? FormatNumber (seconds * 1000.0) + " ms" : FormatNumber (seconds) + " s";
}

// The hint given when the number or the unit cannot be read. Mode and Switch give an empty hint;
// their own parsers reject with their own messages before this is reached.
juce::String ExpectedForm (const KnobOption& knob)
{
    switch (knob.kind)
    {
        case KnobKind::Decibels: return "expected a level in dB, e.g. " + juce::String (knob.example);
        case KnobKind::Ratio: return "expected a ratio such as 4 or 4:1";
        case KnobKind::Time: return "expected a time in ms or s (or us), e.g. " + juce::String (knob.example);
        case KnobKind::Frequency: return "expected a frequency in Hz or kHz, e.g. " + juce::String (knob.example);
        case KnobKind::OutputGain: return "expected a gain in dB, e.g. " + juce::String (knob.example) + ", or off";
        case KnobKind::Mode:
        case KnobKind::Switch: break;
    }
    return {};
}

// The factor that turns the typed unit into the parameter's own unit (dB, s, Hz, n of n:1), or
// nothing when the unit does not belong to this kind of knob. A number without a unit is in the
// unit the knob shows: dB, ms, Hz.
std::optional<double> UnitScale (KnobKind kind, const std::string& unit)
{
    switch (kind)
    {
        case KnobKind::Decibels:
        case KnobKind::OutputGain:
            if (unit.empty() || unit == "db" || unit == "dbfs")
                return 1.0;
            break;
        case KnobKind::Ratio:
            if (unit.empty() || unit == ":1")
                return 1.0;
            break;
        case KnobKind::Time:
            // A bare number is in milliseconds: "20" becomes 0.02 s.
            if (unit.empty())
                return 1.0e-3;
            // A unit that SecondsPerUnit does not give a positive factor for falls through to
            // nothing, and the text is rejected.
            if (const double seconds = NumberReader::SecondsPerUnit (unit); seconds > 0.0)
                return seconds;
            break;
        case KnobKind::Frequency:
            if (unit.empty() || unit == "hz")
                return 1.0;
            if (unit == "khz")
                return 1000.0;
            break;
        case KnobKind::Mode:
        case KnobKind::Switch: break;
    }
    return std::nullopt;
}

// Digits after the decimal point of the number a text starts with: 1 for "+18.1 dB".
int DecimalsOf (const juce::String& shown)
{
    // The scan stops at the first other character, so "+18.1 dB" gives "+18.1" with 1 decimal, and
    // "-6 dB" gives 0.
    const auto number = shown.trim().initialSectionContainingOnly ("+-0123456789.");
    return number.contains (".") ? number.fromFirstOccurrenceOf (".", false, false).length() : 0;
}

// Whether the knob would show the value (in the parameter's own unit) as this text of a range
// end. Times are shown by the parameter's own duration text, which counts whole units; the
// others by numbers rounded to the text's decimals.
bool ShownAs (KnobKind kind, double value, const juce::String& shownEnd)
{
    // An empty end text matches no value, so IsShownEnd then relies on its span test alone.
    const auto end = shownEnd.trim();
    if (end.isEmpty())
        return false;
    // For times, the parameter's duration text for the value must equal the trimmed end text
    // exactly, spacing and case included.
    if (kind == KnobKind::Time)
        return juce::String (juce::AudioParameterFloatQuorvel::ShowDuration (value, 1)) == end;

    const auto shown = ReadStrictly (end);
    const auto scale = shown ? UnitScale (kind, shown->unit) : std::nullopt;
    if (! scale)
        return false;
    // Both sides are rounded to the end text's decimals, after the value is divided back into the
    // text's unit. With "+18.1 dB" as the end, 18.14 and 18.1 both give "18.1" and count as that
    // end.
    const int decimals = DecimalsOf (end);
    return NumberFormat::Fixed (value / *scale, decimals) == NumberFormat::Fixed (shown->number, decimals);
}

float ModeTextToNormalised (const KnobOption& knob, const juce::String& text, const DisplayRange& range)
{
    // A mode range without steps still has one position, 0.
    const int positions = std::max (range.steps, 1);
    int index = -1;
    for (int named = 0; named < ParameterTable::namedModePositions; ++named)
        if (text.equalsIgnoreCase (ParameterTable::modeLabels[(size_t) named]))
            index = named;
    // Digits only and at most three, so the integer cannot overflow, and signs, spaces and
    // decimals are refused. "2" is position 2.
    if (index < 0 && text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3)
        index = text.getIntValue();

    // A label or a number past the last position is refused: with 4 positions, 0 to 3 are taken.
    if (index < 0 || index >= positions)
        Reject (knob, text, "expected soft, hard or a position from 0 to " + juce::String (positions - 1));

    return (float) ModeToNormalised (index, range.steps);
}

float SwitchTextToNormalised (const KnobOption& knob, const juce::String& text)
{
    // Case is ignored; any other text, such as "1" or "true", is refused.
    if (text.equalsIgnoreCase ("on"))
        return 1.0f;
    if (text.equalsIgnoreCase ("off"))
        return 0.0f;
    Reject (knob, text, "expected on or off");
}

// The knob's linear position for the value: x itself, or √x for the ratio.
double PositionOf (KnobKind kind, double value, const DisplayRange& range)
{
    // The position can fall below 0 or above 1 for a value beyond the ends; KnobTextToNormalised
    // decides whether that snaps to an end or is refused. The output gain's law ignores the range.
    switch (kind)
    {
        case KnobKind::Decibels: return BipolarToNormalised (value, range.atZero, range.atOne);
        case KnobKind::Ratio: return RatioToSquareRoot (value, range.atZero, range.atOne);
        case KnobKind::Time:
        case KnobKind::Frequency: return GeometricToNormalised (value, range.atZero, range.atOne);
        case KnobKind::OutputGain: return CubicGainTo18dBToNormalised (value);
        case KnobKind::Mode:
        case KnobKind::Switch: break;
    }
    return 0.0;
}

// The value a range end's text shows, in the parameter's own unit: 2 s for "2 sec".
std::optional<double> ShownValue (KnobKind kind, const juce::String& shownEnd)
{
    // An end text without a number, or with a unit this knob does not take, gives nothing, and
    // IsShownEnd then only accepts values beyond the end that show as its text.
    const auto shown = ReadStrictly (shownEnd);
    const auto scale = shown ? UnitScale (kind, shown->unit) : std::nullopt;
    return scale ? std::optional<double> (shown->number * *scale) : std::nullopt;
}

// Whether a typed value is the range end at position `end` (0 or 1) as the knob shows it: beyond
// the end but shown with the end's text, or between the end and the value its text shows. (A
// release typed as "2 s", the text of its top at 2.0001 s, would otherwise read "1 sec".)
bool IsShownEnd (KnobKind kind, double value, double position, const DisplayRange& range, double end)
{
    // The end is passed as exactly 0.0 or 1.0, so comparing it with == picks the right side.
    const auto& shown = end == 0.0 ? range.shownAtZero : range.shownAtOne;
    const bool beyond = end == 0.0 ? position < 0.0 : position > 1.0;
    if (beyond && ShownAs (kind, value, shown))
        return true;

    const auto shownValue = ShownValue (kind, shown);
    if (! shownValue)
        return false;
    const double shownPosition = PositionOf (kind, *shownValue, range);
    // The span runs between the end and its text's position, in either order. Take a top at 2.0001
    // s shown as "2 sec": a typed "2 s" lies just below position 1, inside that span, and snaps to
    // 1.
    return position >= std::min (end, shownPosition) && position <= std::max (end, shownPosition);
}
} // namespace

//==============================================================================
juce::String AcceptedRangeText (const KnobOption& knob, const DisplayRange& range)
{
    // A falling range is still quoted from its smaller value to its larger.
    const bool rising = range.atZero <= range.atOne;
    if (range.shownAtZero.isNotEmpty() && range.shownAtOne.isNotEmpty())
    {
        // The output gain's bottom is off, so its range reads "<bottom>, or up to <top>" rather
        // than as a span.
        if (knob.kind == KnobKind::OutputGain)
            return range.shownAtZero + ", or up to " + range.shownAtOne;
        return rising ? range.shownAtZero + " to " + range.shownAtOne : range.shownAtOne + " to " + range.shownAtZero;
    }

    // Without both end texts, the range is rebuilt from the numeric ends.
    const double lowest = std::min (range.atZero, range.atOne);
    const double highest = std::max (range.atZero, range.atOne);
    switch (knob.kind)
    {
        case KnobKind::Decibels: return SignedDecibels (lowest) + " to " + SignedDecibels (highest);
        case KnobKind::Ratio: return FormatNumber (lowest) + " to " + FormatNumber (highest);
        case KnobKind::Time: return TimeText (lowest) + " to " + TimeText (highest);
        case KnobKind::Frequency: return FormatNumber (lowest) + " Hz to " + FormatNumber (highest) + " Hz";
        case KnobKind::OutputGain: return "off, or up to " + SignedDecibels (maximumOutputGainDb);
        case KnobKind::Mode:
        case KnobKind::Switch: break;
    }
    return {};
}

juce::String AcceptedUnitsText (KnobKind kind)
{
    switch (kind)
    {
        case KnobKind::Decibels: return "dB or dBFS";
        case KnobKind::Ratio: return "4 or 4:1";
        case KnobKind::Time: return "s, ms or us";
        case KnobKind::Frequency: return "Hz or kHz";
        case KnobKind::OutputGain: return "dB, or off";
        case KnobKind::Mode: return "soft, hard or a position";
        case KnobKind::Switch: return "on or off";
    }
    return {};
}

const std::vector<KnobOption>& GetKnobOptions()
{
    // Built once, on the first call. Continuous knobs come first, then modes, then switches, each
    // group in table order. The vector is never changed afterwards, so the pointers that
    // FindKnobOption returns stay valid.
    static const std::vector<KnobOption> options = [] {
        std::vector<KnobOption> made;
        const auto add = [&made] (bool (*wanted) (KnobKind)) {
            for (const auto& parameter : ParameterTable::parameters)
                if (wanted (parameter.kind))
                    made.push_back ({ parameter.option, parameter.id, parameter.kind, parameter.example });
        };
        add ([] (KnobKind kind) { return kind != KnobKind::Mode && kind != KnobKind::Switch; });
        add ([] (KnobKind kind) { return kind == KnobKind::Mode; });
        add ([] (KnobKind kind) { return kind == KnobKind::Switch; });
        return made;
    }();
    return options;
}

const KnobOption* FindKnobOption (const juce::String& option)
{
    // An exact, case-sensitive match; an unknown option gives nullptr.
    for (const auto& knob : GetKnobOptions())
        if (option == knob.option)
            return &knob;
    return nullptr;
}

//==============================================================================
float KnobTextToNormalised (const KnobOption& knob, const juce::String& text, const DisplayRange& range)
{
    // The trimmed text is parsed, but rejections quote the text as given.
    const auto typed = text.trim();

    if (knob.kind == KnobKind::Mode)
        return ModeTextToNormalised (knob, typed, range);
    if (knob.kind == KnobKind::Switch)
        return SwitchTextToNormalised (knob, typed);
    // "off" is position 0, which NormalisedToKnobText shows as "off" again.
    if (knob.kind == KnobKind::OutputGain && typed.equalsIgnoreCase ("off"))
        return 0.0f;

    const auto quantity = ReadStrictly (typed);
    const auto scale = quantity ? UnitScale (knob.kind, quantity->unit) : std::nullopt;
    if (! scale)
        Reject (knob, text, ExpectedForm (knob));

    // The value in the parameter's unit: "2 kHz" on a frequency knob is 2 × 1000 = 2000 Hz.
    const double value = quantity->number * *scale;
    double position = PositionOf (knob.kind, value, range);
    // Snapping to a shown end is tried first, bottom before top. Otherwise the position must lie
    // within the range, give or take positionTolerance; jlimit then clamps the small overshoot. A
    // NaN position fails the test and is refused.
    if (IsShownEnd (knob.kind, value, position, range, 0.0))
        position = 0.0;
    else if (IsShownEnd (knob.kind, value, position, range, 1.0))
        position = 1.0;
    else if (! (position >= -positionTolerance && position <= 1.0 + positionTolerance))
        Reject (knob, text, "outside the accepted range " + AcceptedRangeText (knob, range));

    const double clamped = juce::jlimit (0.0, 1.0, position);
    // A ratio knob's position is the square root of the normalised value, so it is squared back:
    // position 0.5 stores 0.25.
    return (float) (knob.kind == KnobKind::Ratio ? clamped * clamped : clamped);
}

juce::String NormalisedToKnobText (const KnobOption& knob, float normalised, const DisplayRange& range)
{
    // A normalised value outside 0 to 1 is clamped. The laws then get the position and the ends in
    // single precision.
    const double x = juce::jlimit (0.0, 1.0, (double) normalised);
    const float position = (float) x;
    const float atZero = (float) range.atZero, atOne = (float) range.atOne;
    const auto decibels = [] (double db) {
        // Anything within 0.005 dB of zero reads "0 dB", never "+0.001 dB" or "-0 dB".
        return std::abs (db) < 0.005 ? juce::String ("0 dB") : (db > 0.0 ? "+" : "") + ShortNumber (db) + " dB";
    };

    switch (knob.kind)
    {
        case KnobKind::Decibels:
            return decibels (ValueLaws::LinearValue (position, atZero, atOne));

        case KnobKind::Ratio:
            return ShortNumber (ValueLaws::RatioValue (position, atZero, atOne)) + ":1";

        case KnobKind::Time:
        case KnobKind::Frequency:
        {
            const double value = ValueLaws::GeometricValue (position, atZero, atOne);
            if (knob.kind == KnobKind::Frequency)
                return ShortNumber (value) + " Hz";
            // A time under one second reads in milliseconds: 0.25 s gives "250 ms".
            return value < 1.0 ? ShortNumber (value * 1000.0) + " ms" : ShortNumber (value) + " s";
        }

        case KnobKind::OutputGain:
            // Only position 0 reads "off", matching the "off" that KnobTextToNormalised turns into
            // 0.
            return x <= 0.0 ? juce::String ("off") : decibels (ValueLaws::CubicGainTo18dBValue (position));

        case KnobKind::Mode:
        {
            // Named positions come back as their label in lower case, and the others as plain
            // numbers; ModeTextToNormalised reads both forms back.
            const auto index = ValueLaws::ModeIndex (position, range.steps);
            if (index < ParameterTable::namedModePositions)
                return juce::String (ParameterTable::modeLabels[(size_t) index]).toLowerCase();
            return juce::String (index);
        }

        case KnobKind::Switch:
            // 0.5 and above is on, anything below is off.
            return normalised >= 0.5f ? "on" : "off";
    }
    return {};
}

float ParseNormalisedValue (const juce::String& parameterId, const juce::String& text)
{
    const auto quantity = ReadStrictly (text);
    // Only a bare number from 0 to 1, both ends included, is taken; any unit is refused.
    if (! quantity || ! quantity->unit.empty() || quantity->number < 0.0 || quantity->number > 1.0)
        throw UsageError (("--set " + parameterId + "=" + text
                           + ": expected a normalised value from 0 to 1")
                              .toStdString());
    return (float) quantity->number;
}

juce::String FormatNumber (double value)
{
    // Gives numbers for messages and range texts, with 6 passed where ShortNumber passes 3.
    return juce::String (NumberFormat::Significant (value, 6));
}

} // namespace KestroRender
