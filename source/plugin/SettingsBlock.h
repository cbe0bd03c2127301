// The settings block a host stores for the plug-in: the framework's binary wrapper (a magic
// number and a length) around one <settings .../> element whose attributes hold the parameters'
// normalised values with four decimals, then each value exactly, followed by descriptive and
// unknown attributes.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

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

// Four decimals lose up to 5e-5 of a value, which a reopened project would hear. Beside each
// parameter's four-decimal attribute the block carries the value exactly, in an attribute of
// its own (the ID and this suffix), written with the digits that give back the same float.
constexpr const char* exactSuffix = "_exact";

juce::String ExactAttributeName (const juce::String& parameterId);

// A normalised value with nine significant digits ("%.9g" in the C locale, negative zero as 0).
juce::String FormatExactValue (float value);

// The exact value to apply: the exact text read back, when it is a finite number written as the
// writer writes it and agrees with the four-decimal text (the two give the same value at four
// decimals). Nothing otherwise: an older version, or a hand, changed the four-decimal value
// since, and that one counts.
std::optional<float> ReadExactValue (const juce::String& exactText, const juce::String& fourDecimalText);
} // namespace SettingsBlock
