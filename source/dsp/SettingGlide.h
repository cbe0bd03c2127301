// A setting that moves to a new value in equal steps over a number of samples, landing on it exactly.
#pragma once

#include "SameBits.h"

// A value the processing follows, moved to a new target over a number of samples rather than
// at once. It lands on the target bit for bit, so the processing that follows it ends exactly
// where it is when the same setting was there from the start.
struct SettingGlide
{
    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int stepsLeft = 0;

    // Takes the value at once: nothing ran with the old one.
    void JumpTo (float newValue) noexcept
    {
        value = target = newValue;
        stepsLeft = 0;
    }

    // Heads for a new target from wherever the value is, in the given number of steps; the same
    // target again changes nothing. Returns whether the value moves.
    bool GlideTo (float newTarget, int steps) noexcept
    {
        if (SameBits (newTarget, target))
            return Moving();

        target = newTarget;
        stepsLeft = steps > 1 ? steps : 1;
        step = (target - value) / (float) stepsLeft;
        return true;
    }

    bool Moving() const noexcept { return stepsLeft > 0; }

    // One step; the last one lands on the target.
    void Advance() noexcept
    {
        if (--stepsLeft > 0)
            value += step;
        else
            value = target;
    }
};
