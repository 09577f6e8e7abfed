#pragma once

//==============================================================================
/**
    The float nearest to 10^exponent, the same bits on every system: computed
    with IEEE double arithmetic alone, never the C library's pow or exp.

    Correctly rounded (checked against MPFR for every float from -3 to 1.2,
    which holds every exponent the gain parameters give); outside that range it
    stays within a hair of the exact value for exponents from -37 to 38.
*/
float powerOfTen (float exponent) noexcept;

/** A gain from decibels as juce::Decibels::decibelsToGain computes it, 10^(dB * 0.05f)
    (0 at -100 dB and below), but with the exponent's power of ten correctly rounded.
*/
float gainFromDecibels (float decibels) noexcept;
