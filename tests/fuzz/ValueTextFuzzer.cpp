// Value texts for any parameter the class can describe and any value, however odd: every
// translation number, ranges with infinities or reversed ends, long and multi-byte units and
// mode names, not-a-number; and durations of any length in any number of parts. The texts must
// stay within their buffers, be whole UTF-8, and nothing may overflow on the way. Text typed for
// a value reads as a value 0..1.

#include "AudioParameterFloatQuorvel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Parameter = juce::AudioParameterFloatQuorvel;

void Require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "value text fuzzer: %s\n", what);
        std::abort();
    }
}

// Reads the input front to back; past its end everything reads as zero bytes.
class Reader
{
public:
    Reader (const uint8_t* bytes, size_t count) : data (bytes), remaining (count) {}

    template <typename T>
    T Raw()
    {
        T value {};
        const size_t taken = std::min (sizeof (T), remaining);
        std::memcpy (&value, data, taken);
        data += taken;
        remaining -= taken;
        return value;
    }

    uint8_t Byte() { return Raw<uint8_t>(); }
    bool Bool() { return (Byte() & 1) != 0; }

    std::string Rest()
    {
        std::string rest (reinterpret_cast<const char*> (data), remaining);
        data += remaining;
        remaining = 0;
        return rest;
    }

    size_t Remaining() const noexcept { return remaining; }

private:
    const uint8_t* data;
    size_t remaining;
};

// Units and names near and beyond the fixed buffers, some cut inside a multi-byte character.
const char* const texts[] = { "", "dB", "Hz", ":1", "ms", "%", "\xc2\xb5s",
                              "\xce\xa9\xce\xa9\xce\xa9\xce\xa9\xce\xa9\xce\xa9\xce\xa9\xce\xa9\xce\xa9\xce\xa9",
                              "abcdefghijklmnopqrstuvwxyz0123456789",
                              "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
                              "\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b"
                              "\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b\xf0\x9f\x8e\x9b",
                              "Soft", "Hard" };

std::string Text (Reader& input)
{
    if (input.Bool())
        return texts[input.Byte() % std::size (texts)];

    // Fuzzed ASCII of any length: the cuts at 19 and 49 bytes.
    std::string text (input.Byte() % 81, ' ');
    for (auto& c : text)
        c = (char) (0x20 + input.Byte() % 0x5f);
    return text;
}

void CheckText (const std::string& text, size_t limit)
{
    Require (text.size() <= limit, "text longer than its buffer");
    Require (juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size() + 1), "text is not whole UTF-8");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Reader input (data, size);

    // Durations: any time, any number of parts; eight units of at most 20 bytes, ", " between.
    const auto seconds = input.Raw<double>();
    const auto parts = input.Raw<unsigned int>();
    CheckText (Parameter::ShowDuration (seconds, parts), 8 * 22);

    const float minimum = input.Raw<float>();
    const float maximum = input.Raw<float>();
    const bool modes = input.Bool();

    std::unique_ptr<Parameter> parameter;
    if (modes)
    {
        std::vector<std::string> names;
        const int count = input.Byte() % 5;
        for (int i = 0; i < count; ++i)
            names.push_back (Text (input));
        const int steps = input.Raw<int>();
        const int defaultIndex = input.Raw<int>();
        parameter = std::make_unique<Parameter> ("p", "P", minimum, maximum, defaultIndex, names, steps);
    }
    else
    {
        const auto translation = (Parameter::ValueTranslation) input.Raw<int>();
        parameter = std::make_unique<Parameter> ("p", "P", minimum, maximum, 0.5f, translation, Text (input));
    }

    for (int i = 0; i < 4 && input.Remaining() > 0; ++i)
    {
        const float x = input.Raw<float>();
        CheckText (parameter->GetValueAsText (x), Parameter::TextBufferSize - 1);
        CheckText (parameter->getText (x, 0).toStdString(), Parameter::TextBufferSize - 1);

        const int index = parameter->GetModeIndex (x);
        Require (index >= 0 && (parameter->steps < 2 ? index == 0 : index < parameter->steps), "mode index out of range");

        // The audio thread rewrites the display range of some parameters.
        parameter->minimum = input.Raw<float>();
        parameter->maximum = input.Raw<float>();
    }

    // The rest is text typed for a value, as a host passes it on.
    const auto typed = input.Rest();
    if (juce::CharPointer_UTF8::isValidString (typed.c_str(), (int) typed.size()))
    {
        juce::AudioProcessorParameter& asHostSeesIt = *parameter;
        const float value = asHostSeesIt.getValueForText (juce::String::fromUTF8 (typed.c_str(), (int) typed.size()));
        Require (std::isnan (value) || (value >= 0.0f && value <= 1.0f), "typed text read outside 0..1");
    }
    return 0;
}
