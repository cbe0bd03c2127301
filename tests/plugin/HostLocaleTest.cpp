// Settings, value texts and formatted numbers in a host that has set a comma-decimal locale:
// what the plug-in saves, shows and reads must be what it does in the C locale.
#include "CompressorFixture.h"
#include "HostLocale.h"
#include "NumberFormat.h"
#include "SettingsBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using SettingsBlocks::Save;
using SettingsBlocks::TextOf;

// Every parameter's text at a spread of values, for comparing two locales.
std::vector<juce::String> AllValueTexts (juce::AudioProcessor& processor)
{
    std::vector<juce::String> texts;
    for (auto* parameter : processor.getParameters())
        for (int step = 0; step <= 20; ++step)
            texts.push_back (parameter->getText ((float) step / 20.0f, 1024));
    return texts;
}

#define REQUIRE_COMMA_LOCALE(locale)                                                                      \
 ASSERT_TRUE (locale.IsActive()) << ScopedHostLocale::commaDecimal                                        \
                                 << " is not installed (scripts/setup.sh installs Debian's locales-all)"; \
 ASSERT_EQ (ScopedHostLocale::DecimalSign(), ',')

TEST (HostLocale, FormattingWritesAPointAndLeavesTheHostsLocaleAsItWas)
{
    ScopedHostLocale hostLocale;
    REQUIRE_COMMA_LOCALE (hostLocale);

    char text[32];
    NumberFormat::Print (text, sizeof (text), "%.4f|%+.1f dB", 0.3, -2.25);
    EXPECT_STREQ (text, "0.3000|-2.2 dB");
    EXPECT_EQ (NumberFormat::Format ("%.4f", 1.0), "1.0000");
    EXPECT_EQ (ScopedHostLocale::DecimalSign(), ',');
}

TEST (HostLocale, SettingsSavedUnderACommaLocaleRestoreEveryParameter)
{
    CompressorFixture source;
    juce::Random random (12);
    for (auto* parameter : source.processor->getParameters())
        parameter->setValue (random.nextFloat());

    juce::MemoryBlock saved;
    {
        ScopedHostLocale hostLocale;
        REQUIRE_COMMA_LOCALE (hostLocale);
        saved = Save (*source.processor);
    }
    EXPECT_FALSE (TextOf (saved).contains (",")) << TextOf (saved);

    // Restored under the comma locale and under the C locale alike.
    for (const bool underCommaLocale : { true, false })
    {
        SCOPED_TRACE (underCommaLocale ? "restored under de_DE" : "restored under C");
        ScopedHostLocale hostLocale (underCommaLocale ? ScopedHostLocale::commaDecimal : "C");
        CompressorFixture target;
        target.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        for (int i = 0; i < source.processor->getParameters().size(); ++i)
            EXPECT_NEAR (target.processor->getParameters()[i]->getValue(),
                         source.processor->getParameters()[i]->getValue(), 0.00005f)
                << source.processor->getParameters()[i]->getName (64);
    }
}

TEST (HostLocale, ValueTextsAreTheSameAsInTheCLocale)
{
    CompressorFixture fixture;
    const auto inC = AllValueTexts (*fixture.processor);

    ScopedHostLocale hostLocale;
    REQUIRE_COMMA_LOCALE (hostLocale);
    const auto inCommaLocale = AllValueTexts (*fixture.processor);

    ASSERT_EQ (inC.size(), inCommaLocale.size());
    for (size_t i = 0; i < inC.size(); ++i)
        EXPECT_EQ (inCommaLocale[i], inC[i]);
    // The comparison covers texts with decimals ("5.4:1", "+0.0 dB").
    EXPECT_TRUE (std::any_of (inC.begin(), inC.end(), [] (const juce::String& text) { return text.containsChar ('.'); }));
}
} // namespace
