#pragma once

#include <cmath>
#include <vector>

// The given number of doubles below and above each of 0, pi/2, pi, 3 pi/2 and
// 2 pi, where the sine is smallest or flattest, and offsets from them growing
// from smallest to largest by factor a step; only phases in (0, 2 pi).
inline void addPhasesNearZerosAndPeaks (std::vector<double>& phases, int neighbours, double smallest, double largest, double factor)
{
    constexpr double twoPi = 6.283185307179586;

    for (double centre : { 0.0, twoPi / 4, twoPi / 2, 3 * twoPi / 4, twoPi })
    {
        auto below = centre, above = centre;
        for (int step = 0; step < neighbours; ++step)
        {
            below = std::nextafter (below, -1.0);
            above = std::nextafter (above, 10.0);
            if (below > 0.0)
                phases.push_back (below);
            if (above < twoPi)
                phases.push_back (above);
        }

        for (double offset = smallest; offset < largest; offset *= factor)
        {
            if (centre - offset > 0.0)
                phases.push_back (centre - offset);
            if (centre + offset < twoPi)
                phases.push_back (centre + offset);
        }
    }
}

// Phases whose exact sine lies within about a double's ulp of the midpoint
// between two floats, so that a vector sine, a few ulp off, rounds to the other
// float: only the rounding guard keeps these right. The first fourteen came
// from a random search of 10^10 phases; the others from a directed search that
// takes midpoints m between neighbouring floats, steps through the doubles next
// to asin (m) and pi - asin (m), and keeps those where the vector sine rounds
// to a different float.
// clang-format off
inline constexpr double roundingTiePhases[] = {
    0x1.4b2c223e50a23p+1, 0x1.d55d8669c8d7p+0, 0x1.1ad7ebc350b78p+2, 0x1.1edde1bb6367fp+0,
    0x1.356ca1e505f9dp+2, 0x1.4728f0a14e18ep+0, 0x1.635df66cc45c2p-3, 0x1.4f6624f0145cbp+0,
    0x1.8d44d3f7065b3p+1, 0x1.4bc5ed8041cd6p+1, 0x1.5b8fa1c7290b1p+2, 0x1.8dec1eb03a51dp+0,
    0x1.00dd420b379ffp+2, 0x1.4dfb3d85c9bb9p+2,
    0x1.6ccbdde53b188p-3, 0x1.ff19a513e199cp-2, 0x1.56b3e796b22c8p+2, 0x1.1981578bd3053p+0,
    0x1.055f097e594efp+1, 0x1.dbd1c16ff6e13p+1
};
// clang-format on
