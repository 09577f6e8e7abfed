#pragma once

#include <cmath>
#include <limits>

// The sample rates a host may set up, and whether the plug-in must take each:
// one table for the engine, the VST 3 module and the LV2 plug-in, written from
// the rule on its own. The plug-in runs from twice its highest tone (the top
// carrier, 1000 Hz, plus half the top beat, 40 Hz: 2,040 Hz, below which the
// upper tone aliases) to 1.536 MHz (every rate hosts use, 8 kHz to 768 kHz,
// with room to spare), and at no other rate, NaN included.
struct SampleRateCase
{
    const char* name;
    double rate;
    bool supported;
};

inline constexpr double twiceTheHighestTone = 2.0 * (1000.0 + 40.0 / 2);
inline constexpr double highestRate = 1536000.0;

inline const SampleRateCase sampleRateCases[] = {
    { "SmallestDenormal", std::numeric_limits<double>::denorm_min(), false },
    { "Zero", 0.0, false },
    { "Negative", -48000.0, false },
    { "NaN", std::numeric_limits<double>::quiet_NaN(), false },
    { "Infinity", std::numeric_limits<double>::infinity(), false },
    { "OneKilohertz", 1000.0, false },
    { "JustBelowTwiceTheHighestTone", std::nextafter (twiceTheHighestTone, 0.0), false },
    { "TwiceTheHighestTone", twiceTheHighestTone, true },
    { "JustAboveTwiceTheHighestTone", twiceTheHighestTone + 0.001, true },
    { "EightKilohertz", 8000.0, true },
    { "Rate22050", 22050.0, true },
    { "Rate44100", 44100.0, true },
    { "Rate352800", 352800.0, true },
    { "Rate768000", 768000.0, true },
    { "Rate1536000", highestRate, true },
    { "JustAbove1536000", std::nextafter (highestRate, 2.0e6), false },
    { "Huge", 1e300, false },
};
