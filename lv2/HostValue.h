#pragma once

#include "Parameters.h"

#include <cmath>

//==============================================================================
/** The value a VST 3 parameter of the JUCE module holds after a host sets it to
    v in the parameter's own unit, reproduced without JUCE so that the LV2 ports
    give the same settings, and so the same audio.

    JUCE's NormalisableRange<float> (minimum, maximum, step) snaps v to the
    nearest step and clamps it into the range, maps it to 0..1, and the
    parameter maps the host's 0..1 value back and snaps it again: every
    operation a single float operation in this order (compile with
    -ffp-contract=off).
*/
namespace sonavel::hostvalue
{
inline float snapToStep (const ParameterInfo& info, float v) noexcept
{
    const float start = info.minimum, end = info.maximum, interval = info.step;
    v = start + interval * std::floor ((v - start) / interval + 0.5f);
    return (v <= start || end <= start) ? start : (v >= end ? end : v);
}

inline float clampTo0To1 (float proportion) noexcept
{
    return proportion < 0.0f ? 0.0f : (1.0f < proportion ? 1.0f : proportion);
}

/** The 0..1 value of v, as the parameter reports it to the host. */
inline float normalised (const ParameterInfo& info, float v) noexcept
{
    return clampTo0To1 ((snapToStep (info, v) - info.minimum) / (info.maximum - info.minimum));
}

/** The value in the parameter's unit for a 0..1 value from the host. */
inline float fromNormalised (const ParameterInfo& info, float proportion) noexcept
{
    proportion = clampTo0To1 (proportion);
    return snapToStep (info, info.minimum + (info.maximum - info.minimum) * proportion);
}

/** The value the parameter holds once a host has set it to v (finite). */
inline float settle (const ParameterInfo& info, float v) noexcept
{
    return fromNormalised (info, normalised (info, v));
}
} // namespace sonavel::hostvalue
