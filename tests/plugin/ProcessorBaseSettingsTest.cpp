// The settings block (save, load, damaged and hostile blocks) and the preset list.
#include "CompressorFixture.h"
#include "PlatformServices.h"
#include "RecordingProcessor.h"
#include "SettingsBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <regex>
#include <vector>

namespace
{
using SettingsBlocks::Load;
using SettingsBlocks::RawBlock;
using SettingsBlocks::Save;

// Builds a loadable block from hand-written XML text, so each case can give Load exactly the
// attributes it names and nothing else.
juce::MemoryBlock Wrap (const juce::String& xmlText) { return SettingsBlocks::WrapElement (xmlText); }

// Returns the XML text of a fresh save, so checks can search attribute text instead of raw bytes.
juce::String SavedText (juce::AudioProcessor& processor) { return SettingsBlocks::TextOf (Save (processor)); }

// Values off the four-decimal grid, the extremes of the float format between 0 and 1 among them,
// come back bit for bit, as a reopened project must sound as it was saved.
TEST (Settings, SaveThenLoadRestoresEveryParameterBitForBit)
{
    // In the first six rounds every even-indexed parameter takes one of these values and odd ones
    // take random values; round 2, for instance, puts 1.0e-7f on parameters 0, 2, 4 and so on.
    // Four decimals alone would lose all of them: 0.12345678 reads 0.1235.
    const float edges[] = { std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(), 1.0e-7f,
                            0.12345678f, std::nextafter (0.5f, 1.0f), std::nextafter (1.0f, 0.0f) };
    // The fixed seed makes every round, and any failing one, repeat on each run.
    juce::Random random (3);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        // A fresh source and target each round, so no value from an earlier load can make a round
        // pass.
        CompressorFixture source;
        const auto& parameters = source.processor->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValue (round < 6 && i % 2 == 0 ? edges[round] : random.nextFloat());

        CompressorFixture target;
        Load (*target.processor, Save (*source.processor));

        for (int i = 0; i < parameters.size(); ++i)
        {
            const float saved = parameters[i]->getValue();
            const float restored = target.processor->getParameters()[i]->getValue();
            // The four raw bytes are compared as hex text because a float comparison treats 0 and
            // -0 as equal and would hide a change in the last bit behind the printed value.
            EXPECT_EQ (juce::String::toHexString (&restored, 4), juce::String::toHexString (&saved, 4))
                << parameters[i]->getName (100) << " saved " << saved;
        }
    }
}

TEST (Settings, SavedBlockLayout)
{
    // The rate is set so the saved samplerate attribute is the fixed 44100 the pattern below
    // expects.
    CompressorFixture fixture (44100.0);
    const auto block = Save (*fixture.processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // The block is a four-byte tag, a four-byte length, the XML text and one zero byte, so it has
    // nine bytes besides the text; a 100-byte text gives a 109-byte block whose length field reads
    // 100.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length is put together byte by byte in little-endian order, so the check does not depend
    // on the byte order of the machine running the test.
    const auto length = (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = SavedText (*fixture.processor).toStdString();
    // The whole text is one line: the pattern below separates attributes with single spaces.
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    // Each parameter appears first at four decimals and then in exact form, in the same order. The
    // descriptive attributes follow in name order. Date, host and user name vary between machines
    // and are matched only by their shape. cmp_mode shows a default that is off the four-decimal
    // grid: 0.1111 beside 0.111111112.
    const std::regex layout (
        R"(<\?xml version="1\.0" encoding="UTF-8"\?> <settings cmp_mode="0\.1111" thresh="0\.8000" ratio="1\.0000" )"
        R"(attack="0\.5000" release="0\.5000" sensbass="0\.5000" senslow="0\.5000" sensmid="0\.5000" senshigh="0\.5000" )"
        R"(output="0\.5000" link="1\.0000" limiter="0\.0000" listen="0\.0000" extreme="0\.0000" )"
        R"(cmp_mode_exact="0\.111111112" thresh_exact="0\.800000012" ratio_exact="1" attack_exact="0\.5" )"
        R"(release_exact="0\.5" sensbass_exact="0\.5" senslow_exact="0\.5" sensmid_exact="0\.5" senshigh_exact="0\.5" )"
        R"(output_exact="0\.5" link_exact="1" limiter_exact="0" listen_exact="0" extreme_exact="0" )"
        R"(date_modified="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ" daw="[^"]*" plugin="Quorvel Kestro Compressor" )"
        R"(pluginversion="327" samplerate="44100" username="[^"]+"/>)");
    // regex_match must cover the whole text, and the text is printed on failure so a change in
    // layout can be seen.
    EXPECT_TRUE (std::regex_match (text, layout)) << text;
}

TEST (Settings, AttributeTextsAreReadAsNumbersAndLimited)
{
    // Values above 1 are limited to 1, negative values to 0, and a text that is not a number, or
    // is empty, reads as 0.
    const std::pair<const char*, float> cases[] = { { "1.5", 1.0f }, { "-3", 0.0f }, { "abc", 0.0f }, { "", 0.0f }, { "0.25", 0.25f } };
    for (auto [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        CompressorFixture fixture;
        Load (*fixture.processor, Wrap (juce::String ("<settings thresh=\"") + text + "\"/>"));
        EXPECT_EQ (fixture.Parameter ("thresh").getValue(), expected);
        EXPECT_EQ (fixture.Parameter ("ratio").getValue(), 1.0f); // not named: unchanged
    }

    CompressorFixture fixture;
    // An unknown attribute with an empty value, here Foo, is not kept among the attributes carried
    // to the next save.
    Load (*fixture.processor, Wrap ("<settings thresh=\"\" Foo=\"\"/>"));
    EXPECT_TRUE (fixture.processor->extraAttributes.empty());
}

// The exact value counts only beside a four-decimal value it agrees with: older versions keep
// the exact attribute they do not know and write it again unchanged, and a hand may edit the
// four decimals; either way the four-decimal value is the one in force.
TEST (Settings, AnExactValueAppliesWhenItAgreesWithTheFourDecimals)
{
    struct Case
    {
        const char* attributes;
        float expected;
    };
    // The exact value applies only when it rounds to the same four decimals. 0.59174999 rounds to
    // 0.5917 and is taken; 0.59175001 rounds to 0.5918 and is not. An exact text with a trailing
    // space, a comma, letters or nothing in it is refused. thresh stays at its default 0.8 when
    // its own four-decimal value is missing.
    const Case cases[] = {
        { R"(thresh="0.5917" thresh_exact="0.591716")", 0.591716f },
        { R"(thresh="0.5917" thresh_exact="0.59174999")", 0.59174999f },
        { R"(thresh="0,5917" thresh_exact="0.591716")", 0.591716f }, // an earlier comma-decimal save
        { R"(thresh="0.6000" thresh_exact="0.591716")", 0.6f },      // four decimals edited
        { R"(thresh="0.5917" thresh_exact="0.59175001")", 0.5917f }, // reads 0.5918 at four decimals
        { R"(thresh="0.5917" thresh_exact="abc")", 0.5917f },
        { R"(thresh="0.5917" thresh_exact="0.591716 ")", 0.5917f },
        { R"(thresh="0.5917" thresh_exact="0,591716")", 0.5917f },
        { R"(thresh="0.5917" thresh_exact="")", 0.5917f },
        { R"(thresh="1.0000" thresh_exact="1.00001")", 1.0f }, // limited to 0..1 as every value
        { R"(thresh="0.0000" thresh_exact="-0")", 0.0f },
        { R"(thresh="0.0000" thresh_exact="nan")", 0.0f },
        { R"(thresh_exact="0.591716")", 0.8f }, // without its four-decimal value: nothing to agree with
        { R"(ratio="0.5917" thresh_exact="0.591716")", 0.8f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        CompressorFixture fixture;
        Load (*fixture.processor, Wrap (juce::String ("<settings ") + c.attributes + "/>"));
        const float value = fixture.Parameter ("thresh").getValue();
        EXPECT_EQ (value, c.expected);
        // No negative zero survives a load, even from thresh_exact="-0".
        EXPECT_FALSE (std::signbit (value));

        // The next save writes the value in force, once, in both forms.
        const auto text = SavedText (*fixture.processor);
        // The first and last match are at the same place, so the exact attribute is written at
        // most once; the next check shows it is there.
        EXPECT_EQ (text.indexOf ("thresh_exact="), text.lastIndexOf ("thresh_exact="));
        // FormatExactValue is the same exact form a save writes, so the value in force is written
        // back as it now stands.
        EXPECT_TRUE (text.contains ("thresh_exact=\"" + SettingsBlock::FormatExactValue (value) + "\""));
    }
}

TEST (Settings, UnknownAttributesSurviveInNameOrder)
{
    CompressorFixture fixture;
    // mode and Foo are unknown attributes here, and thresh is a known one.
    Load (*fixture.processor, Wrap ("<settings mode=\"m\" Foo=\"bar\" thresh=\"0.5\"/>"));
    const auto text = SavedText (*fixture.processor);

    // The unknown attributes are sorted in among the descriptive ones by name, and capitals sort
    // first: Foo comes before date_modified, and mode falls between daw and plugin.
    const int foo = text.indexOf ("Foo=\"bar\"");
    const int date = text.indexOf ("date_modified=");
    const int daw = text.indexOf ("daw=");
    const int mode = text.indexOf ("mode=\"m\"");
    const int plugin = text.indexOf ("plugin=");
    ASSERT_GT (foo, text.indexOf ("extreme="));
    EXPECT_LT (foo, date);
    EXPECT_LT (daw, mode);
    EXPECT_LT (mode, plugin);
    // The loaded thresh is written once, from the parameter, and not again as a carried attribute.
    EXPECT_EQ (text.indexOf ("thresh="), text.lastIndexOf ("thresh="));
}

TEST (Settings, OnlyASettingsElementInAValidBlockIsApplied)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        bool applied;
    };
    // Overwrites the length field, bytes 4 to 7, with the given length in the machine's byte
    // order.
    auto withLength = [] (juce::MemoryBlock block, unsigned int length) {
        std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        return block;
    };
    const auto valid = Wrap ("<settings thresh=\"0.25\"/>");
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // The tag name is matched without regard to case, but a different tag is refused. A length
    // larger than the data still loads. A block of only the eight header bytes, a wrong tag, a
    // zero length and a cut-off text are all refused.
    const Case cases[] = {
        { "upper-case tag", Wrap ("<SETTINGS thresh=\"0.25\"/>"), true },
        { "other tag", Wrap ("<preset thresh=\"0.25\"/>"), false },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8), false },
        { "wrong magic", wrongMagic, false },
        { "zero length", withLength (valid, 0), false },
        { "length beyond the data", withLength (valid, 0x7FFFFFFFu), true },
        // The framework reads the length as a signed int: negative from 2^31 on.
        { "length of 2^31", withLength (valid, 0x80000000u), false },
        { "length of 2^32 - 16", withLength (valid, 0xFFFFFFF0u), false },
        { "not XML", RawBlock (std::string ("VC2!\x05\x00\x00\x00<sett", 13)), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CompressorFixture fixture;
        // The flag is cleared first, so the check below shows that each load asks for a
        // recalculation, whether it applied anything or not.
        fixture.processor->preCalculateRequested = false;
        Load (*fixture.processor, c.block);
        // 0.8 is the default threshold, so a refused block leaves the parameter untouched.
        EXPECT_EQ (fixture.Parameter ("thresh").getValue(), c.applied ? 0.25f : 0.8f);
        EXPECT_TRUE (fixture.processor->preCalculateRequested.load());
    }
}

TEST (Settings, ACommaDecimalValueInTheWritersFormIsReadWithTheCommaAsThePoint)
{
    // Earlier versions wrote "%.4f" in the host's locale; exactly that form is read back.
    struct Case
    {
        const char* stored;
        float expected;
    };
    // Only the exact one-digit, comma, four-digit shape is read. Two decimals, trailing letters, a
    // missing leading digit, a second comma or a leading space each read as 0.
    const Case cases[] = {
        { "0,3000", 0.3f },
        { "1,0000", 1.0f },
        { "0.3000", 0.3f },
        { "0,30", 0.0f },
        { "0,3000x", 0.0f },
        { ",3000", 0.0f },
        { "0,3000,1", 0.0f },
        { " 0,3000", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        CompressorFixture fixture;
        Load (*fixture.processor, Wrap (juce::String ("<settings thresh=\"") + c.stored + "\"/>"));
        // A float comparison that allows small differences, since 0.3 has no exact float.
        EXPECT_FLOAT_EQ (fixture.Parameter ("thresh").getValue(), c.expected);
    }
}

TEST (Settings, HostNameFromExecutablePath)
{
    using Base = juce::AudioProcessorQuorvel;
    // The results keep at most the last three parts of the path, joined with forward slashes
    // whatever separator the path uses; a bare name with no separator gives an empty text.
    EXPECT_EQ (Base::HostNameFromPath ("/Applications/Some Host.app/Contents/MacOS/Some Host"), "Contents/MacOS/Some Host");
    EXPECT_EQ (Base::HostNameFromPath ("C:\\Program Files\\Vendor\\Host\\Host.exe"), "Vendor/Host/Host.exe");
    EXPECT_EQ (Base::HostNameFromPath ("Host"), "");
    EXPECT_EQ (Base::HostNameFromPath ("/usr/bin/host"), "bin/host");
}

TEST (Settings, DateIsTheCalendarsUtcTimeForEveryKindOfDay)
{
    // Leap days, century years (2100 is not a leap year, 2000 is), year ends, the epoch itself,
    // and a spread of times across three centuries, against the C library's calendar.
    std::vector<int64_t> times = { 0, 59, 951782399, 951782400, 951868800, 1709164800, 1735689599, 4107542399,
                                   4107542400, 4110048000, 253402300799 };
    juce::Random random (19);
    for (int i = 0; i < 20000; ++i)
        times.push_back (random.nextInt64() % 10000000000);
    for (int64_t seconds : times)
    {
        if (seconds < 0)
            seconds = -seconds;
        const std::time_t time = (std::time_t) seconds;
        std::tm utc {};
        // gmtime_r is the POSIX thread-safe form and fills utc without using shared state.
        gmtime_r (&time, &utc);
        char expected[64];
        // %F and %T give the year-month-day and hour:minute:second forms, and the Z is literal.
        std::strftime (expected, sizeof (expected), "%FT%TZ", &utc);
        // ASSERT stops at the first mismatch instead of reporting thousands of times that fail the
        // same way.
        ASSERT_EQ (juce::AudioProcessorQuorvel::UtcDateText (seconds), juce::String (expected)) << seconds;
    }
}

TEST (Settings, UserNameIsTheFullNameFieldOrTheLoginName)
{
    // The full name is the text before the first comma of the field; an empty first part and a
    // null pointer both give an empty text.
    EXPECT_EQ (PlatformServices::FullNameFromGecos ("Ada Lovelace,Room 1,555,"), "Ada Lovelace");
    EXPECT_EQ (PlatformServices::FullNameFromGecos (",,,"), "");
    EXPECT_EQ (PlatformServices::FullNameFromGecos (nullptr), "");
    // On the machine running the tests, some name is always found, in line with username="[^"]+"
    // in the saved layout.
    EXPECT_TRUE (PlatformServices::UserFullName().isNotEmpty());
}

//==============================================================================
struct PresetProcessor : RecordingProcessor
{
    // Three presets: one sets both parameters, one sets only p1, and one is text that does not
    // parse. prepareToPlay leaves a recalculation pending, so a preset chosen before the first
    // block is only recorded.
    PresetProcessor() : RecordingProcessor (1)
    {
        AddPreset ("Both", "p0=\"0.1000\" p1=\"0.2000\"");
        AddPreset ("Only p1", "p1=\"0.9000\"");
        AddPreset ("Broken", "p0=\"0.3\" <<");
        setRateAndBufferSizeDetails (44100.0, 64);
        prepareToPlay (44100.0, 64);
    }

    // Processing a block runs the pending recalculation, after which a preset selection is
    // applied.
    void RunOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        juce::MidiBuffer midi;
        processBlock (buffer, midi);
    }

    float Value (int index) { return getParameters()[index]->getValue(); }
};

TEST (Presets, WithoutPresetsOneDefaultProgramThatAppliesNothing)
{
    RecordingProcessor processor (1);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    processor.getParameters()[0]->setValue (0.3f);
    // The flag is cleared so that the unchanged value below comes from the lack of presets, not
    // from a pending recalculation.
    processor.preCalculateRequested = false;
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getParameters()[0]->getValue(), 0.3f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (Presets, SelectionWhileARecalculationIsPendingIsOnlyRecorded)
{
    PresetProcessor processor;
    processor.setCurrentProgram (0);
    // 0.5 is the default, so the preset was not applied, although program 0 is reported as
    // current.
    EXPECT_EQ (processor.Value (0), 0.5f);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.RunOneBlock();
    // Selecting the recorded program again now applies it, so a selection that was only recorded
    // does not count as applied.
    processor.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (processor.Value (0), 0.1f);
    EXPECT_FLOAT_EQ (processor.Value (1), 0.2f);
}

TEST (Presets, ReselectingTheAppliedPresetDoesNotApplyItAgain)
{
    PresetProcessor processor;
    // A block runs before each selection, so no recalculation is pending when the selection is
    // made.
    processor.RunOneBlock();
    processor.setCurrentProgram (0);
    processor.getParameters()[0]->setValue (0.7f);
    processor.RunOneBlock();
    processor.setCurrentProgram (0);
    // The hand-set 0.7 stays because program 0 is already the one applied.
    EXPECT_EQ (processor.Value (0), 0.7f);

    processor.setCurrentProgram (1);
    processor.RunOneBlock();
    processor.setCurrentProgram (0);
    EXPECT_FLOAT_EQ (processor.Value (0), 0.1f);
}

TEST (Presets, PartialPresetKeepsOtherParametersAndClearsExtraAttributes)
{
    PresetProcessor processor;
    // Foo is an unknown attribute that the load keeps for the next save.
    Load (processor, Wrap ("<settings p0=\"0.4\" Foo=\"x\"/>"));
    ASSERT_EQ (processor.extraAttributes.count ("Foo"), 1u);
    processor.RunOneBlock();
    processor.setCurrentProgram (1);

    // p0 keeps its loaded 0.4 because preset 1 names only p1, while applying the preset drops Foo.
    EXPECT_FLOAT_EQ (processor.Value (0), 0.4f);
    EXPECT_FLOAT_EQ (processor.Value (1), 0.9f);
    EXPECT_EQ (processor.extraAttributes.count ("Foo"), 0u);
}

TEST (Presets, APresetThatDoesNotParseIsIgnored)
{
    PresetProcessor processor;
    processor.RunOneBlock();
    processor.setCurrentProgram (2);
    // Both values are still the defaults: the preset that fails to parse changes nothing.
    EXPECT_EQ (processor.Value (0), 0.5f);
    EXPECT_EQ (processor.Value (1), 0.5f);
}

TEST (Presets, CompressorReportsOneDefaultProgramThatChangesNothing)
{
    CompressorFixture fixture;
    fixture.Set ("thresh", 0.3f);
    fixture.processor->setCurrentProgram (0);
    EXPECT_EQ (fixture.processor->getNumPrograms(), 1);
    EXPECT_EQ (fixture.processor->getProgramName (0), "Default");
    EXPECT_EQ (fixture.Parameter ("thresh").getValue(), 0.3f);
    // The compressor has no preset list, so program 0 is only the stand-alone default program.
    EXPECT_TRUE (fixture.processor->presets.empty());
}
} // namespace
