// Lv2Ports: the port indices of the LV2 plug-in, shared by its LV2-facing and engine-facing
// halves. Hosts such as ecasound set controls by position, so this order is part of the interface.
#pragma once

#include <cstdint>

namespace Lv2Ports
{
constexpr uint32_t inputLeft = 0;
constexpr uint32_t inputRight = 1; // optional: a mono host leaves it unconnected
constexpr uint32_t outputLeft = 2;
constexpr uint32_t outputRight = 3; // optional, as the right input
constexpr uint32_t firstParameter = 4;
constexpr uint32_t parameterCount = 14; // one control input per parameter, in the processor's order
constexpr uint32_t enabled = firstParameter + parameterCount;
constexpr uint32_t latency = enabled + 1;
constexpr uint32_t count = latency + 1;
} // namespace Lv2Ports
