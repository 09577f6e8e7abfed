#include "DecibelGain.h"
#include "DoubleDouble.h"

#include <cmath>

namespace
{
/*  10^y = 2^k * e^z, with k the integer nearest y log2(10) and z = (y log2(10) - k) ln 2.

    y log2(10): log2(10) is split into l1 + l2 + l3, l1 and l2 of at most 29
    significant bits, so that y l1 and y l2 are exact for a float y (24 bits);
    y l1 - k is exact too (both are multiples of y l1's last bit, and the
    difference is below 1). Only y l3 (below 2^-59) and the sum into a
    double-double round: the reduced argument r is off by under 2^-105, and l1 +
    l2 + l3 by 1.5e-35 (under 2^-114 after the product with y).

    z = r ln 2, with ln 2 as a double-double (off by 6e-34): |z| <= 0.35, off by
    under 2^-104 relative.

    e^z by Horner's scheme from the Taylor series, 1 + z (1 + z/2 (1 + z/3 (...
    (1 + z/22)))): the terms left out add up to under 0.35^23 / 23! < 2^-110, and
    every step's rounding (a few 2^-106) is damped by the |z|/n < 0.35 of the steps
    after it. Scaling by 2^k is exact. In all, the double-double lies within a
    relative 2^-100 of 10^y.

    The float is the one nearest the double-double. (10^y can never be a tie
    itself: it is a float only for y = 0 and 1, and otherwise not a dyadic
    fraction at all, as a midpoint is.) This is the nearest float to 10^y
    unless 10^y lies within 2^-100 of a midpoint; MPFR shows that no float
    exponent from -3 to 1.2 comes that close.
*/
constexpr double log2Of10Part1 = 0x1.a934f09p+1;
constexpr double log2Of10Part2 = 0x1.e68dc58p-29;
constexpr double log2Of10Part3 = -0x1.b6d40900b2502p-62;
constexpr DoubleDouble ln2 { 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 };
} // namespace

float powerOfTen (float exponent) noexcept
{
    const auto y = (double) exponent;

    if (! (std::abs (y) <= 39.0))
        return std::isnan (y) ? exponent : (y > 0.0 ? HUGE_VALF : 0.0f);

    const auto whole = y * log2Of10Part1;
    const auto k = std::floor (whole + 0.5);

    auto r = twoSum (whole - k, y * log2Of10Part2);
    r = fastTwoSum (r.hi, r.lo + y * log2Of10Part3);

    const auto z = multiply (r, ln2);

    DoubleDouble series { 1.0, 0.0 };
    for (int n = 22; n >= 1; --n)
        series = onePlus (divide (multiply (z, series), (double) n));

    const auto scale = std::ldexp (1.0, (int) k);
    return nearestFloat ({ series.hi * scale, series.lo * scale });
}

float gainFromDecibels (float decibels) noexcept
{
    return decibels > -100.0f ? powerOfTen (decibels * 0.05f) : 0.0f;
}
