// ParameterPorts: the control ports made from the parameter table, and the unit conversions,
// built on the display laws and their inverses in ValueLaws.
#include "ParameterPorts.h"

#include "ValueLaws.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ParameterPorts
{

namespace
{
// As kestro-render scales a time typed in ms, so that both give the same normalised value.
constexpr double secondsPerMillisecond = 0.001;

// NaN reads as 0.
double LimitToUnit (double position) noexcept
{
    // A NaN fails the first comparison and lands on the 0.0 branch; for example 1.3 gives 1.0 and
    // -0.2 gives 0.0.
    return position >= 0.0 ? (position <= 1.0 ? position : 1.0) : 0.0;
}

// Gives four values: the port's value at positions 0 and 1 in the normal range, then in the
// extreme range. The bounds drawn from them therefore hold whichever range the extreme switch
// selects.
std::vector<float> RangeCorners (const Port& port)
{
    std::vector<float> corners;
    for (const bool extreme : { false, true })
        for (const float x : { 0.0f, 1.0f })
            corners.push_back (ToPortValue (port, x, extreme));
    return corners;
}

// Must run after unit, steps and defaultNormalised are set, because ToPortValue reads them. The
// default is always the normal range's value. A mode port's bounds are its position indices, so 3
// steps give 0 to 2. Other ports take the smallest and largest corner, which still works when a
// range falls from its value at zero to a lower value at one.
void SetBounds (Port& port)
{
    port.defaultValue = ToPortValue (port, port.defaultNormalised, false);
    if (port.unit == PortUnit::Mode)
    {
        port.minimum = 0.0f;
        port.maximum = (float) std::max (port.steps - 1, 0);
        return;
    }

    const auto corners = RangeCorners (port);
    port.minimum = *std::min_element (corners.begin(), corners.end());
    port.maximum = *std::max_element (corners.begin(), corners.end());
}

// Mode parameters take their position count and labels from the table's shared mode constants;
// other kinds keep steps at 0 and no names.
Port PortOf (const ParameterTable::Parameter& parameter)
{
    Port port;
    port.parameter = &parameter;
    port.symbol = parameter.id;
    port.name = parameter.name;
    port.unit = parameter.kind;
    port.defaultNormalised = parameter.defaultNormalised;
    if (parameter.kind == PortUnit::Mode)
    {
        port.steps = ParameterTable::modePositions;
        port.modeNames.assign (ParameterTable::modeLabels.begin(), ParameterTable::modeLabels.end());
    }
    SetBounds (port);
    return port;
}
} // namespace

const std::vector<Port>& GetPorts()
{
    // Built once, on the first call; the language makes that initialisation thread-safe. Every
    // later call returns the same vector, so a port's index and address never change.
    static const std::vector<Port> ports = [] {
        std::vector<Port> made;
        for (const auto& parameter : ParameterTable::parameters)
            made.push_back (PortOf (parameter));
        return made;
    }();
    return ports;
}

size_t ExtremeIndex() { return ParameterTable::extreme; }

float ToPortValue (const Port& port, float normalised, bool extreme) noexcept
{
    const auto& range = port.RangeFor (extreme);

    switch (port.unit)
    {
        case PortUnit::Decibels:
            return ValueLaws::LinearValue (normalised, range.atZero, range.atOne);
        case PortUnit::Ratio:
            return (float) ValueLaws::RatioValue (normalised, range.atZero, range.atOne);
        case PortUnit::Time:
            // The time range is in seconds and the port shows milliseconds, so a geometric value
            // of 0.05 s reads as 50.
            return (float) ((double) ValueLaws::GeometricValue (normalised, range.atZero, range.atOne) * 1000.0);
        case PortUnit::Frequency:
            return ValueLaws::GeometricValue (normalised, range.atZero, range.atOne);
        case PortUnit::OutputGain:
        {
            // The negated comparison sends zero, negatives and NaN to OFF. A positive position
            // whose gain still falls below OFF is raised to it, so the port never goes under its
            // declared minimum.
            if (! (normalised > 0.0f))
                return outputOffDecibels;
            return (float) std::max (ValueLaws::CubicGainTo18dBValue (normalised), (double) outputOffDecibels);
        }
        case PortUnit::Mode:
            return (float) ValueLaws::ModeIndex (normalised, port.steps);
        case PortUnit::Switch:
            // Positions from 0.5 up read as on.
            return normalised >= 0.5f ? 1.0f : 0.0f;
    }
    return 0.0f;
}

float ToNormalised (const Port& port, float portValue, bool extreme) noexcept
{
    // NaN is passed through rather than limited, so the caller can tell an unset value from
    // position 0.
    if (std::isnan (portValue))
        return std::numeric_limits<float>::quiet_NaN();

    const auto& range = port.RangeFor (extreme);
    const double value = portValue;

    switch (port.unit)
    {
        case PortUnit::Decibels:
            return (float) LimitToUnit (ValueLaws::BipolarToNormalised (value, range.atZero, range.atOne));
        case PortUnit::Ratio:
        {
            // The inverse gives the square root of the position; it is limited to 0..1 before
            // squaring, so a root of 0.5 gives 0.25.
            const double root = LimitToUnit (ValueLaws::RatioToSquareRoot (value, range.atZero, range.atOne));
            return (float) (root * root);
        }
        case PortUnit::Time:
            return (float) LimitToUnit (ValueLaws::GeometricToNormalised (value * secondsPerMillisecond, range.atZero, range.atOne));
        case PortUnit::Frequency:
            return (float) LimitToUnit (ValueLaws::GeometricToNormalised (value, range.atZero, range.atOne));
        case PortUnit::OutputGain:
            // Every value at or below the OFF level is OFF, including minus infinity, so it never
            // reaches the cubic inverse.
            if (value <= (double) outputOffDecibels)
                return 0.0f;
            return (float) LimitToUnit (ValueLaws::CubicGainTo18dBToNormalised (value));
        case PortUnit::Mode:
        {
            // Rounds to the nearest position and clamps it into 0..steps-1; with 3 steps, 2.6
            // rounds to 3 and is held at 2, and -1 gives 0.
            const double index = std::clamp (std::round (value), 0.0, (double) std::max (port.steps - 1, 0));
            return (float) ValueLaws::ModeToNormalised ((int) index, port.steps);
        }
        case PortUnit::Switch:
            // Any positive value is on; zero and negatives are off.
            return portValue > 0.0f ? 1.0f : 0.0f;
    }
    return 0.0f;
}

} // namespace ParameterPorts
