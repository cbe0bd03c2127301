// The parameter class and its value texts, one translation per kind of knob.
#include "AudioParameterFloatQuorvel.h"

#include "Maths.h"
#include "NumberFormat.h"
#include "NumberReader.h"
#include "ValueLaws.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace juce
{

namespace
{

using Translation = AudioParameterFloatQuorvel::ValueTranslation;

// NaN reads as 0.
float LimitToUnitRange (float x) noexcept
{
    if (! (x >= 0.0f))
        return 0.0f;

    return x > 1.0f ? 1.0f : x;
}

// Halves away from zero; saturates outside the int range, NaN gives 0.
int RoundToWhole (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    const double rounded = std::round (value);

    if (rounded >= (double) INT_MAX)
        return INT_MAX;

    if (rounded <= (double) INT_MIN)
        return INT_MIN;

    return (int) rounded;
}

size_t Utf8SequenceLength (unsigned char leadByte) noexcept
{
    if ((leadByte & 0xE0) == 0xC0)
        return 2;
    if ((leadByte & 0xF0) == 0xE0)
        return 3;
    if ((leadByte & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Length of `text` without a multi-byte character that a cut at `length` left incomplete.
size_t CompleteUtf8Length (const char* text, size_t length) noexcept
{
    size_t start = length;

    while (start > 0 && length - start < 4 && (((unsigned char) text[start - 1]) & 0xC0) == 0x80)
        --start;

    if (start == 0)
        return length;

    const size_t lead = start - 1;
    return lead + Utf8SequenceLength ((unsigned char) text[lead]) > length ? lead : length;
}

// Copies at most size - 1 bytes, never splitting a character.
void CopyCut (char* destination, size_t size, const char* source, size_t sourceLength) noexcept
{
    size_t length = sourceLength;

    if (length > size - 1)
        length = CompleteUtf8Length (source, size - 1);

    std::memcpy (destination, source, length);
    destination[length] = 0;
}

// printf into the fixed text buffer; a longer text is cut on a character boundary.
// clang-format off
#if defined(__GNUC__)
__attribute__ ((format (printf, 1, 2)))
#endif
std::string FormatText (const char* format, ...)
// clang-format on
{
    char text[AudioParameterFloatQuorvel::TextBufferSize];

    va_list args;
    va_start (args, format);
    const int written = NumberFormat::PrintArguments (text, sizeof (text), format, args);
    va_end (args);

    if (written < 0)
        return {};

    size_t length = (size_t) written;

    if (length > sizeof (text) - 1)
        length = CompleteUtf8Length (text, sizeof (text) - 1);

    return std::string (text, length);
}

std::string DurationText (double seconds)
{
    return FormatText ("%s", AudioParameterFloatQuorvel::ShowDuration (seconds, 1).c_str());
}

std::string PercentText (float x, const char* unit)
{
    return FormatText ("%d %s", RoundToWhole ((double) x * 100.0), unit);
}

std::string CubicText (Translation translation, float x, float lo, float hi, const char* unit)
{
    if (x <= 0.0f)
        return "OFF";

    const double cube = (double) x * (double) x * (double) x;
    double v;

    if (translation == AudioParameterFloatQuorvel::CubicGainTo10dB)
        v = 20.0 * Maths::Log10 (cube * 3.162278);
    else if (translation == AudioParameterFloatQuorvel::CubicGainTo18dB)
        v = ValueLaws::CubicGainTo18dBValue (x);
    else
        v = lo + cube * (hi - lo);

    return FormatText ("%+.1f %s", v, unit);
}

std::string FrequencyText (float v, const char* unit)
{
    if (v == 0.0f)
        return FormatText ("0 %s", unit);

    // Below 0.3 Hz the period reads better than the frequency.
    if ((double) v < 0.3)
        return DurationText (1.0 / (double) v);

    if (v < 3.0f)
        return FormatText ("%.2f %s", (double) v, unit);

    if (v < 30.0f)
        return FormatText ("%.1f %s", (double) v, unit);

    if (v <= 1000.0f)
        return FormatText ("%.0f %s", (double) v, unit);

    if (v <= 19000.0f)
        return FormatText ("%.1f k%s", (double) v / 1000.0, unit);

    return FormatText ("%.0f k%s", (double) v / 1000.0, unit);
}

std::string ExponentialText (float v, const char* unit)
{
    if (v == 0.0f)
        return FormatText ("0 %s", unit);

    if (v < 3.0f)
        return FormatText ("%.2f %s", (double) v, unit);

    if (v < 30.0f)
        return FormatText ("%.1f %s", (double) v, unit);

    return FormatText ("%.0f %s", (double) v, unit);
}

std::string OctavesText (float x, const char* unit)
{
    const float square = x * x;
    return FormatText ("%.01f %s", 0.1 + 4.9 * (double) square, unit);
}

std::string BipolarText (float x, float lo, float hi, const char* unit)
{
    const float span = hi - lo;
    const float v = ValueLaws::LinearValue (x, lo, hi);

    // A reversed range (lo above hi) has a negative span and always takes the decimals.
    if (span < 11.0f)
    {
        if (std::fabs (v) < 0.1f)
            return FormatText ("  0.0 %s", unit);

        return FormatText ("%+.1f %s", (double) v, unit);
    }

    const int whole = RoundToWhole ((double) v);

    if (whole == 0)
        return FormatText ("  0 %s", unit);

    return FormatText ("%+d %s", whole, unit);
}

// The reciprocal of the ratio moves linearly with sqrt (x).
std::string RatioText (float x, float lo, float hi, const char* unit)
{
    const double v = ValueLaws::RatioValue (x, lo, hi);

    if (v >= 10.0)
        return FormatText ("%.0f%s", v, unit);

    return FormatText ("%.1f%s", v, unit);
}

std::string LinearText (bool wholeNumbers, float x, float lo, float hi, const char* unit)
{
    if (lo == 0.0f && hi == 1.0f)
        return FormatText ("%.01f %s", (double) x, unit);

    const double v = (double) (lo + x * (hi - lo));
    const bool showSign = lo < 0.0f;

    // The decimals follow the top of the range, the sign its bottom, not the value.
    if (wholeNumbers || hi > 29.0f)
        return FormatText (showSign ? "%+.0f %s" : "%.0f %s", v, unit);

    if (hi <= 2.9f)
        return FormatText (showSign ? "%+.02f %s" : "%.02f %s", v, unit);

    return FormatText (showSign ? "%+.01f %s" : "%.01f %s", v, unit);
}

// How many seconds one unit of a typed duration is; no unit is the knob's own. 0 for a unit
// that is not a time's.
double SecondsPerUnit (const std::string& unit, const String& knobUnit)
{
    return NumberReader::SecondsPerUnit (unit.empty() ? knobUnit.toLowerCase().toStdString() : unit);
}

// A level or a plain number in the knob's unit: none, the unit itself, and dBFS for dB.
bool IsKnobUnit (const std::string& unit, const String& knobUnit)
{
    const auto own = knobUnit.toLowerCase().removeCharacters (" ").toStdString();
    return unit.empty() || unit == own || (own == "db" && unit == "dbfs");
}

// Duration texts show whole units, rounded down: a typed "2 sec" means at least 2 s. The
// position read back may give a time a rounding step below it, which shows "1 sec"; the lowest
// position whose time reaches the typed one is found by bisection (single-precision times move
// in steps much coarser than a position's).
double NotBelowTypedDuration (double x, double seconds, float lo, float hi) noexcept
{
    if (std::isnan (x)) // no position, and the search below would never end
        return x;
    const auto timeAt = [lo, hi] (float position) { return (double) ValueLaws::GeometricValue (position, lo, hi); };
    float below = (float) std::clamp (x, 0.0, 1.0);
    if (timeAt (below) >= seconds)
        return x;

    float above = below;
    for (double step = 1.0e-7; timeAt (above) < seconds && above < 1.0f; step *= 2.0)
        above = (float) std::min (1.0, (double) below + step);

    while (true)
    {
        const float middle = below + (above - below) * 0.5f;
        if (middle <= below || middle >= above)
            return (double) above;
        (timeAt (middle) < seconds ? below : above) = middle;
    }
}
} // namespace

//==============================================================================
AudioParameterFloatQuorvel::AudioParameterFloatQuorvel (const String& parameterID,
                                                        const String& parameterName,
                                                        float minimumValue,
                                                        float maximumValue,
                                                        float defaultNormalisedValue,
                                                        ValueTranslation valueTranslation,
                                                        const std::string& unitText)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
                           defaultNormalisedValue,
                           MakeAttributes (this)),
      translation (valueTranslation),
      defaultNormalised (defaultNormalisedValue),
      lastSeenValue (-1.0e20f),
      steps (0),
      minimum (minimumValue),
      maximum (maximumValue),
      unit (unitText.empty() ? DefaultUnit (valueTranslation)
                             : String::fromUTF8 (unitText.data(), (int) unitText.size()))
{
    setValueNotifyingHost (defaultNormalised);
}

AudioParameterFloatQuorvel::AudioParameterFloatQuorvel (const String& parameterID,
                                                        const String& parameterName,
                                                        float minimumValue,
                                                        float maximumValue,
                                                        int defaultModeIndex,
                                                        const std::vector<std::string>& names,
                                                        int numSteps)
    : AudioParameterFloat (ParameterID { parameterID, 0 },
                           parameterName,
                           ModeRange (numSteps),
                           ModeDefault (defaultModeIndex, numSteps),
                           MakeAttributes (this)),
      translation (Modes),
      defaultNormalised (ModeDefault (defaultModeIndex, numSteps)),
      lastSeenValue (-1.0e20f),
      steps (numSteps),
      minimum (minimumValue),
      maximum (maximumValue),
      modeNames (names)
{
    setValueNotifyingHost (defaultNormalised);
}

AudioParameterFloatQuorvel::~AudioParameterFloatQuorvel() = default;

AudioParameterFloatAttributes AudioParameterFloatQuorvel::MakeAttributes (const AudioParameterFloatQuorvel* owner)
{
    // The framework clamps the value it passes; the length limit is not used. Typed text reads
    // in the knob's unit; text that reads as nothing leaves the value as it is.
    return AudioParameterFloatAttributes()
        .withStringFromValueFunction ([owner] (float value, int) { return String (owner->GetValueAsText (value)); })
        .withValueFromStringFunction ([owner] (const String& text) { return owner->NormalisedFromText (text).value_or (owner->getValue()); });
}

String AudioParameterFloatQuorvel::DefaultUnit (ValueTranslation valueTranslation)
{
    switch (valueTranslation)
    {
        case CubicGainTo18dB: return "dB";
        case Frequency: return "Hz";
        case Octaves: return "oct";
        case Ratio: return ":1";

        case Linear:
        case LinearWhole:
        case Percent:
        case CubicWithOff:
        case CubicGainTo10dB:
        case Exponential:
        case ScaledBy15:
        case Modes:
        case Bipolar:
        case Duration:
        default: return {};
    }
}

// Default index / (steps - 1), kept on 0..1; a switch with fewer than two positions sits at 0.
float AudioParameterFloatQuorvel::ModeDefault (int defaultModeIndex, int numSteps) noexcept
{
    if (numSteps < 2)
        return 0.0f;

    return jlimit (0.0f, 1.0f, (float) defaultModeIndex / (float) (numSteps - 1));
}

// 0..1 plainly, as for every knob; with two positions or more, a value snaps to the nearest
// position, so that what a host writes (a ramp of automation, say) is a position the switch shows.
NormalisableRange<float> AudioParameterFloatQuorvel::ModeRange (int numSteps)
{
    if (numSteps < 2)
        return { 0.0f, 1.0f, 0.0f, 1.0f };

    const auto toNearestPosition = [numSteps] (float, float, float value) { return (float) ValueLaws::ModeToNormalised (ValueLaws::ModeIndex (value, numSteps), numSteps); };
    return { 0.0f, 1.0f, nullptr, nullptr, toNearestPosition };
}

int AudioParameterFloatQuorvel::GetModeIndex (float normalisedValue) const noexcept
{
    return ValueLaws::ModeIndex (normalisedValue, steps);
}

int AudioParameterFloatQuorvel::getNumSteps() const
{
    return HasPositions() ? steps : AudioProcessor::getDefaultNumParameterSteps();
}

bool AudioParameterFloatQuorvel::isDiscrete() const { return HasPositions(); }

//==============================================================================
std::string AudioParameterFloatQuorvel::GetValueAsText (float normalisedValue) const
{
    const float x = LimitToUnitRange (normalisedValue);

    // The audio thread may rewrite the range meanwhile: one read of each.
    const float lo = minimum;
    const float hi = maximum;

    char unitText[UnitBufferSize];
    CopyCut (unitText, sizeof (unitText), unit.toRawUTF8(), unit.getNumBytesAsUTF8());

    switch (translation)
    {
        case Percent:
            return PercentText (x, unitText);

        case CubicWithOff:
        case CubicGainTo10dB:
        case CubicGainTo18dB:
            return CubicText (translation, x, lo, hi, unitText);

        case Frequency:
            return FrequencyText (ValueLaws::GeometricValue (x, lo, hi), unitText);

        case Exponential:
            return ExponentialText (ValueLaws::GeometricValue (x, lo, hi), unitText);

        case ScaledBy15:
            return FormatText ("%+.01f %s", 15.0 * (double) x, unitText);

        case Octaves:
            return OctavesText (x, unitText);

        case Modes:
        {
            if (modeNames.empty())
                return "Modes not set!";

            const auto index = (size_t) GetModeIndex (x);
            return index < modeNames.size() ? FormatText ("%s", modeNames[index].c_str()) : std::string();
        }

        case Bipolar:
            return BipolarText (x, lo, hi, unitText);

        case Ratio:
            return RatioText (x, lo, hi, unitText);

        case Duration:
        {
            const float v = ValueLaws::GeometricValue (x, lo, hi);
            return v <= 0.0f ? FormatText ("0 %s", unitText) : DurationText ((double) v);
        }

        case Linear:
        case LinearWhole:
        default:
            return LinearText (translation == LinearWhole, x, lo, hi, unitText);
    }
}

//==============================================================================
std::optional<float> AudioParameterFloatQuorvel::NormalisedFromText (const String& text) const
{
    const float lo = minimum;
    const float hi = maximum;

    if (translation == Modes)
    {
        for (size_t i = 0; i < modeNames.size(); ++i)
            if (text.trim().equalsIgnoreCase (String::fromUTF8 (modeNames[i].c_str())))
                return (float) ValueLaws::ModeToNormalised ((int) i, steps);
    }

    const bool isOff = text.trim().equalsIgnoreCase ("off") || text.trim().equalsIgnoreCase ("-inf");
    if (isOff && (translation == CubicWithOff || translation == CubicGainTo10dB || translation == CubicGainTo18dB))
        return 0.0f;

    const auto quantity = NumberReader::ReadQuantity (text);
    if (! quantity)
        return std::nullopt;

    const double v = quantity->number;
    const auto& typedUnit = quantity->unit;
    double x = 0.0;

    switch (translation)
    {
        case Modes:
        {
            if (! typedUnit.empty())
                return std::nullopt;
            const int lastPosition = steps > 1 ? steps - 1 : 0; // a switch of fewer than two positions has one
            x = ValueLaws::ModeToNormalised ((int) std::clamp (std::round (v), 0.0, (double) lastPosition), steps);
            break;
        }

        case Duration:
        {
            const double secondsPerUnit = SecondsPerUnit (typedUnit, unit);
            if (secondsPerUnit == 0.0)
                return std::nullopt;
            const double seconds = v * secondsPerUnit;
            x = NotBelowTypedDuration (ValueLaws::GeometricToNormalised (seconds, lo, hi), seconds, lo, hi);
            break;
        }

        case Frequency:
        case Exponential:
        {
            const bool kilo = typedUnit == "k" + unit.toLowerCase().toStdString();
            if (! kilo && ! IsKnobUnit (typedUnit, unit))
                return std::nullopt;
            x = ValueLaws::GeometricToNormalised (kilo ? v * 1000.0 : v, lo, hi);
            break;
        }

        case Ratio:
        {
            if (! typedUnit.empty() && typedUnit != ":1" && typedUnit != unit.removeCharacters (" ").toStdString())
                return std::nullopt;
            const double root = ValueLaws::RatioToSquareRoot (v, lo, hi);
            x = root > 0.0 ? root * root : 0.0;
            break;
        }

        case Percent:
            if (! typedUnit.empty() && typedUnit != "%" && ! IsKnobUnit (typedUnit, unit))
                return std::nullopt;
            x = ValueLaws::PercentToNormalised (v);
            break;

        case CubicWithOff:
        case CubicGainTo10dB:
        case CubicGainTo18dB:
        case ScaledBy15:
        case Octaves:
        case Bipolar:
        case Linear:
        case LinearWhole:
        default:
            if (! IsKnobUnit (typedUnit, unit))
                return std::nullopt;
            x = translation == CubicWithOff      ? ValueLaws::CubicToNormalised (v, lo, hi)
                : translation == CubicGainTo10dB ? ValueLaws::CubicGainTo10dBToNormalised (v)
                : translation == CubicGainTo18dB ? ValueLaws::CubicGainTo18dBToNormalised (v)
                : translation == ScaledBy15      ? ValueLaws::ScaledBy15ToNormalised (v)
                : translation == Octaves         ? ValueLaws::OctavesToNormalised (v)
                                                 : ValueLaws::BipolarToNormalised (v, lo, hi);
            break;
    }

    if (std::isnan (x))
        return std::nullopt;
    return NearestShowing ((float) std::clamp (x, 0.0, 1.0), text.trim().toStdString());
}

// A text the knob shows is rounded: read back, its number can land just across a rounding edge
// ("10.0:1" is 9.95 up to 10, read as 10, which shows "10:1"). Among the positions a few steps
// either side, the nearest that shows the typed text is taken.
float AudioParameterFloatQuorvel::NearestShowing (float x, const std::string& typed) const
{
    static constexpr int searchedSteps = 64;
    if (GetValueAsText (x) == typed)
        return x;

    float below = x, above = x;
    for (int step = 0; step < searchedSteps; ++step)
    {
        below = std::nextafter (below, -1.0f);
        if (below >= 0.0f && GetValueAsText (below) == typed)
            return below;
        above = std::nextafter (above, 2.0f);
        if (above <= 1.0f && GetValueAsText (above) == typed)
            return above;
    }
    return x;
}

//==============================================================================
std::string AudioParameterFloatQuorvel::ShowDuration (double seconds, unsigned int parts)
{
    struct DurationUnit
    {
        double length;
        const char* singular;
        const char* plural;
    };

    // clang-format off
    static constexpr DurationUnit units[] = {
        { 31536000.0, " year",   " years" },   // 365 days
        { 2592000.0,  " month",  " months" }, // 30 days
        { 86400.0,    " day",    " days" },
        { 3600.0,     " hour",   " hours" },
        { 60.0,       " minute", " minutes" },
        { 1.0,        " sec",    " sec" },
        { 0.001,      " ms",     " ms" },
        { 0.000001,   " micros", " micros" }
    };
    // clang-format on

    if (! std::isfinite (seconds))
        return {};

    std::vector<std::string> texts;
    double remaining = seconds;

    for (const auto& u : units)
    {
        if (texts.size() >= parts)
            break;

        const double count = std::floor (remaining / u.length);
        remaining = Maths::Fma (-count, u.length, remaining);

        // Parts start at the largest unit that fits.
        if (texts.empty() && count == 0.0)
            continue;

        if (! (count >= (double) INT_MIN && count <= (double) INT_MAX))
            return {};

        const int whole = (int) count;
        texts.push_back (std::to_string (whole) + (whole == 1 ? u.singular : u.plural));
    }

    std::string joined;

    for (size_t i = 0; i < texts.size(); ++i)
        joined += (i == 0 ? "" : ", ") + texts[i];

    return joined;
}

} // namespace juce
