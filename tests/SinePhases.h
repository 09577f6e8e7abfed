#pragma once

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
