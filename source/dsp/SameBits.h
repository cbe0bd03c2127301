// SameBits: whether two floats are the same value to the bit (+0 and -0 differ, a NaN equals
// only a NaN of the same bits), as the processing's "has it changed" tests need.
#pragma once

#include <cstring>

inline bool SameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }
