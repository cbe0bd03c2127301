// Settings blocks that crashed or hung the plug-in before it guarded against them, found by the
// settings fuzzer (tests/fuzz/): bytes that are not UTF-8, content that the framework's XML
// parser never returns from, nesting deep enough to exhaust the stack. Each load must return
// promptly and leave a plug-in that saves settings and processes audio.

#include "CompressorFixture.h"
#include "Render.h"
#include "SettingsBlocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace
{
juce::MemoryBlock Wrap (const std::string& text) { return SettingsBlocks::WrapText (text); }

std::string Repeat (const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Loads on a thread of its own: a load that does not return within the time fails the test
// and ends the process, which could not end with the thread still parsing.
void LoadWithin (juce::AudioProcessor& processor, const juce::MemoryBlock& block, std::chrono::seconds limit)
{
    std::mutex mutex;
    std::condition_variable loaded;
    bool done = false;
    std::thread loader ([&] {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
        loaded.notify_one();
    });

    std::unique_lock<std::mutex> lock (mutex);
    if (! loaded.wait_for (lock, limit, [&] { return done; }))
    {
        std::fprintf (stderr, "setStateInformation did not return within %lld s\n", (long long) limit.count());
        std::abort();
    }
    lock.unlock();
    loader.join();
}
// Attribute text the settings fuzzer found: a character reference cut by a zero byte, and
// behind it bytes that are not UTF-8, up to the end of the block.
std::string AttributesAfterAZeroByte()
{
    static const char bytes[] =
        "\x63\x6d\x70\x5f\x6d\x6f\x64\x65\x3d\x22\x30\x26\x23\x78\x67\x6c"
        "\x75\x26\x23\x78\x00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x6b\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xa7\xa7\xa7"
        "\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7\xa7"
        "\xa7\xa7\xa7\xa7\xa6\xa7\xff\x4e\x33\x6a\x75\x63\x65\x32\xba\xba"
        "\xba\xba\xba\xba\xba\xba\x39\x41\x75\x64\x69\x6f\x50\x72\x6f\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\x63\x65\x73\x73\x6f\x72\x50"
        "\x61\x72\x61\x6d\xff\xff\x3b\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\x03\xf0\xff\xff\xff\x3c\x3f\x78\x22\x31\x2e\x30\x30\x30\x30\x22"
        "\x20\x6c\x69\x6d\x22\x20\x6c\x01\x11\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\x61\xff\x61\x63\x73\x6b";
    return std::string (bytes, sizeof (bytes) - 1);
}
} // namespace

TEST (HostileSettings, BlocksThatOnceCrashedOrHungLoadPromptly)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    struct Case
    {
        const char* label;
        std::string text;
        bool applied; // thresh="0.25" taken
    };
    const Case cases[] = {
        // The framework's string reads past a lead byte whose continuation bytes are missing.
        { "bytes that are not UTF-8", declaration + "<settings thresh=\"0.25\" x=\"\xff\xff\xff\"/>", false },
        { "a character cut at the end", declaration + "<settings thresh=\"0.25\"/>\xe2\x82", false },
        // A zero byte ends the UTF-8 check, but the framework's string keeps the bytes behind it,
        // and its parser steps over the zero after an unfinished character reference ("&#x").
        { "a zero byte, then bytes that are not UTF-8", declaration + "<settings " + AttributesAfterAZeroByte() + " />", false },
        // The framework's parser loops for ever on a processing instruction followed by text.
        { "processing instruction in the content", declaration + "<settings thresh=\"0.25\"><a><?pi?>text</a></settings>", true },
        // The framework's parser and the element's destructor recurse once per level.
        { "nesting 200000 deep", declaration + "<settings thresh=\"0.25\">" + Repeat ("<a>", 200000) + Repeat ("</a>", 200000) + "</settings>", true },
        // The framework's check passes overlong forms, which its strings decode as one character
        // but count as another: the name "G" written as two bytes was saved cut after the first.
        { "an overlong form in a name", declaration + "<settings thresh=\"0.25\" \xc1\x87=\"1\"/>", false },
        { "an encoded surrogate", declaration + "<settings thresh=\"0.25\" x=\"\xed\xa0\x80\"/>", false },
        { "a code point above U+10FFFF", declaration + "<settings thresh=\"0.25\" x=\"\xf4\x90\x80\x80\"/>", false },
        { "two-, three- and four-byte characters", declaration + "<settings thresh=\"0.25\" x=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b\"/>", true },
        { "the settings a save writes, for comparison", declaration + "<settings thresh=\"0.25\"/>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        CompressorFixture fixture (48000.0);
        LoadWithin (*fixture.processor, Wrap (c.text), std::chrono::seconds (20));
        EXPECT_EQ (fixture.Parameter ("thresh").getValue(), c.applied ? 0.25f : 0.8f);

        juce::MemoryBlock saved;
        fixture.processor->getStateInformation (saved);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("settings"));
        EXPECT_EQ (xml->getStringAttribute ("thresh"), c.applied ? "0.2500" : "0.8000");

        auto audio = TestRender::Sine (2, 4096, 440.0, 48000.0, 0.5f);
        TestRender::InBlocks (*fixture.processor, audio, 512);
        EXPECT_GT (audio.getRMSLevel (0, 2048, 2048), 0.01f);
    }
}

// The framework's number reader wraps a long exponent round its int (1e4294967295 read as 0.1).
TEST (HostileSettings, NumbersBeyondAnyDoubleLoadAndTypeAsTheLimits)
{
    const struct
    {
        const char* text;
        float expected;
        float typedExpected; // typed, the number is a threshold in dB: 0 dB sits at 0.8
    } cases[] = { { "1e4294967295", 1.0f, 1.0f }, { "1e-4294967295", 0.0f, 0.8f }, { "-1e4294967295", 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        CompressorFixture fixture (48000.0);
        LoadWithin (*fixture.processor, Wrap (std::string ("<settings thresh=\"") + c.text + "\"/>"), std::chrono::seconds (20));
        EXPECT_EQ (fixture.Parameter ("thresh").getValue(), c.expected);
        EXPECT_EQ (fixture.Parameter ("thresh").getValueForText (c.text), c.typedExpected);
    }
}

// A switch keeps the value it is given as it is, negative zero included; saved, that read
// "-0.0000" where a switch saves 0.0000 or 1.0000.
TEST (HostileSettings, NegativeZeroLoadsAndSavesAsZero)
{
    auto savedText = [] (CompressorFixture& fixture, const char* id) {
        juce::MemoryBlock saved;
        fixture.processor->getStateInformation (saved);
        return juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize())->getStringAttribute (id);
    };

    for (const char* id : { "extreme", "thresh" })
    {
        SCOPED_TRACE (id);
        for (const char* text : { "-0", "-.0000" })
        {
            CompressorFixture fixture (48000.0);
            LoadWithin (*fixture.processor, Wrap (std::string ("<settings ") + id + "=\"" + text + "\"/>"), std::chrono::seconds (20));
            EXPECT_FALSE (std::signbit (fixture.Parameter (id).getValue())) << text;
            EXPECT_EQ (savedText (fixture, id), "0.0000") << text;
        }

        CompressorFixture fixture (48000.0);
        fixture.Parameter (id).setValueNotifyingHost (-0.0f);
        EXPECT_EQ (savedText (fixture, id), "0.0000") << "set by the host";
    }
}
