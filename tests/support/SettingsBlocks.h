// Settings blocks as hosts hand them to the plug-in, for tests: a text behind the block's header,
// an element written by the framework, raw bytes, and a processor's save and load.
#pragma once

#include "SettingsBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace SettingsBlocks
{
// The header (magic and the text's length), the text and its terminating zero, byte for byte.
inline juce::MemoryBlock WrapText (const std::string& text)
{
    juce::MemoryBlock block;
    const juce::uint32 header[2] = { juce::ByteOrder::swapIfBigEndian (SettingsBlock::magic),
                                     juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size()) };
    block.append (header, sizeof (header));
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

// An XML element as the framework writes it into a block.
inline juce::MemoryBlock WrapElement (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Bytes as they are, with a terminating zero.
inline juce::MemoryBlock RawBlock (const std::string& bytes)
{
    juce::MemoryBlock block;
    block.append (bytes.data(), bytes.size());
    block.append ("", 1);
    return block;
}

inline juce::MemoryBlock Save (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void Load (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The text of a block the plug-in saved, without header and terminating zero.
inline juce::String TextOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}
} // namespace SettingsBlocks
