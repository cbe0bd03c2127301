#include "UnitConversion.h"

#include "NumberText.h"

#include <cmath>

namespace KestroRender
{

namespace
{
// A value typed at a range end may miss it in the last digit of the single-precision end.
constexpr double positionTolerance = 1.0e-7;

const double maximumOutputGainDb = 20.0 * std::log10 (8.0); // the output knob at its top

juce::String ShortNumber (double value)
{
    return SignificantText (value, 3);
}

[[noreturn]] void Reject (const KnobOption& knob, const juce::String& text, const juce::String& reason)
{
    throw UsageError ((juce::String (knob.option) + " " + text + ": " + reason).toStdString());
}

juce::String SignedDecibels (double value)
{
    return (value > 0.0 ? "+" : "") + FormatNumber (value) + " dB";
}

juce::String TimeText (double seconds)
{
    return seconds < 1.0 ? FormatNumber (seconds * 1000.0) + " ms" : FormatNumber (seconds) + " s";
}

juce::String RangeText (const KnobOption& knob, const DisplayRange& range)
{
    const double lowest = std::min (range.atZero, range.atOne);
    const double highest = std::max (range.atZero, range.atOne);

    switch (knob.kind)
    {
        case KnobKind::Decibels:   return SignedDecibels (lowest) + " to " + SignedDecibels (highest);
        case KnobKind::Ratio:      return FormatNumber (lowest) + " to " + FormatNumber (highest);
        case KnobKind::Time:       return TimeText (lowest) + " to " + TimeText (highest);
        case KnobKind::Frequency:  return FormatNumber (lowest) + " Hz to " + FormatNumber (highest) + " Hz";
        case KnobKind::OutputGain: return "off, or up to " + SignedDecibels (maximumOutputGainDb);
        case KnobKind::Mode:
        case KnobKind::Switch:     break;
    }
    return {};
}

juce::String ExpectedForm (const KnobOption& knob)
{
    switch (knob.kind)
    {
        case KnobKind::Decibels:   return "expected a level in dB, e.g. " + juce::String (knob.example);
        case KnobKind::Ratio:      return "expected a ratio such as 4 or 4:1";
        case KnobKind::Time:       return "expected a time in ms or s, e.g. " + juce::String (knob.example);
        case KnobKind::Frequency:  return "expected a frequency in Hz or kHz, e.g. " + juce::String (knob.example);
        case KnobKind::OutputGain: return "expected a gain in dB, e.g. " + juce::String (knob.example) + ", or off";
        case KnobKind::Mode:
        case KnobKind::Switch:     break;
    }
    return {};
}

// The factor that turns the typed unit into the parameter's own unit, or nothing when the
// unit does not belong to this kind of knob.
std::optional<double> UnitScale (KnobKind kind, const juce::String& unit)
{
    const auto is = [&unit] (const char* name) { return unit.equalsIgnoreCase (name); };

    switch (kind)
    {
        case KnobKind::Decibels:
        case KnobKind::OutputGain: if (is ("dB")) return 1.0; break;
        case KnobKind::Ratio:      if (unit.isEmpty() || unit == ":1") return 1.0; break;
        case KnobKind::Time:       if (is ("s")) return 1.0; if (is ("ms")) return 0.001; break;
        case KnobKind::Frequency:  if (is ("Hz")) return 1.0; if (is ("kHz")) return 1000.0; break;
        case KnobKind::Mode:
        case KnobKind::Switch:     break;
    }
    return std::nullopt;
}

float ModeTextToNormalised (const KnobOption& knob, const juce::String& text, const DisplayRange& range)
{
    const int positions = std::max (range.steps, 1);
    int index = -1;
    if (text.equalsIgnoreCase ("soft"))
        index = 0;
    else if (text.equalsIgnoreCase ("hard"))
        index = 1;
    else if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3)
        index = text.getIntValue();

    if (index < 0 || index >= positions)
        Reject (knob, text, "expected soft, hard or a position from 0 to " + juce::String (positions - 1));

    return (float) ModeToNormalised (index, range.steps);
}

float SwitchTextToNormalised (const KnobOption& knob, const juce::String& text)
{
    if (text.equalsIgnoreCase ("on"))
        return 1.0f;
    if (text.equalsIgnoreCase ("off"))
        return 0.0f;
    Reject (knob, text, "expected on or off");
}

// The knob's linear position for the value: x itself, or √x for the ratio.
double PositionOf (KnobKind kind, double value, const DisplayRange& range)
{
    switch (kind)
    {
        case KnobKind::Decibels:   return BipolarToNormalised (value, range.atZero, range.atOne);
        case KnobKind::Ratio:      return RatioToSquareRoot (value, range.atZero, range.atOne);
        case KnobKind::Time:
        case KnobKind::Frequency:  return GeometricToNormalised (value, range.atZero, range.atOne);
        case KnobKind::OutputGain: return CubicGainTo18dBToNormalised (value);
        case KnobKind::Mode:
        case KnobKind::Switch:     break;
    }
    return 0.0;
}
} // namespace

//==============================================================================
const std::vector<KnobOption>& GetKnobOptions()
{
    static const std::vector<KnobOption> options {
        { "--threshold", "thresh", KnobKind::Decibels, "-12dB" },
        { "--ratio", "ratio", KnobKind::Ratio, "4" },
        { "--attack", "attack", KnobKind::Time, "10ms" },
        { "--release", "release", KnobKind::Time, "200ms" },
        { "--bass", "sensbass", KnobKind::Frequency, "100Hz" },
        { "--lows", "senslow", KnobKind::Decibels, "+3dB" },
        { "--mids", "sensmid", KnobKind::Decibels, "0dB" },
        { "--highs", "senshigh", KnobKind::Decibels, "-6dB" },
        { "--output", "output", KnobKind::OutputGain, "+2dB" },
        { "--mode", "cmp_mode", KnobKind::Mode, "soft|hard|2..9" },
        { "--link", "link", KnobKind::Switch, "on|off" },
        { "--limiter", "limiter", KnobKind::Switch, "on|off" },
        { "--listen", "listen", KnobKind::Switch, "on|off" },
        { "--extreme", "extreme", KnobKind::Switch, "on|off" },
    };
    return options;
}

const KnobOption* FindKnobOption (const juce::String& option)
{
    for (const auto& knob : GetKnobOptions())
        if (option == knob.option)
            return &knob;
    return nullptr;
}

//==============================================================================
std::optional<Quantity> ParseQuantity (const juce::String& text)
{
    const std::string typed = text.trim().toStdString();
    const char* const start = typed.c_str();
    const char* p = start;

    // A plain decimal number: sign, digits, point, digits, exponent. No "inf", "nan" or hex.
    if (*p == '+' || *p == '-')
        ++p;
    const char* const mantissa = p;
    while (juce::CharacterFunctions::isDigit (*p))
        ++p;
    if (*p == '.')
        ++p;
    while (juce::CharacterFunctions::isDigit (*p))
        ++p;
    const bool hasDigits = p > mantissa && ! (p == mantissa + 1 && *mantissa == '.');
    if (! hasDigits)
        return std::nullopt;

    if ((*p == 'e' || *p == 'E') && (juce::CharacterFunctions::isDigit (p[1])
                                     || ((p[1] == '+' || p[1] == '-') && juce::CharacterFunctions::isDigit (p[2]))))
    {
        p += 2;
        while (juce::CharacterFunctions::isDigit (*p))
            ++p;
    }

    const auto value = ReadDecimal (std::string_view (start, (size_t) (p - start)));
    if (! value)
        return std::nullopt;

    return Quantity { *value, juce::String (p).trim() };
}

float KnobTextToNormalised (const KnobOption& knob, const juce::String& text, const DisplayRange& range)
{
    const auto typed = text.trim();

    if (knob.kind == KnobKind::Mode)
        return ModeTextToNormalised (knob, typed, range);
    if (knob.kind == KnobKind::Switch)
        return SwitchTextToNormalised (knob, typed);
    if (knob.kind == KnobKind::OutputGain && typed.equalsIgnoreCase ("off"))
        return 0.0f;

    const auto quantity = ParseQuantity (typed);
    const auto scale = quantity ? UnitScale (knob.kind, quantity->unit) : std::nullopt;
    if (! scale)
        Reject (knob, text, ExpectedForm (knob));

    const double position = PositionOf (knob.kind, quantity->number * *scale, range);
    if (! (position >= -positionTolerance && position <= 1.0 + positionTolerance))
        Reject (knob, text, "outside the accepted range " + RangeText (knob, range));

    const double clamped = juce::jlimit (0.0, 1.0, position);
    return (float) (knob.kind == KnobKind::Ratio ? clamped * clamped : clamped);
}

juce::String NormalisedToKnobText (const KnobOption& knob, float normalised, const DisplayRange& range)
{
    const double x = juce::jlimit (0.0, 1.0, (double) normalised);
    const float position = (float) x;
    const float atZero = (float) range.atZero, atOne = (float) range.atOne;
    const auto decibels = [] (double db)
    {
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
            return value < 1.0 ? ShortNumber (value * 1000.0) + " ms" : ShortNumber (value) + " s";
        }

        case KnobKind::OutputGain:
            return x <= 0.0 ? juce::String ("off") : decibels (ValueLaws::CubicGainTo18dBValue (position));

        case KnobKind::Mode:
        {
            const auto index = ValueLaws::ModeIndex (position, range.steps);
            return index == 0 ? "soft" : index == 1 ? "hard" : juce::String (index);
        }

        case KnobKind::Switch:
            return normalised >= 0.5f ? "on" : "off";
    }
    return {};
}

float ParseNormalisedValue (const juce::String& parameterId, const juce::String& text)
{
    const auto quantity = ParseQuantity (text);
    if (! quantity || quantity->unit.isNotEmpty() || quantity->number < 0.0 || quantity->number > 1.0)
        throw UsageError (("--set " + parameterId + "=" + text
                           + ": expected a normalised value from 0 to 1").toStdString());
    return (float) quantity->number;
}

juce::String FormatNumber (double value)
{
    return SignificantText (value, 6);
}

} // namespace KestroRender
