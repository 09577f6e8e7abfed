#pragma once

#include "VectorPath.h"

//==============================================================================
/**
    The tone oscillators' phases, bit for bit those of the recursion

        phase += increment;
        if (phase >= 2 pi)
            phase -= 2 pi;

    but without one addition waiting for the one before it.
*/
namespace TonePhases
{
/** The double nearest 2 pi, where a phase wraps. */
constexpr double twoPi = 6.283185307179586;

/** One step of the recursion. */
inline double step (double phase, double increment) noexcept
{
    phase += increment;
    return phase >= twoPi ? phase - twoPi : phase;
}

/** Writes the phases of the next count samples into phases, phases[0] being phase
    itself, and leaves phase at the one after the last: exactly what count steps
    of the recursion give. The path says which vector instructions may fill the
    runs (the same ones the sines use); every available path gives the same bits.
    Returns how many of the phases were not part of a run but stepped one at a
    time (binade crossings, the wrap, phases too small for a run).
*/
int generate (double& phase, double increment, double* phases, int count, VectorPath path = VectorPath::scalar) noexcept;
} // namespace TonePhases
