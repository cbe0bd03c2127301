// Numbers as text, the same under any locale: the render tool's options are read and its summary
// written with std::from_chars and std::to_chars, which never consult LC_NUMERIC.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace KestroRender
{

// printf's "%.<decimals>f" in the C locale: FixedText (-6.0206, 2) is "-6.02".
juce::String FixedText (double value, int decimals);

// printf's "%.<digits>g" in the C locale: SignificantText (0.050012, 3) is "0.05".
juce::String SignificantText (double value, int digits);

// The shortest text that reads back as the same double, in the C locale: "48000", "-23.5", "1e-07".
juce::String ShortestText (double value);

// A whole decimal number with an optional sign, point and exponent, and nothing else:
// "-12", "+0.5", ".25", "1e3". Nothing for any other text, and for a result that is not finite.
std::optional<double> ReadDecimal (std::string_view text);

} // namespace KestroRender
