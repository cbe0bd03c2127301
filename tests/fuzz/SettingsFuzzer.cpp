// Saved settings as a host may hand them back: any bytes at all, or a valid block whose XML
// has been mutated. After any input the plug-in still processes audio, and saves settings that
// are valid and load back to the same values, bit for bit.
//
// The first input byte chooses how the rest reaches setStateInformation:
//   0: as the raw block;
//   1: as the XML text, wrapped in a well-formed block;
//   2: as the attribute text of a <settings .../> element, wrapped likewise;
//   3: as the XML text behind a block header whose length field comes from the input.

#include "SettingsBlock.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 32;

void Require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "settings fuzzer: %s\n", what);
        std::abort();
    }
}

// Shows a failing save on the error output, bytes outside printable ASCII as \xNN.
void PrintBytes (const char* what, const juce::MemoryBlock& block)
{
    std::string shown;
    for (size_t i = 0; i < block.getSize(); ++i)
    {
        const auto byte = (unsigned char) block[i];
        char escaped[8];
        std::snprintf (escaped, sizeof (escaped), byte >= 0x20 && byte < 0x7f && byte != '\\' ? "%c" : "\\x%02x", byte);
        shown += escaped;
    }
    std::fprintf (stderr, "settings fuzzer: %s: %s\n", what, shown.c_str());
}

// The framework's block: magic, length, text, terminating zero.
juce::MemoryBlock Wrap (const void* text, size_t length, uint32_t declaredLength)
{
    juce::MemoryBlock block;
    const uint32_t header[2] = { juce::ByteOrder::swapIfBigEndian (SettingsBlock::magic),
                                 juce::ByteOrder::swapIfBigEndian (declaredLength) };
    block.append (header, sizeof (header));
    block.append (text, length);
    block.append ("", 1);
    return block;
}

struct Session
{
    Session()
        : processor (static_cast<KestroCompressorAudioProcessor*> (createPluginFilter())),
          audio (2, blockSize)
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->getStateInformation (defaults);
    }

    void ProcessOneBlock()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (c, i, 0.8f * std::sin (0.05f * (float) (i + c)));
        juce::MidiBuffer midi;
        processor->processBlock (audio, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                Require (std::isfinite (audio.getSample (c, i)), "audio is not finite after the input");
    }

    // The parameters' attributes of a saved block, in order.
    juce::StringArray SavedParameterTexts (const juce::MemoryBlock& saved)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        if (xml == nullptr || ! xml->hasTagName ("settings"))
            PrintBytes ("the save", saved);
        Require (xml != nullptr && xml->hasTagName ("settings"), "saved settings are not a settings element");

        juce::StringArray texts;
        for (auto* parameter : processor->getParameters())
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            Require (withId != nullptr && xml->hasAttribute (withId->paramID), "a parameter is missing from the save");
            const auto text = xml->getStringAttribute (withId->paramID);
            const double value = text.getDoubleValue();
            Require (value >= 0.0 && value <= 1.0 && text.length() == 6, "a saved value is not 0..1 with four decimals");
            texts.add (text);
        }
        return texts;
    }

    void CheckSaveLoadsBack()
    {
        std::vector<float> before;
        for (auto* parameter : processor->getParameters())
            before.push_back (parameter->getValue());

        juce::MemoryBlock first;
        processor->getStateInformation (first);
        const auto firstTexts = SavedParameterTexts (first);

        processor->setStateInformation (first.getData(), (int) first.getSize());
        for (int i = 0; i < firstTexts.size(); ++i)
        {
            const float value = processor->getParameters()[i]->getValue();
            Require (std::memcmp (&value, &before[(size_t) i], sizeof (float)) == 0, "a saved value did not load back exactly");
        }

        juce::MemoryBlock second;
        processor->getStateInformation (second);
        Require (SavedParameterTexts (second) == firstTexts, "saving again changed the settings");
    }

    std::unique_ptr<KestroCompressorAudioProcessor> processor;
    juce::AudioBuffer<float> audio;
    juce::MemoryBlock defaults;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Session& session = *new Session(); // lives until the process ends, as in a host
    if (size < 1)
        return 0;

    // Every input starts from the same settings.
    session.processor->setStateInformation (session.defaults.getData(), (int) session.defaults.getSize());

    const uint8_t route = data[0] % 4;
    const auto* rest = data + 1;
    const size_t restSize = size - 1;

    switch (route)
    {
        case 0:
            session.processor->setStateInformation (rest, (int) restSize);
            break;

        case 1:
        {
            const auto block = Wrap (rest, restSize, (uint32_t) restSize);
            session.processor->setStateInformation (block.getData(), (int) block.getSize());
            break;
        }

        case 2:
        {
            const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings "
                                     + std::string (reinterpret_cast<const char*> (rest), restSize) + " />";
            const auto block = Wrap (text.data(), text.size(), (uint32_t) text.size());
            session.processor->setStateInformation (block.getData(), (int) block.getSize());
            break;
        }

        default:
        {
            if (restSize < 4)
                return 0;
            uint32_t declared;
            std::memcpy (&declared, rest, 4);
            const auto block = Wrap (rest + 4, restSize - 4, juce::ByteOrder::swapIfBigEndian (declared));
            session.processor->setStateInformation (block.getData(), (int) block.getSize());
            break;
        }
    }

    session.ProcessOneBlock();
    session.CheckSaveLoadsBack();
    session.ProcessOneBlock();
    return 0;
}
