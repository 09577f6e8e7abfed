#pragma once

#include <cstdint>
#include <cstring>

//==============================================================================
/**
    A value as the unevaluated sum hi + lo of two doubles (|lo| <= half an ulp
    of hi): about 106 bits of precision from plain double arithmetic. Every
    operation below is exact or loses at most a few units of 2^-106 relative,
    provided the compiler neither contracts products into fused multiply-adds
    nor keeps extended precision (the engine's files are built with
    -ffp-contract=off, and x86-64 does double arithmetic in SSE2 registers), so
    the results are the same bits on every system.
*/
struct DoubleDouble
{
    double hi, lo;
};

// a + b exactly (Knuth).
inline constexpr DoubleDouble twoSum (double a, double b) noexcept
{
    const auto sum = a + b;
    const auto bPart = sum - a;
    return { sum, (a - (sum - bPart)) + (b - bPart) };
}

// a + b exactly, when |a| >= |b| (Dekker).
inline constexpr DoubleDouble fastTwoSum (double a, double b) noexcept
{
    const auto sum = a + b;
    return { sum, b - (sum - a) };
}

// a as two halves of 26 significant bits each, whose products are exact (Veltkamp).
inline constexpr DoubleDouble split (double a) noexcept
{
    const auto scaled = 134217729.0 * a; // 2^27 + 1
    const auto high = scaled - (scaled - a);
    return { high, a - high };
}

// a * b exactly (Dekker).
inline constexpr DoubleDouble twoProduct (double a, double b) noexcept
{
    const auto product = a * b;
    const auto x = split (a);
    const auto y = split (b);
    return { product, ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo };
}

inline constexpr DoubleDouble multiply (DoubleDouble a, DoubleDouble b) noexcept
{
    auto product = twoProduct (a.hi, b.hi);
    product.lo += a.hi * b.lo + a.lo * b.hi;
    return fastTwoSum (product.hi, product.lo);
}

inline constexpr DoubleDouble divide (DoubleDouble a, double divisor) noexcept
{
    const auto quotient = a.hi / divisor;
    const auto back = twoProduct (quotient, divisor);
    const auto remainder = ((a.hi - back.hi) - back.lo + a.lo) / divisor;
    return fastTwoSum (quotient, remainder);
}

// 1 + a, for |a| <= 1/2 (so that nothing cancels).
inline constexpr DoubleDouble onePlus (DoubleDouble a) noexcept
{
    auto sum = twoSum (1.0, a.hi);
    sum.lo += a.lo;
    return fastTwoSum (sum.hi, sum.lo);
}

inline constexpr DoubleDouble negated (DoubleDouble a) noexcept { return { -a.hi, -a.lo }; }

/** The float nearest to hi + lo, for a value in the float normal range: hi
    rounded to float, unless hi lies exactly half-way between two floats, when lo
    says to which side the sum lies. (Rounding hi alone can go wrong only then:
    a midpoint is a double, and no double lies between hi + lo and hi.)
*/
inline float nearestFloat (DoubleDouble value) noexcept
{
    auto result = (float) value.hi;

    std::uint64_t bits;
    std::memcpy (&bits, &value.hi, sizeof (bits));

    // Half-way between two floats: the 29 significand bits a float lacks are 2^28.
    if ((bits & 0x1fffffff) == 0x10000000 && value.lo != 0.0)
    {
        const auto aboveHalfway = (value.lo > 0.0) == (value.hi > 0.0);
        const auto roundedAway = (result < 0.0f ? -(double) result : (double) result) > (value.hi < 0.0 ? -value.hi : value.hi);

        if (aboveHalfway != roundedAway)
        {
            std::uint32_t floatBits;
            std::memcpy (&floatBits, &result, sizeof (floatBits));
            floatBits = aboveHalfway ? floatBits + 1 : floatBits - 1;
            std::memcpy (&result, &floatBits, sizeof (result));
        }
    }

    return result;
}
