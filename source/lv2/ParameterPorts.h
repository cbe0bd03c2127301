// ParameterPorts: the parameter table as LV2 control ports whose values are in the units the
// knobs show (dB, n:1, ms, Hz, mode position, on/off), and the conversions both ways.
#pragma once

#include "ParameterTable.h"

#include <string>
#include <vector>

namespace ParameterPorts
{

// A port's unit follows its parameter's kind: dB (the output gain's OFF at its lowest value), n of
// n:1, ms, Hz, a mode position, 0 or 1 for a switch.
using PortUnit = ParameterTable::Kind;

struct Port
{
    const ParameterTable::Parameter* parameter = nullptr; // its ranges and default
    std::string symbol;                                   // the parameter ID
    std::string name;                                     // the parameter's name
    PortUnit unit = PortUnit::Switch;
    int steps = 0;                      // positions of a Mode port
    std::vector<std::string> modeNames; // a Mode port's label for each position
    float defaultNormalised = 0.0f;

    // In port units: bounds covering both ranges, and the default.
    float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;

    bool FollowsExtreme() const noexcept { return parameter->FollowsExtreme(); }
    const ParameterTable::Range& RangeFor (bool extreme) const noexcept { return parameter->RangeFor (extreme); }
};

// Turtle cannot hold minus infinity: the output gain's OFF sits at this finite lowest value, and
// every port value at or below it reads as OFF. Not a whole number: GStreamer's lv2 element turns
// a port whose scale points are all whole numbers into a list of just those values.
constexpr float outputOffDecibels = -90.5f;

// The ports in the processor's parameter order, from the parameter table.
const std::vector<Port>& GetPorts();

// Index of the extreme switch in GetPorts().
size_t ExtremeIndex();

// A normalised value as the port shows it, for the given extreme state.
float ToPortValue (const Port& port, float normalised, bool extreme) noexcept;

// A port value as the normalised value, limited to the range in force; NaN for NaN.
float ToNormalised (const Port& port, float portValue, bool extreme) noexcept;

} // namespace ParameterPorts
