// The parameter class: value texts of every translation, byte for byte, ranges and stepping.
#include <gtest/gtest.h>

#include "AudioParameterFloatQuorvel.h"

#include <climits>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Param = juce::AudioParameterFloatQuorvel;
using ParamPtr = std::shared_ptr<Param>;

// Two names for a switch built with ten positions: positions 2 to 9 have no name and read as empty
// text, as the CompressorParameters cases show at 0.5 and 1.0.
const std::vector<std::string> compressorModes { "Soft", "Hard" };

// The compressor's parameters, built with the compressor's own arguments.
ParamPtr Threshold() { return std::make_shared<Param> ("thresh", "Threshold", -40.0f, 10.0f, 0.8f, Param::Bipolar, "dB"); }
ParamPtr RatioParam() { return std::make_shared<Param> ("ratio", "Ratio", 1.0f, 40.0f, 1.0f, Param::Ratio, ":1"); }
// Attack and release ranges are in seconds. The expected texts fit a geometric middle:
// sqrt(0.001001 * 0.5001) ≈ 0.0224 s reads "22 ms", and for release sqrt(0.002001 * 2.0001) ≈
// 0.0633 s reads "63 ms".
ParamPtr Attack() { return std::make_shared<Param> ("attack", "Attack", 0.001001f, 0.5001f, 0.5f, Param::Duration, "ms"); }
ParamPtr Release() { return std::make_shared<Param> ("release", "Release", 0.002001f, 2.0001f, 0.5f, Param::Duration, "ms"); }
// Also geometric at the middle: sqrt(16 * 630) ≈ 100.4, which reads "100 Hz", while 16 keeps one
// decimal as "16.0 Hz".
ParamPtr SensBass() { return std::make_shared<Param> ("sensbass", "Sensitivity bass", 16.0f, 630.0f, 0.5f, Param::Frequency, "Hz"); }
// The range runs from +10 down to -10, so normalised 0 reads "+10.0 dB" and 1 reads "-10.0 dB"; a
// reversed range is accepted as given.
ParamPtr SensLow() { return std::make_shared<Param> ("senslow", "Sensitivity lows", 10.0f, -10.0f, 0.5f, Param::Bipolar, "dB"); }
// The cases fit a gain of (2v)^3: 0.25 gives 0.125, about -18.1 dB; 0.5 gives unity, "+0.0 dB"; 1
// gives 8, about +18.1 dB; 0 reads "OFF".
ParamPtr OutputGain() { return std::make_shared<Param> ("output", "Output gain", 0.0f, 1.0f, 0.5f, Param::CubicGainTo18dB, "dB"); }
// The modes constructor: default position 1 of 10, so the default normalised value is 1/9 and
// reads "Hard".
ParamPtr ModeSwitch() { return std::make_shared<Param> ("cmp_mode", "Compressor mode", 0.0f, 1.0f, 1, compressorModes, 10); }

// Every generic parameter shares id "p", name "P" and default 0.5. Only translation, range and
// unit vary, and an empty unit lets the translation choose its own.
ParamPtr Make (float lo, float hi, Param::ValueTranslation translation, const std::string& unit = {})
{
    return std::make_shared<Param> ("p", "P", lo, hi, 0.5f, translation, unit);
}

// Writes minimum and maximum on the same shared object after construction and returns that object,
// so the next text must read the new range.
ParamPtr WithRange (ParamPtr parameter, float lo, float hi)
{
    parameter->minimum = lo;
    parameter->maximum = hi;
    return parameter;
}

// One expectation: the label and value go into the failure trace, and the parameter is shared
// because several cases may use one object.
struct TextCase
{
    const char* label;
    ParamPtr parameter;
    float value;
    std::string expected;
};

// Checks each case twice, through the class's own text call and through the framework's getText,
// with a length large enough never to cut.
void ExpectTexts (const std::vector<TextCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.label) + " at " + std::to_string (c.value));
        EXPECT_EQ (c.parameter->GetValueAsText (c.value), c.expected);
        // The host reads the same text through the framework.
        EXPECT_EQ (c.parameter->getText (c.value, 1024).toStdString(), c.expected);
    }
}

} // namespace

TEST (AudioParameterFloatQuorvelText, CompressorParameters)
{
    const auto threshold = Threshold();
    const auto sensLow = SensLow();
    const auto ratio = RatioParam();
    const auto attack = Attack();
    const auto release = Release();
    const auto sensBass = SensBass();
    const auto output = OutputGain();
    const auto mode = ModeSwitch();

    // Ratio's whole-number cut shows in "3.2:1" against "13:1"; output gain's 0 reads "OFF" before
    // any dB text. The mode switch at 1/9 is position 1, "Hard".
    ExpectTexts ({
        { "threshold", threshold, 0.0f, "-40 dB" },
        { "threshold", threshold, 0.5f, "-15 dB" },
        { "threshold", threshold, 0.8f, "  0 dB" },
        { "threshold", threshold, 1.0f, "+10 dB" },

        { "band sensitivity", sensLow, 0.0f, "+10.0 dB" },
        { "band sensitivity", sensLow, 0.25f, "+5.0 dB" },
        { "band sensitivity", sensLow, 0.5f, "  0.0 dB" },
        { "band sensitivity", sensLow, 1.0f, "-10.0 dB" },
        { "band sensitivity, extreme range", WithRange (SensLow(), 20.0f, -20.0f), 0.25f, "+10.0 dB" },
        { "bipolar -10..10", Make (-10.0f, 10.0f, Param::Bipolar, "dB"), 0.25f, "-5 dB" },
        { "bipolar -10..10", Make (-10.0f, 10.0f, Param::Bipolar, "dB"), 0.5f, "  0 dB" },

        { "ratio", ratio, 0.0f, "1.0:1" },
        { "ratio", ratio, 0.5f, "3.2:1" },
        { "ratio", ratio, 0.9f, "13:1" },
        { "ratio", ratio, 1.0f, "40:1" },

        { "attack", attack, 0.0f, "1 ms" },
        { "attack", attack, 0.5f, "22 ms" },
        { "attack", attack, 1.0f, "500 ms" },
        { "attack, extreme range", WithRange (Attack(), 5.001e-05f, 0.5001f), 0.0f, "50 micros" },
        { "release", release, 0.5f, "63 ms" },
        { "release", release, 1.0f, "2 sec" },

        { "bass frequency", sensBass, 0.0f, "16.0 Hz" },
        { "bass frequency", sensBass, 0.5f, "100 Hz" },
        { "bass frequency", sensBass, 1.0f, "630 Hz" },

        { "output gain", output, 0.0f, "OFF" },
        { "output gain", output, 0.25f, "-18.1 dB" },
        { "output gain", output, 0.5f, "+0.0 dB" },
        { "output gain", output, 1.0f, "+18.1 dB" },

        { "mode switch", mode, 0.0f, "Soft" },
        { "mode switch", mode, 1.0f / 9.0f, "Hard" },
        { "mode switch", mode, 0.5f, "" },
        { "mode switch", mode, 1.0f, "" },
    });
}

// Translations the compressor does not use, checked at their rounding and unit boundaries.
TEST (AudioParameterFloatQuorvelText, GeneralTranslations)
{
    // A range of one point shows that value whatever the normalised value.
    auto hz = [] (float f) { return Make (f, f, Param::Frequency, "Hz"); };

    // With a one-point range the normalised value has no effect, so each case isolates formatting.
    // Below 1 Hz there are two decimals, up to 999 one, then whole hertz and kHz. A frequency of
    // 0.15 Hz has a period of about 6.67 s and reads "6 sec", so the period is cut, not rounded.
    ExpectTexts ({
        { "frequency", hz (0.5f), 0.5f, "0.50 Hz" },
        { "frequency", hz (5.0f), 0.5f, "5.0 Hz" },
        { "frequency 40..25000 (999.9996)", Make (40.0f, 25000.0f, Param::Frequency, "Hz"), 0.5f, "1000 Hz" },
        // Single-precision exp lands just above 1000, which already reads in kHz.
        { "frequency 10..100000 (1000.0001)", Make (10.0f, 100000.0f, Param::Frequency, "Hz"), 0.5f, "1.0 kHz" },
        { "frequency", hz (2500.0f), 0.5f, "2.5 kHz" },
        { "frequency", hz (19000.0f), 0.5f, "19.0 kHz" },
        { "frequency", hz (20000.0f), 0.5f, "20 kHz" },
        { "frequency period", hz (0.15f), 0.5f, "6 sec" },
        { "frequency default unit", Make (2.0f, 2.0f, Param::Frequency), 0.5f, "2.00 Hz" },

        { "percent", Make (0.0f, 1.0f, Param::Percent, "%"), 0.333f, "33 %" },
        { "percent", Make (0.0f, 1.0f, Param::Percent), 0.5f, "50 " },
        { "percent half rounds up", Make (0.0f, 1.0f, Param::Percent), 0.125f, "13 " },

        { "octaves", Make (0.0f, 1.0f, Param::Octaves), 0.0f, "0.1 oct" },
        { "octaves", Make (0.0f, 1.0f, Param::Octaves), 1.0f, "5.0 oct" },

        { "linear 0..100", Make (0.0f, 100.0f, Param::Linear, "Hz"), 0.5f, "50 Hz" },
        { "linear -1..1", Make (-1.0f, 1.0f, Param::Linear), 0.75f, "+0.50 " },
        { "linear 0..10", Make (0.0f, 10.0f, Param::Linear), 0.5f, "5.0 " },
        { "linear 0..1", Make (0.0f, 1.0f, Param::Linear), 0.37f, "0.4 " },
        { "linear -10..10 signs by minimum", Make (-10.0f, 10.0f, Param::Linear), 0.75f, "+5.0 " },
        { "linear whole 0..10", Make (0.0f, 10.0f, Param::LinearWhole), 0.57f, "6 " },
        { "linear whole 0..1", Make (0.0f, 1.0f, Param::LinearWhole), 0.57f, "0.6 " },
        { "unknown translation reads as linear", Make (0.0f, 10.0f, static_cast<Param::ValueTranslation> (42)), 0.5f, "5.0 " },

        { "cubic with off", Make (0.0f, 100.0f, Param::CubicWithOff, "%"), 0.0f, "OFF" },
        { "cubic with off", Make (0.0f, 100.0f, Param::CubicWithOff, "%"), 0.5f, "+12.5 %" },
        { "cubic gain to 10 dB", Make (0.0f, 1.0f, Param::CubicGainTo10dB, "dB"), 1.0f, "+10.0 dB" },
        { "cubic gain to 10 dB", Make (0.0f, 1.0f, Param::CubicGainTo10dB, "dB"), 0.5f, "-8.1 dB" },
        { "scaled by 15", Make (0.0f, 1.0f, Param::ScaledBy15), 0.5f, "+7.5 " },
        { "exponential", Make (2.0f, 2.0f, Param::Exponential), 0.5f, "2.00 " },
        { "exponential", Make (20.0f, 20.0f, Param::Exponential), 0.5f, "20.0 " },
        { "exponential", Make (500.0f, 500.0f, Param::Exponential), 0.5f, "500 " },
    });
}

// A static helper: a length in seconds becomes the given number of units, largest first, each
// whole part cut rather than rounded (1.5 s reads "1 sec", 90 s "1 minute").
TEST (AudioParameterFloatQuorvelText, ShowDuration)
{
    struct Case
    {
        double seconds;
        unsigned int parts;
        std::string expected;
    };

    // A month counts as 2592000 s (30 days) and a year as 31536000 s (365 days). 1e16 s / 31536000
    // ≈ 317097919.8 reads "317097919 years"; 1e17 s would need about 3.17e9, beyond a 32-bit int,
    // so the text is empty. Zero parts, non-finite input and anything under a microsecond also
    // give "".
    const std::vector<Case> cases {
        { 0.5, 1, "500 ms" },
        { 0.9999, 1, "999 ms" },
        { 1.5, 1, "1 sec" },
        { 90.0, 1, "1 minute" },
        { 7200.0, 1, "2 hours" },
        { 86400.0, 1, "1 day" },
        { 3.0 * 2592000.0, 1, "3 months" },
        { 31536000.0, 1, "1 year" },
        { 2.5e-6, 1, "2 micros" },
        { 90061.0, 4, "1 day, 1 hour, 1 minute, 1 sec" },
        { 3661.0, 2, "1 hour, 1 minute" },
        { 7200.0, 3, "2 hours, 0 minutes, 0 sec" },
        { 61.0, 8, "1 minute, 1 sec, 0 ms, 0 micros" }, // more parts than units left
        { 61.0, 0, "" },
        { 5.0e-7, 1, "" }, // below a microsecond
        { 1.0e16, 1, "317097919 years" },
        { 1.0e17, 1, "" }, // count beyond a 32-bit int
        { -1.0e17, 1, "" },
        { std::numeric_limits<double>::infinity(), 1, "" },
        { -std::numeric_limits<double>::infinity(), 1, "" },
        { std::numeric_limits<double>::quiet_NaN(), 1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.seconds) + " s, " + std::to_string (c.parts) + " parts");
        EXPECT_EQ (Param::ShowDuration (c.seconds, c.parts), c.expected);
    }
}

// Writing minimum and maximum straight onto the fields must change the very next text. Nothing
// from an earlier call may hold the old range. Restoring the range restores the old text.
TEST (AudioParameterFloatQuorvelText, RewrittenRangeShowsInNextText)
{
    const auto sensLow = SensLow();
    const auto attack = Attack();

    EXPECT_EQ (sensLow->GetValueAsText (0.25f), "+5.0 dB");
    EXPECT_EQ (attack->GetValueAsText (0.0f), "1 ms");

    sensLow->minimum = 20.0f;
    sensLow->maximum = -20.0f;
    attack->minimum = 5.001e-05f;

    EXPECT_EQ (sensLow->GetValueAsText (0.25f), "+10.0 dB");
    EXPECT_EQ (sensLow->getText (0.25f, 1024).toStdString(), "+10.0 dB");
    EXPECT_EQ (attack->GetValueAsText (0.0f), "50 micros");

    sensLow->minimum = 10.0f;
    sensLow->maximum = -10.0f;
    EXPECT_EQ (sensLow->GetValueAsText (0.25f), "+5.0 dB");
}

// The length a host passes to getText does not cut the text: 2 still yields "  0 dB". Values
// outside 0..1 read as the nearest end: 1.5 as +10 dB, -0.5 as -40 dB.
TEST (AudioParameterFloatQuorvelText, HostTextIgnoresLengthAndIsClamped)
{
    const auto threshold = Threshold();
    EXPECT_EQ (threshold->getText (0.8f, 2).toStdString(), "  0 dB");
    EXPECT_EQ (threshold->getText (1.5f, 1024).toStdString(), "+10 dB");
    EXPECT_EQ (threshold->getText (-0.5f, 1024).toStdString(), "-40 dB");
}

// Whatever the translation, NaN, -inf and negatives read as normalised 0, and +inf and values
// above 1 as normalised 1.
TEST (AudioParameterFloatQuorvelText, InputOutsideUnitRangeIsLimited)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const auto& parameter : { Threshold(), RatioParam(), Attack(), SensBass(), OutputGain(), ModeSwitch(),
                                   Make (0.0f, 1.0f, Param::Percent), Make (0.0f, 1.0f, Param::Octaves) })
    {
        SCOPED_TRACE (parameter->getParameterID().toStdString() + " translation "
                      + std::to_string ((int) parameter->translation));
        const auto atZero = parameter->GetValueAsText (0.0f);
        const auto atOne = parameter->GetValueAsText (1.0f);

        EXPECT_EQ (parameter->GetValueAsText (nan), atZero);
        EXPECT_EQ (parameter->GetValueAsText (-inf), atZero);
        EXPECT_EQ (parameter->GetValueAsText (-3.0f), atZero);
        EXPECT_EQ (parameter->GetValueAsText (inf), atOne);
        EXPECT_EQ (parameter->GetValueAsText (7.0f), atOne);
    }
}

// The cuts must not split a character; a cut that lands inside one drops the whole character.
TEST (AudioParameterFloatQuorvelText, OverlongTextsAreCutOnCharacterBoundaries)
{
    // "ä" takes two bytes, "€" three: the cuts at 19 and 49 bytes fall inside a character.
    std::string tenUmlauts, nineUmlauts, thirtyEuros, sixteenEuros;
    for (int i = 0; i < 10; ++i)
        tenUmlauts += "\xc3\xa4";
    for (int i = 0; i < 9; ++i)
        nineUmlauts += "\xc3\xa4";
    for (int i = 0; i < 30; ++i)
        thirtyEuros += "\xe2\x82\xac";
    for (int i = 0; i < 16; ++i)
        sixteenEuros += "\xe2\x82\xac";

    const std::string euro = "\xe2\x82\xac";

    // A 25-byte ASCII unit keeps 19 bytes, "abcdefghijklmnopqrs", so 20 bytes of "ä" keep nine. A
    // 90-byte mode name keeps 16 three-byte signs, 48 bytes, under the 49-byte cut.
    ExpectTexts ({
        { "unit of 20 bytes", Make (0.0f, 1.0f, Param::Percent, tenUmlauts), 0.5f, "50 " + nineUmlauts },
        { "ascii unit of 25 bytes", Make (0.0f, 1.0f, Param::Percent, "abcdefghijklmnopqrstuvwxy"), 0.5f,
          "50 abcdefghijklmnopqrs" },
        { "mode name of 90 bytes", std::make_shared<Param> ("m", "M", 0.0f, 1.0f, 0, std::vector<std::string> { thirtyEuros }, 2),
          0.0f, sixteenEuros },
        // 38 digits, a space and six euro signs: the 49-byte cut would split the fourth sign.
        { "value text over 49 bytes", Make (0.0f, 1.0e38f, Param::Linear, euro + euro + euro + euro + euro + euro), 1.0f,
          "99999996802856924650656260769173209088 " + euro + euro + euro },
    });
}

// Degenerate arguments must still give defined text: whole numbers saturate at the int limits, and
// counts too large give "". A switch of one step always reads the first name, and no names at all
// reads a fixed warning.
TEST (AudioParameterFloatQuorvelText, InputsTheDesignNeverMakesStayDefined)
{
    std::vector<std::string> tenNames;
    for (int i = 0; i < 10; ++i)
        tenNames.push_back ("m" + std::to_string (i));

    ExpectTexts ({
        // Whole numbers beyond the int range saturate.
        { "bipolar huge range", Make (-1.0e30f, 1.0e30f, Param::Bipolar, "dB"), 1.0f, "+2147483647 dB" },
        { "bipolar huge range", Make (-1.0e30f, 1.0e30f, Param::Bipolar, "dB"), 0.0f, "-2147483648 dB" },
        // A period too long to count.
        { "frequency near zero", Make (1.0e-30f, 1.0e-30f, Param::Frequency), 0.5f, "" },
        { "modes with huge step count", std::make_shared<Param> ("m", "M", 0.0f, 1.0f, 0, tenNames, INT_MAX), 1.0f, "" },
        { "modes with one step", std::make_shared<Param> ("m", "M", 0.0f, 1.0f, 0, tenNames, 1), 1.0f, "m0" },
        { "modes without names", std::make_shared<Param> ("m", "M", 0.0f, 1.0f, 0, std::vector<std::string> {}, 10), 0.5f,
          "Modes not set!" },
    });
}

// The position is the normalised value times (steps - 1), rounded half away from zero. With ten
// steps 0.0555 * 9 = 0.4995 gives 0, while 0.0556 * 9 = 0.5004 gives 1, and 0.5 * 9 = 4.5 gives 5.
TEST (AudioParameterFloatQuorvelModes, IndexRoundsHalvesAwayFromZero)
{
    std::vector<std::string> tenNames;
    for (int i = 0; i < 10; ++i)
        tenNames.push_back ("m" + std::to_string (i));

    const auto modes = std::make_shared<Param> ("m", "M", 0.0f, 1.0f, 1, tenNames, 10);

    struct Case
    {
        float value;
        int index;
    };
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.0555f, 0 }, Case { 0.0556f, 1 }, Case { 1.0f / 9.0f, 1 },
                           Case { 0.5f, 5 }, Case { 1.0f, 9 } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (modes->GetModeIndex (c.value), c.index);
        EXPECT_EQ (modes->GetValueAsText (c.value), tenNames[(size_t) c.index]);
    }
}

// The ordinary constructor keeps the range and unit as given, stores the default as a normalised
// value, and starts the framework value at that default. It leaves steps at 0 and the mode names
// empty.
TEST (AudioParameterFloatQuorvelConstruction, OrdinaryConstructor)
{
    const auto threshold = Threshold();

    EXPECT_EQ (threshold->getParameterID(), "thresh");
    EXPECT_EQ (threshold->getVersionHint(), 0);
    EXPECT_EQ (threshold->getName (100), "Threshold");
    EXPECT_EQ (threshold->getLabel(), "");
    EXPECT_FLOAT_EQ (threshold->getDefaultValue(), 0.8f);
    EXPECT_FLOAT_EQ (threshold->getValue(), 0.8f);

    EXPECT_EQ (threshold->translation, Param::Bipolar);
    EXPECT_EQ (threshold->defaultNormalised, 0.8f);
    EXPECT_EQ (threshold->lastSeenValue, -1.0e20f);
    EXPECT_EQ (threshold->steps, 0);
    EXPECT_EQ ((float) threshold->minimum, -40.0f);
    EXPECT_EQ ((float) threshold->maximum, 10.0f);
    EXPECT_TRUE (threshold->modeNames.empty());
    EXPECT_EQ (threshold->unit, "dB");
}

// Both constructors hand the framework a plain 0..1 range with no interval and no skew, so the
// class alone maps normalised values to real values.
TEST (AudioParameterFloatQuorvelConstruction, HostSeesZeroToOne)
{
    for (const auto& parameter : { Threshold(), ModeSwitch() })
    {
        SCOPED_TRACE (parameter->getParameterID());
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.end, 1.0f);
        EXPECT_EQ (range.interval, 0.0f);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }

    // A knob is continuous, and the framework's value is the normalised value itself.
    const auto threshold = Threshold();
    EXPECT_FALSE (threshold->isDiscrete());
    EXPECT_EQ (threshold->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    threshold->setValueNotifyingHost (0.3f);
    EXPECT_EQ (threshold->getValue(), 0.3f);
    EXPECT_EQ (threshold->get(), 0.3f);
}

// Hosts draw the mode as a ten-position switch and write positions only: whatever value
// automation gives it lands on the nearest position, and each position stays where it was.
TEST (AudioParameterFloatQuorvelConstruction, ModeSwitchIsDiscreteAndValuesLandOnPositions)
{
    // Exact positions k/9 are kept bit for bit, so reading a value back gives the written float.
    const auto mode = ModeSwitch();
    EXPECT_TRUE (mode->isDiscrete());
    EXPECT_EQ (mode->getNumSteps(), 10);

    for (int position = 0; position < 10; ++position)
    {
        SCOPED_TRACE (position);
        const float atPosition = (float) position / 9.0f;
        mode->setValueNotifyingHost (atPosition);
        EXPECT_EQ (mode->getValue(), atPosition);
        EXPECT_EQ (mode->get(), atPosition);
    }

    struct Case
    {
        float written;
        float kept;
    };
    // Written values snap to the nearest ninth: 0.3333 * 9 = 2.9997 gives 3/9, 0.52 * 9 = 4.68
    // gives 5/9, 0.97 gives 9/9. Out-of-range values go to an end. The text of the kept value
    // matches the text of the written one.
    for (const auto& c : { Case { 0.05f, 0.0f }, Case { 0.06f, 1.0f / 9.0f }, Case { 0.3333f, 3.0f / 9.0f },
                           Case { 0.52f, 5.0f / 9.0f }, Case { 0.97f, 1.0f }, Case { -0.5f, 0.0f }, Case { 1.5f, 1.0f } })
    {
        SCOPED_TRACE (c.written);
        mode->setValueNotifyingHost (c.written);
        EXPECT_EQ (mode->getValue(), c.kept);
        EXPECT_EQ (mode->GetValueAsText (mode->getValue()), mode->GetValueAsText (c.written));
    }

    // A switch of fewer than two positions is no switch to a host, and keeps what it is given.
    Param single ("m", "M", 0.0f, 1.0f, 0, compressorModes, 1);
    EXPECT_FALSE (single.isDiscrete());
    EXPECT_EQ (single.getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    single.setValueNotifyingHost (0.3f);
    EXPECT_EQ (single.getValue(), 0.3f);
}

// Frequency, CubicGainTo18dB, Octaves and Ratio supply a unit when none is given, and a unit that
// is given is kept, multi-byte text included. The other translations listed here keep an empty
// unit.
TEST (AudioParameterFloatQuorvelConstruction, DefaultUnits)
{
    struct Case
    {
        Param::ValueTranslation translation;
        std::string unitArgument;
        juce::String expected;
    };

    const std::vector<Case> cases {
        { Param::Frequency, "", "Hz" },
        { Param::CubicGainTo18dB, "", "dB" },
        { Param::Octaves, "", "oct" },
        { Param::Ratio, "", ":1" },
        { Param::Duration, "ms", "ms" },
        { Param::Frequency, "kHz", "kHz" },
        { Param::Bipolar, "", "" },
        { Param::Exponential, "", "" },
        { Param::ScaledBy15, "", "" },
        { Param::Duration, "", "" },
        { Param::Linear, "", "" },
        { Param::CubicGainTo10dB, "", "" },
        { Param::Percent, "\xc3\xa4", juce::String::fromUTF8 ("\xc3\xa4") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.translation);
        EXPECT_EQ (Param ("p", "P", 0.0f, 1.0f, 0.5f, c.translation, c.unitArgument).unit, c.expected);
    }
}

// The modes constructor ignores any unit, sets translation to Modes and keeps the names and the
// step count as given.
TEST (AudioParameterFloatQuorvelConstruction, ModesConstructor)
{
    const auto mode = ModeSwitch();

    EXPECT_EQ (mode->translation, Param::Modes);
    EXPECT_EQ (mode->defaultNormalised, 1.0f / 9.0f);
    EXPECT_EQ (mode->getDefaultValue(), 1.0f / 9.0f);
    EXPECT_EQ (mode->getValue(), 1.0f / 9.0f);
    EXPECT_EQ (mode->GetModeIndex (mode->getValue()), 1);
    EXPECT_EQ (mode->GetValueAsText (mode->getValue()), "Hard");
    EXPECT_EQ (mode->steps, 10);
    EXPECT_EQ (mode->modeNames, compressorModes);
    EXPECT_EQ (mode->unit, "");
    EXPECT_EQ (mode->lastSeenValue, -1.0e20f);
    EXPECT_EQ ((float) mode->minimum, 0.0f);
    EXPECT_EQ ((float) mode->maximum, 1.0f);

    // Fewer than two positions: the only position, 0.
    const Param single ("m", "M", 0.0f, 1.0f, 3, compressorModes, 1);
    // With fewer than two positions every requested default and every value collapses to position
    // 0, whatever index was asked for.
    EXPECT_EQ (single.defaultNormalised, 0.0f);
    EXPECT_EQ (single.GetModeIndex (1.0f), 0);
}
