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
// The meters, as outputs in dB, after the ports of the versions before them.
constexpr uint32_t compressorReduction = latency + 1;
constexpr uint32_t limiterReduction = compressorReduction + 1;
constexpr uint32_t outputLevel = limiterReduction + 1;
constexpr uint32_t count = outputLevel + 1;

// The meter ports' range in dB. The floor stands for silence and for a complete reduction; the
// output level's ceiling is above the +18 dB output gain a full-scale input can reach.
constexpr float meterFloorDecibels = -90.0f;
constexpr float outputLevelCeilingDecibels = 24.0f;
} // namespace Lv2Ports
