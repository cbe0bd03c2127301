// ParameterPorts: the control port table read from the processor, and the unit conversions,
// built on the display laws and their inverses in ValueLaws.
#include "ParameterPorts.h"

#include "AudioParameterFloatQuorvel.h"
#include "ProcessorBase.h"
#include "ValueLaws.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace ParameterPorts
{

namespace
{
using Translation = juce::AudioParameterFloatQuorvel::ValueTranslation;

PortUnit UnitOf (Translation translation)
{
    switch (translation)
    {
        case Translation::Bipolar: return PortUnit::Decibels;
        case Translation::Ratio: return PortUnit::Ratio;
        case Translation::Duration: return PortUnit::Milliseconds;
        case Translation::Frequency: return PortUnit::Hertz;
        case Translation::CubicGainTo18dB: return PortUnit::OutputGain;
        case Translation::Modes: return PortUnit::Mode;
        case Translation::Linear:
        case Translation::LinearWhole:
        case Translation::Percent:
        case Translation::CubicWithOff:
        case Translation::CubicGainTo10dB:
        case Translation::Exponential:
        case Translation::ScaledBy15:
        case Translation::Octaves:
        default: break;
    }
    throw std::logic_error ("a parameter translation without an LV2 port unit");
}

// As kestro-render scales a time typed in ms, so that both give the same normalised value.
constexpr double secondsPerMillisecond = 0.001;

// NaN reads as 0.
double LimitToUnit (double position) noexcept
{
    return position >= 0.0 ? (position <= 1.0 ? position : 1.0) : 0.0;
}

std::vector<float> RangeCorners (const Port& port)
{
    std::vector<float> corners;
    for (const bool extreme : { false, true })
        for (const float x : { 0.0f, 1.0f })
            corners.push_back (ToPortValue (port, x, extreme));
    return corners;
}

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

std::vector<Port> ReadPorts (juce::AudioProcessor& processor)
{
    std::vector<Port> ports;
    juce::AudioProcessorParameter* extremeSwitch = nullptr;

    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            throw std::logic_error ("a parameter without an ID");

        Port port;
        port.symbol = withId->paramID.toStdString();
        port.name = parameter->getName (1024).toStdString();
        port.defaultNormalised = parameter->getDefaultValue();

        if (auto* quorvel = dynamic_cast<juce::AudioParameterFloatQuorvel*> (parameter))
        {
            port.unit = UnitOf (quorvel->translation);
            port.normalRange = { quorvel->minimum, quorvel->maximum };
            port.steps = quorvel->steps;
            port.modeNames = quorvel->modeNames;
        }
        else if (parameter->isBoolean())
        {
            port.unit = PortUnit::Switch;
        }
        else
        {
            throw std::logic_error ("a parameter of a kind without an LV2 port unit");
        }

        if (port.symbol == extremeSymbol)
            extremeSwitch = parameter;
        ports.push_back (std::move (port));
    }

    // The processor rewrites the display ranges when it sees the extreme switch on.
    auto* base = dynamic_cast<juce::AudioProcessorQuorvel*> (&processor);
    if (extremeSwitch == nullptr || base == nullptr)
        throw std::logic_error ("the processor has no extreme switch");
    extremeSwitch->setValue (1.0f);
    base->PreCalculate();

    const auto parameters = processor.getParameters();
    for (size_t i = 0; i < ports.size(); ++i)
    {
        ports[i].extremeRange = ports[i].normalRange;
        if (auto* quorvel = dynamic_cast<juce::AudioParameterFloatQuorvel*> (parameters[(int) i]))
            ports[i].extremeRange = { quorvel->minimum, quorvel->maximum };
        SetBounds (ports[i]);
    }
    return ports;
}
} // namespace

bool Port::FollowsExtreme() const noexcept
{
    return normalRange.atZero != extremeRange.atZero || normalRange.atOne != extremeRange.atOne;
}

const std::vector<Port>& GetPorts()
{
    static const std::vector<Port> ports = [] {
        const std::unique_ptr<juce::AudioProcessor> scratch (createPluginFilter());
        return ReadPorts (*scratch);
    }();
    return ports;
}

size_t ExtremeIndex()
{
    const auto& ports = GetPorts();
    const auto found = std::find_if (ports.begin(), ports.end(),
                                     [] (const Port& port) { return port.symbol == extremeSymbol; });
    return (size_t) (found - ports.begin());
}

float ToPortValue (const Port& port, float normalised, bool extreme) noexcept
{
    const auto& range = port.RangeFor (extreme);

    switch (port.unit)
    {
        case PortUnit::Decibels:
            return ValueLaws::LinearValue (normalised, range.atZero, range.atOne);
        case PortUnit::Ratio:
            return (float) ValueLaws::RatioValue (normalised, range.atZero, range.atOne);
        case PortUnit::Milliseconds:
            return (float) ((double) ValueLaws::GeometricValue (normalised, range.atZero, range.atOne) * 1000.0);
        case PortUnit::Hertz:
            return ValueLaws::GeometricValue (normalised, range.atZero, range.atOne);
        case PortUnit::OutputGain:
        {
            if (! (normalised > 0.0f))
                return outputOffDecibels;
            return (float) std::max (ValueLaws::CubicGainTo18dBValue (normalised), (double) outputOffDecibels);
        }
        case PortUnit::Mode:
            return (float) ValueLaws::ModeIndex (normalised, port.steps);
        case PortUnit::Switch:
            return normalised >= 0.5f ? 1.0f : 0.0f;
    }
    return 0.0f;
}

float ToNormalised (const Port& port, float portValue, bool extreme) noexcept
{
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
            const double root = LimitToUnit (ValueLaws::RatioToSquareRoot (value, range.atZero, range.atOne));
            return (float) (root * root);
        }
        case PortUnit::Milliseconds:
            return (float) LimitToUnit (ValueLaws::GeometricToNormalised (value * secondsPerMillisecond, range.atZero, range.atOne));
        case PortUnit::Hertz:
            return (float) LimitToUnit (ValueLaws::GeometricToNormalised (value, range.atZero, range.atOne));
        case PortUnit::OutputGain:
            if (value <= (double) outputOffDecibels)
                return 0.0f;
            return (float) LimitToUnit (ValueLaws::CubicGainTo18dBToNormalised (value));
        case PortUnit::Mode:
        {
            const double index = std::clamp (std::round (value), 0.0, (double) std::max (port.steps - 1, 0));
            return (float) ValueLaws::ModeToNormalised ((int) index, port.steps);
        }
        case PortUnit::Switch:
            return portValue > 0.0f ? 1.0f : 0.0f;
    }
    return 0.0f;
}

} // namespace ParameterPorts
