// Values typed into a host's parameter box: read in the unit each knob shows, limited to the
// range in force, and a text the knob shows reads back as itself.
#include "CompressorFixture.h"
#include "HostLocale.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct TypedCase
{
    const char* parameterId;
    const char* typed;
    const char* shown; // the knob's text afterwards
};

// Starts from the defaults: threshold 0 dB, ratio 1:1, attack and release at 0.5, bands 0 dB,
// output gain 0 dB, mode Hard, link on.
const TypedCase normalRangeCases[] = {
    { "thresh", "-20", "-20 dB" },
    { "thresh", "-20 dB", "-20 dB" },
    { "thresh", "-20dB", "-20 dB" },
    { "thresh", "-20 dBFS", "-20 dB" },
    { "thresh", "-12,4", "-12 dB" },
    { "thresh", "+6 dB", "+6 dB" },
    { "thresh", "-60", "-40 dB" },
    { "thresh", "20 dB", "+10 dB" },
    { "thresh", "loud", "  0 dB" },
    { "thresh", "", "  0 dB" },
    { "thresh", "-20 Hz", "  0 dB" },
    { "ratio", "4", "4.0:1" },
    { "ratio", "4:1", "4.0:1" },
    { "ratio", "5.4 :1", "5.4:1" },
    { "ratio", "100", "40:1" },
    { "ratio", "0.5", "1.0:1" },
    { "attack", "10 ms", "10 ms" },
    { "attack", "10", "10 ms" },
    { "attack", "0.5 s", "500 ms" },
    { "attack", "10 msec", "10 ms" },
    { "attack", "0,02 s", "20 ms" },
    { "attack", "1 ms", "1 ms" },
    { "attack", "50 us", "1 ms" },
    { "attack", "-5 ms", "1 ms" },
    { "attack", "0", "1 ms" },
    { "attack", "10 kHz", "22 ms" },
    { "release", "2 sec", "2 sec" },
    { "release", "2 s", "2 sec" },
    { "release", "100 ms", "100 ms" },
    { "release", "1 minute", "2 sec" },
    { "release", "-1 s", "2 ms" },
    { "sensbass", "100 Hz", "100 Hz" },
    { "sensbass", "100", "100 Hz" },
    { "sensbass", "0.1 kHz", "100 Hz" },
    { "sensbass", "1.2 kHz", "630 Hz" },
    { "sensbass", "5", "16.0 Hz" },
    { "senslow", "+6 dB", "+6.0 dB" },
    { "senslow", "-3.5", "-3.5 dB" },
    { "senslow", "-30 dB", "-10.0 dB" },
    { "output", "OFF", "OFF" },
    { "output", "off", "OFF" },
    { "output", "-inf", "OFF" },
    { "output", "0", "+0.0 dB" },
    { "output", "+6 dB", "+6.0 dB" },
    { "output", "30 dB", "+18.1 dB" },
    { "output", "-200 dB", "-200.0 dB" },
    { "output", "nothing", "+0.0 dB" },
    { "cmp_mode", "Soft", "Soft" },
    { "cmp_mode", "hard", "Hard" },
    { "cmp_mode", "0", "Soft" },
    { "cmp_mode", "1", "Hard" },
    { "cmp_mode", "Gentle", "Hard" },
    { "link", "off", "Off" },
    { "link", "On", "On" },
    { "limiter", "on", "On" },
    { "limiter", "1", "On" },
    { "link", "maybe", "On" },
    { "listen", "", "Off" },
};

// With the extreme switch on the times reach down to 50 and 200 microseconds, the bands to 20 dB.
const TypedCase extremeRangeCases[] = {
    { "attack", "50 us", "50 micros" },
    { "attack", "50 \xc2\xb5s", "50 micros" },
    { "attack", "50 micros", "50 micros" },
    { "attack", "50\xce\xbcs", "50 micros" }, // Greek mu, as kestro-render reads it too
    { "attack", "10 us", "50 micros" },
    { "release", "0.2 ms", "200 micros" },
    { "senslow", "+15 dB", "+15.0 dB" },
    { "senslow", "-30", "-20.0 dB" },
};

void ExpectTyped (const TypedCase& c, bool extreme)
{
    SCOPED_TRACE (juce::String (c.parameterId) + " typed \"" + c.typed + "\"");
    CompressorFixture fixture;
    if (extreme)
        fixture.Set ("extreme", 1.0f);
    auto& parameter = fixture.Parameter (c.parameterId);
    parameter.setValue (parameter.getValueForText (juce::String::fromUTF8 (c.typed)));
    EXPECT_EQ (parameter.getCurrentValueAsText(), juce::String::fromUTF8 (c.shown));
}

TEST (TypedValues, AreReadInTheKnobsUnitAndLimitedToItsRangeInAnyLocale)
{
    for (const char* locale : { "C", ScopedHostLocale::commaDecimal })
    {
        SCOPED_TRACE (locale);
        const ScopedHostLocale hostLocale (locale);
        ASSERT_TRUE (hostLocale.IsActive());
        for (const auto& c : normalRangeCases)
            ExpectTyped (c, false);
        for (const auto& c : extremeRangeCases)
            ExpectTyped (c, true);
    }
}

// Parameters built with a degenerate step count or range (none of the plug-in's, but nothing in
// the class forbids them) read any typed text without overflowing or hanging: a switch of fewer
// than two positions stays at its one position.
TEST (TypedValues, DegenerateParametersReadTypedTextWithoutFault)
{
    const char* const typed[] = { "0", "3", "-2147483648", "4294967295", "1e42", "Only", "5 ms", "-5 ms", "2 s" };
    for (const int steps : { 1, 0, -1, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (steps);
        const juce::AudioParameterFloatQuorvel mode ("mode", "Mode", 0.0f, 1.0f, 0, { "Only" }, steps);
        const juce::AudioProcessorParameter& asHostSeesIt = mode;
        for (const char* text : typed)
            EXPECT_EQ (asHostSeesIt.getValueForText (text), 0.0f) << text;
    }

    using Translation = juce::AudioParameterFloatQuorvel::ValueTranslation;
    for (const auto& [lo, hi] : { std::pair (0.0f, 0.0f), std::pair (0.01f, 0.01f), std::pair (-1.0f, 2.0f), std::pair (2.0f, 0.001f) })
    {
        SCOPED_TRACE (juce::String (lo) + " to " + juce::String (hi));
        const juce::AudioParameterFloatQuorvel time ("time", "Time", lo, hi, 0.5f, Translation::Duration, "");
        const juce::AudioProcessorParameter& asHostSeesIt = time;
        for (const char* text : typed)
        {
            const float value = asHostSeesIt.getValueForText (text);
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << text << " reads " << value;
        }
    }
}

// What a host does with the text it shows when the user confirms it unchanged.
TEST (TypedValues, EveryTextAKnobShowsReadsBackAsItself)
{
    for (const bool extreme : { false, true })
    {
        CompressorFixture fixture;
        fixture.Set ("extreme", extreme ? 1.0f : 0.0f);
        for (auto* parameter : fixture.processor->getParameters())
        {
            int checked = 0;
            for (int step = 0; step <= 2000; ++step)
            {
                const float value = (float) step / 2000.0f;
                const auto shown = parameter->getText (value, 1024);
                if (shown.isEmpty())
                    continue;
                const float read = parameter->getValueForText (shown);
                ASSERT_EQ (parameter->getText (read, 1024), shown)
                    << parameter->getName (64) << (extreme ? " (extreme)" : "") << " at " << value;
                ++checked;
            }
            EXPECT_GT (checked, 0) << parameter->getName (64);
        }
    }
}
} // namespace
