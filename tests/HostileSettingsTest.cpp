// Settings blocks that crashed or hung the plug-in before it guarded against them, found by the
// settings fuzzer (tests/fuzz/): bytes that are not UTF-8, content that the framework's XML
// parser never returns from, nesting deep enough to exhaust the stack. Each load must return
// promptly and leave a plug-in that saves settings and processes audio.

#include "CompressorFixture.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace
{
juce::MemoryBlock Wrap (const std::string& text)
{
    juce::MemoryBlock block;
    const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356),
                                     juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size()) };
    block.append (header, sizeof (header));
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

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
    std::thread loader ([&]
    {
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
        // The framework's parser loops for ever on a processing instruction followed by text.
        { "processing instruction in the content", declaration + "<settings thresh=\"0.25\"><a><?pi?>text</a></settings>", true },
        // The framework's parser and the element's destructor recurse once per level.
        { "nesting 200000 deep", declaration + "<settings thresh=\"0.25\">" + Repeat ("<a>", 200000) + Repeat ("</a>", 200000)
                                 + "</settings>", true },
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

        auto audio = TestRender::Sine (2, 4096, 440.0, 48000.0, 0.5f);
        TestRender::InBlocks (*fixture.processor, audio, 512);
        EXPECT_GT (audio.getRMSLevel (0, 2048, 2048), 0.01f);
    }
}
