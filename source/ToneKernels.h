#pragma once

#include "VectorPath.h"

//==============================================================================
/** The per-block gains of the mix, all in float as the engine derives them. */
struct ToneMixGains
{
    float toneGain, mixFraction, inGain, outGain;
};

/** One vector path's code for the per-sample work. Every path computes the same
    bits; the wider ones only compute them sooner. */
struct ToneKernels
{
    /** Writes sineToFloat (phases[i]), the float nearest the exact sine, into
        sines[i] for i in [0, count). The vector paths use glibc's vector sine
        (libmvec) on Linux and SLEEF's on Windows, and leave to sineToFloat the
        rare value whose float rounding they cannot vouch for; returns how many
        they left. */
    int (*floatSines) (const double* phases, float* sines, int count) noexcept;

    /** Adds one tone to one channel in place:

            samples[i] = limit (((sines[i] * toneGain) * mixFraction + inGain * samples[i]) * outGain)

        every product and sum rounded to float on its own, the limit at +/-1
        letting NaN through. */
    void (*mixTone) (const float* sines, float* samples, int count, const ToneMixGains& gains) noexcept;
};

/** The code of the given path, which must be available (isAvailable (path)). */
const ToneKernels& toneKernels (VectorPath path) noexcept;
