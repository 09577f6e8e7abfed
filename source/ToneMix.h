#pragma once

#include "VectorPath.h"

//==============================================================================
/** The per-block gains of the mix, all in float as the engine derives them. */
struct ToneMixGains
{
    float toneGain = 1.0f;
    float mixFraction = 1.0f;
    float inGain = 1.0f;
    float outGain = 1.0f;
};

/** Adds one tone to one channel in place:

        samples[i] = limit (((sines[i] * toneGain) * mixFraction + inGain * samples[i]) * outGain)

    every product and sum rounded to float on its own, the limit at +/-1 letting
    NaN through. The path says which vector instructions to use (the same ones the
    sines use); every available path gives the same bits.
*/
void mixTone (VectorPath path, const float* sines, float* samples, int count, const ToneMixGains& gains) noexcept;
