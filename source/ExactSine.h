#pragma once

#include <cstdint>

//==============================================================================
/**
    The float nearest to the exact sine of phase (rounding to nearest), the same
    bits on every system: computed with IEEE double arithmetic alone, never the
    C library's sin. This is the tones' sine; every faster path gives exactly
    these floats.

    What is proven (source/ExactSine.cpp states every bound): below 2^-26 the
    result is exact by argument. Above, a double-double within a relative 2^-98
    of the sine is rounded only when a rounding test shows that everything
    within twice that of it rounds to the same float; otherwise the sine is
    computed again in 256-bit fixed point (within 2^-137), and in 512 and 1024
    bits while the same test still fails. So every float returned is the
    nearest to the sine, unless a phase's sine lay within a relative 2^-903 of
    a point half-way between two floats, where even 1024 bits cannot decide:
    no such phase is known (the closest found comes to 2^-81.1), and none of the
    phases checked needs more than 256 bits. A tie cannot occur: the sine of a
    nonzero double is transcendental (Lindemann), so it is never a dyadic
    fraction such as the half-way point between two floats.

    NaN for infinities and NaN.
*/
float sineToFloat (double phase) noexcept;

//==============================================================================
/** How many phases the rounding test sent to the 256-bit evaluation, and how
    many of those went on to 512 bits or more.
*/
struct SineSteps
{
    std::uint64_t accurate = 0, wider = 0;
};

/** The proven relative bound of the fast evaluation, as a power of two, and a
    coarse one for the tests: with it the rounding test fails for about one
    phase in twenty, so that the accurate path runs on many phases.
*/
constexpr int fastSineBoundExponent = -98;
constexpr int coarseSineBoundExponent = -30;

/** sineToFloat with the fast evaluation's bound taken as 2^boundExponent,
    adding to steps (unless null) the phases that took the slower paths. Any
    bound from the proven one up to 2^-28 gives the same floats; a coarser one
    only takes the accurate path more often. sineToFloat is the instance of the
    proven bound; the coarse one is for the tests.
*/
template <int boundExponent>
float sineToFloatCounting (double phase, SineSteps* steps) noexcept;

/** The accurate path's float for a finite phase with |phase| >= 2^-26, from
    numWords words (4, 8 or 16) alone, whether or not its rounding test
    decides: for the tests, which check each width against MPFR.
*/
template <int numWords>
float accurateSineToFloat (double phase) noexcept;
