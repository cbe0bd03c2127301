// The settings block's format: the framework's binary wrapper around a <settings .../> element,
// read strictly (bounded length, strict UTF-8, document element only) and written locale-free.
#include "SettingsBlock.h"

#include "NumberFormat.h"
#include "NumberReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace SettingsBlock
{
using namespace juce;

namespace
{
uint32 ReadLittleEndian32 (const uint8* bytes) noexcept
{
    return (uint32) bytes[0] | ((uint32) bytes[1] << 8) | ((uint32) bytes[2] << 16) | ((uint32) bytes[3] << 24);
}
} // namespace

// UTF-8 as the standard defines it: shortest forms only, no surrogates, nothing above
// U+10FFFF. The framework's own check also lets through overlong forms ("\xc1\x87" for "G"),
// which its strings decode as one character but count and copy as another: such a name came
// out of a save cut in the middle of its bytes, and the save no longer loaded.
bool IsStrictUtf8 (const uint8* text, int length) noexcept
{
    for (int i = 0; i < length;)
    {
        const uint8 lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        uint8 low = 0x80, high = 0xbf; // the allowed range of the second byte
        // clang-format off
        if (lead >= 0xc2 && lead <= 0xdf)       extra = 1;
        else if (lead == 0xe0)                  { extra = 2; low = 0xa0; }
        else if (lead == 0xed)                  { extra = 2; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  extra = 2;
        else if (lead == 0xf0)                  { extra = 3; low = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3)  extra = 3;
        else if (lead == 0xf4)                  { extra = 3; high = 0x8f; }
        else                                    return false;
        // clang-format on

        if (length - i <= extra || text[i + 1] < low || text[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

std::unique_ptr<XmlElement> Parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    auto* bytes = static_cast<const uint8*> (data);
    if (ReadLittleEndian32 (bytes) != magic)
        return {};

    // The framework reads the length as a signed int: from 2^31 on it is negative and the
    // block applies nothing.
    const auto declaredLength = ReadLittleEndian32 (bytes + 4);
    if (declaredLength < 1 || declaredLength > (uint32) std::numeric_limits<int32>::max())
        return {};

    const auto available = (uint32) (sizeInBytes - 8);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);

    // The text ends at its first zero byte, as the block's terminating zero ends it. The
    // framework's UTF-8 check stops there too, but its string would keep the bytes behind it,
    // and its parser steps over a zero after an unfinished character reference.
    const auto textLength = (int) strnlen (text, (size_t) jmin (declaredLength, available));
    if (textLength < 1)
        return {};

    // Bytes that are not UTF-8 are no XML text; the framework's string would read past them.
    if (! IsStrictUtf8 (reinterpret_cast<const uint8*> (text), textLength))
        return {};

    // Only the document element's tag and attributes carry settings, so its content is not
    // parsed: the framework's parser recurses once per nested element and never returns from
    // some malformed content, and a damaged or hostile block must not crash or hang the host.
    // The framework's parser also steps over the character after an unfinished character
    // reference ("&#x" with no ";"), past the end when the text ends there: trailing
    // whitespace, which XML ignores after the document, keeps that step inside the text.
    return XmlDocument (String::fromUTF8 (text, textLength) + " ").getDocumentElement (true);
}

String FormatValue (float value)
{
    // A negative zero, which a host may give a switch, prints as 0.0000.
    char text[64];
    NumberFormat::Print (text, sizeof (text), "%.4f", value == 0.0f ? 0.0 : (double) value);
    return text;
}

// A stored parameter value. Earlier versions formatted values with the host's locale, so a
// host running under a comma-decimal locale saved "0,3000", which reads as 0 (output gain off,
// the track silent). Exactly that form, digits, a comma and the writer's four decimals, is
// read with the comma as the decimal point; anything else is read as a decimal number.
double ReadValue (const String& text)
{
    auto p = text.getCharPointer();
    if (*p == '-')
        ++p;

    int wholeDigits = 0;
    for (; p.isDigit(); ++p)
        ++wholeDigits;

    if (wholeDigits > 0 && *p == ',')
    {
        int decimals = 0;
        for (++p; p.isDigit(); ++p)
            ++decimals;
        if (decimals == 4 && p.isEmpty())
            return NumberReader::ReadDecimal (text.replaceCharacter (',', '.'));
    }
    return NumberReader::ReadDecimal (text);
}

String ExactAttributeName (const String& parameterId) { return parameterId + exactSuffix; }

String FormatExactValue (float value)
{
    // Nine significant digits bring every float back bit for bit ("%.9g" in the C locale).
    return String (NumberFormat::Significant (value == 0.0f ? 0.0 : (double) value, 9));
}

std::optional<float> ReadExactValue (const String& exactText, const String& fourDecimalText)
{
    // from_chars reads the digits straight into the nearest float, in no locale.
    const auto utf8 = exactText.toStdString();
    float exact = 0.0f;
    const auto [end, error] = std::from_chars (utf8.data(), utf8.data() + utf8.size(), exact);
    if (error != std::errc() || end != utf8.data() + utf8.size() || ! std::isfinite (exact))
        return std::nullopt;

    if (ReadValue (FormatValue (exact)) != ReadValue (fourDecimalText))
        return std::nullopt;
    return exact;
}
} // namespace SettingsBlock
