#pragma once

#include "VectorPath.h"

//==============================================================================
/**
    Writes sineToFloat (phases[i]), the float nearest to the exact sine, into
    sines[i] for i in [0, count), using the given path (which must be
    available). Every path gives the same bits.

    The vector paths use glibc's vector sine (libmvec) on Linux and SLEEF's on
    Windows, and leave to sineToFloat the rare value whose float rounding they
    cannot vouch for. Returns how many values they left.
*/
int computeFloatSines (VectorPath path, const double* phases, float* sines, int count) noexcept;
