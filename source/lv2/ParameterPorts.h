// ParameterPorts: the processor's parameters as LV2 control ports whose values are in the units
// the knobs show (dB, n:1, ms, Hz, mode position, on/off), and the conversions both ways.
#pragma once

#include <string>
#include <vector>

namespace ParameterPorts
{

enum class PortUnit
{
    Decibels, // Bipolar parameters: threshold and the band sensitivities
    Ratio,    // n of n:1
    Milliseconds,
    Hertz,
    OutputGain, // dB, with OFF at the port's lowest value
    Mode,       // position 0..steps-1
    Switch      // 0 off, 1 on
};

// The values a parameter's display range shows at normalised 0 and 1.
struct DisplayRange
{
    float atZero = 0.0f;
    float atOne = 1.0f;
};

struct Port
{
    std::string symbol; // the parameter ID
    std::string name;   // the parameter's name
    PortUnit unit = PortUnit::Switch;
    DisplayRange normalRange, extremeRange; // the extreme switch widens some ranges
    int steps = 0;                          // positions of a Mode port
    std::vector<std::string> modeNames;     // the names the processor gives its first positions
    float defaultNormalised = 0.0f;

    // In port units: bounds covering both ranges, and the default.
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;

    bool FollowsExtreme() const noexcept;
    const DisplayRange& RangeFor (bool extreme) const noexcept { return extreme ? extremeRange : normalRange; }
};

// Turtle cannot hold minus infinity: the output gain's OFF sits at this finite lowest value, and
// every port value at or below it reads as OFF. Not a whole number: GStreamer's lv2 element turns
// a port whose scale points are all whole numbers into a list of just those values.
constexpr float outputOffDecibels = -90.5f;

// The parameter whose switch selects the extreme ranges.
constexpr const char* extremeSymbol = "extreme";

// The ports in the processor's parameter order, read once from a scratch instance of the
// processor (its parameters, their ranges with the extreme switch off and on, their defaults).
const std::vector<Port>& GetPorts();

// Index of the extreme switch in GetPorts().
size_t ExtremeIndex();

// A normalised value as the port shows it, for the given extreme state.
float ToPortValue (const Port& port, float normalised, bool extreme) noexcept;

// A port value as the normalised value, limited to the range in force; NaN for NaN.
float ToNormalised (const Port& port, float portValue, bool extreme) noexcept;

} // namespace ParameterPorts
