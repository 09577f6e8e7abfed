#pragma once

/*  The per-sample work of every vector path, written once over a small traits
    type that holds what differs between instruction sets: the vector types and
    widths, full-width loads and stores, broadcasts, min and max, the vector sine
    and a few integer operations on a double's bits. Each path's file defines its
    traits and is compiled with its instruction set switched on as a whole, so
    every path does the same operations in the same order.

    Included only by those files. Everything here has internal linkage and the
    files include nothing else that defines code, so no function compiled for one
    path can stand in for another path's, or for the scalar code's, at link time.
*/

#include "ExactSine.h"
#include "ToneKernels.h"

namespace
{
//==============================================================================
/*  What the vector paths share: GCC's and Clang's vector types of a given size
    in bytes, whose element-wise operators compile, in each path's file, to that
    path's instructions. A path adds its vector sine, its min and max (x86's,
    which the compilers write as a compare and a blend when given a < b ? a : b)
    and the comparisons. */
template <int bytes>
struct Vectors
{
    typedef double Doubles __attribute__ ((vector_size (bytes)));
    typedef float Floats __attribute__ ((vector_size (bytes)));
    typedef long long Bits __attribute__ ((vector_size (bytes)));
    typedef float SineFloats __attribute__ ((vector_size (bytes / 2)));
    static constexpr int doubleWidth = bytes / 8, floatWidth = bytes / 4;

    static Doubles load (const double* source) noexcept { return load<Doubles> (source); }
    static Floats load (const float* source) noexcept { return load<Floats> (source); }
    static void store (float* destination, Floats values) noexcept { __builtin_memcpy (destination, &values, sizeof values); }

    static void store (float* destination, Doubles values) noexcept
    {
        const auto floats = toFloats (values);
        __builtin_memcpy (destination, &floats, sizeof floats);
    }

    static Floats broadcast (float value) noexcept { return Floats {} + value; }
    static Bits bitsOf (Doubles x) noexcept { return (Bits) x; }
    static Bits broadcastBits (long long value) noexcept { return Bits {} + value; }

private:
    template <typename Vector>
    static SineFloats toFloats (Vector values) noexcept
    {
        return __builtin_convertvector(values, SineFloats);
    }

    template <typename Vector, typename Value>
    static Vector load (const Value* source) noexcept
    {
        Vector values;
        __builtin_memcpy (&values, source, sizeof values);
        return values;
    }
};

//==============================================================================
/*  Fewer lanes than a vector holds, at the end of a buffer: through a full-width
    copy, the lanes past the end read as 0 and are never stored. */
template <typename Path, int width, typename Value>
auto loadLanes (const Value* source, int lanes) noexcept
{
    if (lanes == width)
        return Path::load (source);

    Value padded[width] = {};

    for (int lane = 0; lane < lanes; ++lane)
        padded[lane] = source[lane];

    return Path::load (padded);
}

template <typename Path, int width, typename Vector>
void storeLanes (float* destination, Vector values, int lanes) noexcept
{
    if (lanes == width)
        return Path::store (destination, values);

    float all[width];
    Path::store (all, values);

    for (int lane = 0; lane < lanes; ++lane)
        destination[lane] = all[lane];
}

constexpr int lanesFrom (int index, int count, int width) noexcept
{
    return count - index < width ? count - index : width;
}

//==============================================================================
/*  The mix law. The limit is max (-1, y) then min (1, y), with max (a, b) = a > b
    ? a : b and min (a, b) = a < b ? a : b, as x86's instructions define them: a
    NaN y comes out as y and -0 stays -0.
*/
template <typename Path>
void mixTone (const float* sines, float* samples, int count, const ToneMixGains& gains) noexcept
{
    using Floats = typename Path::Floats;
    constexpr auto width = Path::floatWidth;

    const auto toneGain = Path::broadcast (gains.toneGain), mixFraction = Path::broadcast (gains.mixFraction);
    const auto inGain = Path::broadcast (gains.inGain), outGain = Path::broadcast (gains.outGain);
    const auto lower = Path::broadcast (-1.0f), upper = Path::broadcast (1.0f);

    for (int i = 0; i < count; i += width)
    {
        const auto lanes = lanesFrom (i, count, width);
        const Floats sine = loadLanes<Path, width> (sines + i, lanes);
        const Floats sample = loadLanes<Path, width> (samples + i, lanes);

        const Floats tone = (sine * toneGain) * mixFraction;
        const Floats y = (tone + inGain * sample) * outGain;

        storeLanes<Path, width> (samples + i, Path::min (upper, Path::max (lower, y)), lanes);
    }
}

//==============================================================================
/*  When is a vector sine safe to round to float?

    Both vector sines stay within 4 ulp of the exact sine: a relative 2^-50, for
    results from the smallest normal float up (below it, float ulps are no longer
    relative to the value). For a double d in the float normal range, the doubles
    half-way between two neighbouring floats are those whose 29 low significand
    bits are exactly 2^28, and the band [d (1 - 2^-47), d (1 + 2^-47)], which holds
    the exact sine, reaches at most 2^6 doubles either side of d (|d| is below 2^53
    of its own ulps). So if d's 29 low bits are more than 2^6 away from 2^28, no
    half-way point lies in the band: every value in it, the exact sine among them,
    rounds to d's float, which is then sineToFloat's. Results below the smallest
    normal float, and anything not finite, go to sineToFloat.

    The test on d's bits, as 64-bit integers: the magnitude between the
    largest double below the smallest normal float and infinity, and the 29 low
    bits, shifted so that the band around 2^28 starts at 0 and moved up to bits
    34 to 62, above the band's width moved up alike. Each threshold's low half is
    all ones or zero and the band's values have zero low halves, so the high
    halves alone decide every comparison: what an instruction set without 64-bit
    comparisons needs.
*/
constexpr long long magnitudeBits = 0x7fffffffffffffff;
constexpr long long belowSmallestTrusted = 0x380fffffffffffff; // the double below 2^-126
constexpr long long infinityBits = 0x7ff0000000000000;
constexpr long long lowBits = (1 << 29) - 1;
constexpr long long toBand = (1 << 29) - (1 << 28) + 64;
constexpr int bandShift = 34;
constexpr long long bandWidth = 128LL << bandShift;

/** A bit per lane, set where d's float is the exact sine's. */
template <typename Path>
int trustedLanes (typename Path::Doubles d) noexcept
{
    const auto bits = Path::bitsOf (d);
    const auto magnitude = bits & magnitudeBits;
    const auto fromBand = ((bits + toBand) & lowBits) << bandShift;

    const auto inRange = Path::greater (magnitude, Path::broadcastBits (belowSmallestTrusted))
                         & Path::greater (Path::broadcastBits (infinityBits), magnitude);

    return Path::lanesSet (inRange & Path::greater (fromBand, Path::broadcastBits (bandWidth)));
}

template <typename Path>
int floatSines (const double* phases, float* sines, int count) noexcept
{
    using Doubles = typename Path::Doubles;
    constexpr auto width = Path::doubleWidth;
    int fallbacks = 0;

    for (int i = 0; i < count; i += width)
    {
        const auto lanes = lanesFrom (i, count, width);
        const Doubles d = Path::sine (loadLanes<Path, width> (phases + i, lanes));
        storeLanes<Path, width> (sines + i, d, lanes);

        const auto all = (1 << lanes) - 1;
        const auto trusted = trustedLanes<Path> (d) & all;

        if (trusted != all)
        {
            for (int lane = 0; lane < lanes; ++lane)
            {
                if ((trusted & (1 << lane)) == 0)
                {
                    sines[i + lane] = sineToFloat (phases[i + lane]);
                    ++fallbacks;
                }
            }
        }
    }

    return fallbacks;
}
} // namespace
