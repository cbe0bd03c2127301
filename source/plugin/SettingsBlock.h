// The settings block a host stores for the plug-in: the framework's binary wrapper (a magic
// number and a length) around one <settings .../> element whose attributes hold the parameters'
// normalised values with four decimals, followed by descriptive and unknown attributes.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace SettingsBlock
{
// "VC2!" little-endian: the framework's XML block.
constexpr juce::uint32 magic = 0x21324356;

// The document element of a block, or nullptr for anything the framework's reader would misread
// or that could hang or crash it: a wrong magic, a length of 0 or 2^31 and more, text that is
// not strict UTF-8. Only the element's tag and attributes are parsed, never its content.
std::unique_ptr<juce::XmlElement> Parse (const void* data, int sizeInBytes);

// UTF-8 as the standard defines it: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsStrictUtf8 (const juce::uint8* text, int length) noexcept;

// A normalised value as stored: "%.4f" in the C locale, negative zero as 0.0000.
juce::String FormatValue (float value);

// A stored value back; a comma-decimal value of exactly the writer's form is read too.
double ReadValue (const juce::String& text);
} // namespace SettingsBlock
