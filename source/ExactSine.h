#pragma once

//==============================================================================
/**
    The float nearest to the exact sine of phase (rounding to nearest), the same
    bits on every system: computed with IEEE double arithmetic alone, never the
    C library's sin. This is the tones' sine; every faster path gives exactly
    these floats.

    Correct for every finite double (NaN for infinities and NaN). A tie cannot
    occur: the sine of a nonzero double is transcendental (Lindemann), so it is
    never a dyadic fraction such as the half-way point between two floats.
*/
float sineToFloat (double phase) noexcept;
