#include "ExactSine.h"
#include "DoubleDouble.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
/*  sin(x) for |x| >= 2^-26, as a double-double within a relative 2^-98.

    Reduction: x = (k + f) pi/2 with k an integer and |f| <= 1/2, so sin(x) is
    +-sin(r) or +-cos(r) with r = f pi/2 (Payne and Hanek). x (2/pi) is taken
    modulo 4 in 256-bit fixed point, from the 53-bit significand of x times a
    256-bit window of the bits of 2/pi: the bits before the window only add
    multiples of 4, and those after it less than 2^-201. f is exact to 2^-201,
    and converting it to a double-double keeps 106 of its bits. No double lies
    closer than 2^-61 to a nonzero multiple of pi/2 (J.-M. Muller, Elementary
    Functions, the worst case being 6381956970095103 * 2^797), so f is never
    below 2^-62 and carries a relative error under 2^-105 (under 2^-102 after
    the product with pi/2 as a double-double). Below pi/4, r is x itself.

    sin(r) = r (1 - z/(2*3) (1 - z/(4*5) (1 - ... (1 - z/(28*29))))) and
    cos(r) = 1 - z/(1*2) (1 - z/(3*4) (1 - ... (1 - z/(29*30)))), z = r^2, by
    Horner's scheme from the Taylor series. For |r| <= pi/4 the first term left
    out is below 2^-112 of the result for the sine and 2^-117 for the cosine.
    Each step multiplies by z/n(n+1) (z times 1/n(n+1) as a double-double,
    off by under 2^-104) and adds to 1 a value of at most 0.11, so every step's
    rounding (a few 2^-106) is damped by 0.11 in the steps after it. The
    innermost steps run in plain double: their rounding (a few 2^-53) reaches
    the result multiplied by z^8/17! < 2^-54 for the sine, z^9/18! < 2^-58 for
    the cosine. In all, the result lies within a relative 2^-98 of sin(x).
*/

// The first 1280 bits of 2/pi, 64 at a time (enough for every double's window).
// clang-format off
constexpr std::uint64_t twoOverPiBits[] = {
    0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull, 0xdb6295993c439041ull, 0xfe5163abdebbc561ull,
    0xb7246e3a424dd2e0ull, 0x06492eea09d1921cull, 0xfe1deb1cb129a73eull, 0xe88235f52ebb4484ull,
    0xe99c7026b45f7e41ull, 0x3991d639835339f4ull, 0x9c845f8bbdf9283bull, 0x1ff897ffde05980full,
    0xef2f118b5a0a6d1full, 0x6d367ecf27cb09b7ull, 0x4f463f669e5fea2dull, 0x7527bac7ebe5f17bull,
    0x3d0739f78a5292eaull, 0x6bfb5fb11f8d5d08ull, 0x56033046fc7b6babull, 0xf0cfbc209af4361dull
};
// clang-format on

constexpr int numTwoOverPiWords = (int) (sizeof (twoOverPiBits) / sizeof (twoOverPiBits[0]));

constexpr DoubleDouble halfPi { 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54 };

// The largest double not above pi/4.
constexpr double quarterPi = 0x1.921fb54442d18p-1;

std::uint64_t twoOverPiWord (int index) noexcept
{
    return index >= 0 && index < numTwoOverPiWords ? twoOverPiBits[index] : 0;
}

// Bits first, first + 1, ..., first + 63 after the binary point of 2/pi (bits at
// 0 and before are the zeros of its integer part), as a 64-bit word.
std::uint64_t twoOverPiBitsFrom (int first) noexcept
{
    const auto offset = first - 1 + 128; // kept positive, so / and % round down
    const auto index = offset / 64 - 2;
    const auto shift = offset % 64;
    const auto high = twoOverPiWord (index);
    return shift == 0 ? high : (high << shift) | (twoOverPiWord (index + 1) >> (64 - shift));
}

// 2^exponent, for exponents of the double normal range.
double powerOfTwo (int exponent) noexcept
{
    const auto bits = (std::uint64_t) (exponent + 1023) << 52;
    double result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

struct Reduced
{
    DoubleDouble r; // |r| <= pi/4
    int quadrant; // x = quadrant * pi/2 + r, modulo 2 pi
};

// For pi/4 <= x < infinity.
Reduced reduce (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    const auto significand = (bits & 0xfffffffffffffull) | 0x10000000000000ull;
    const auto exponent = (int) (bits >> 52) - 1075; // x = significand * 2^exponent

    // The window starts at the first bit of 2/pi whose product with x is not a
    // multiple of 4; the product's bits from 2^254 up are x (2/pi)'s integer part.
    std::uint64_t window[4];
    for (int i = 0; i < 4; ++i)
        window[i] = twoOverPiBitsFrom (exponent - 1 + 64 * i);

    std::uint64_t product[5];
    unsigned __int128 carry = 0;

    for (int i = 3; i >= 0; --i)
    {
        const auto limb = (unsigned __int128) significand * window[i] + carry;
        product[i + 1] = (std::uint64_t) limb;
        carry = limb >> 64;
    }

    product[0] = (std::uint64_t) carry;

    auto quadrant = (int) (product[1] >> 62);

    // The fraction of x (2/pi), 256 bits.
    std::uint64_t fraction[4];
    for (int i = 0; i < 4; ++i)
        fraction[i] = (product[i + 1] << 2) | (i < 3 ? product[i + 2] >> 62 : 0);

    // Nearest integer: from a half up, f = fraction - 1, a negative f.
    const auto negative = (fraction[0] >> 63) != 0;

    if (negative)
    {
        quadrant = (quadrant + 1) & 3;

        std::uint64_t borrow = 1;
        for (int i = 3; i >= 0; --i)
        {
            fraction[i] = ~fraction[i] + borrow;
            borrow = borrow != 0 && fraction[i] == 0 ? 1 : 0;
        }
    }

    // |f| as a double-double: its first 106 significant bits.
    int first = 0;
    while (first < 4 && fraction[first] == 0)
        ++first;

    if (first == 4)
        return { { 0.0, 0.0 }, quadrant };

    const auto at = [&fraction] (int i)
    { return i < 4 ? fraction[i] : std::uint64_t { 0 }; };
    const auto shift = __builtin_clzll (fraction[first]);
    const auto top = shift == 0 ? fraction[first] : (at (first) << shift) | (at (first + 1) >> (64 - shift));
    const auto next = shift == 0 ? at (first + 1) : (at (first + 1) << shift) | (at (first + 2) >> (64 - shift));

    const auto scale = -64 * first - shift;
    const auto hi = (double) (top >> 11) * powerOfTwo (scale - 53);
    const auto lo = (double) (((top & 0x7ff) << 42) | (next >> 22)) * powerOfTwo (scale - 106);

    auto f = fastTwoSum (hi, lo);

    if (negative)
        f = negated (f);

    return { multiply (f, halfPi), quadrant };
}

// 1 / divisor(n) for n = 1, 2, ..., each as a double-double.
template <int numTerms, typename Divisor>
constexpr std::array<DoubleDouble, numTerms> reciprocals (Divisor divisor)
{
    std::array<DoubleDouble, numTerms> result {};
    for (int n = 1; n <= numTerms; ++n)
        result[(std::size_t) n - 1] = divide ({ 1.0, 0.0 }, (double) divisor (n));
    return result;
}

constexpr auto sineReciprocals = reciprocals<14> ([] (int n)
                                                  { return (2 * n) * (2 * n + 1); });
constexpr auto cosineReciprocals = reciprocals<15> ([] (int n)
                                                    { return (2 * n - 1) * (2 * n); });

// 1 - z c(1) (1 - z c(2) (1 - ... (1 - z c(last)))): the first exactTerms
// steps in double-double, the ones inside them, whose rounding reaches the
// result scaled down by under 2^-54, in plain double.
template <std::size_t numTerms>
DoubleDouble series (DoubleDouble z, const std::array<DoubleDouble, numTerms>& c, int exactTerms) noexcept
{
    auto tail = 1.0;
    for (auto n = (int) numTerms; n > exactTerms; --n)
        tail = 1.0 - z.hi * c[(std::size_t) n - 1].hi * tail;

    DoubleDouble sum { tail, 0.0 };
    for (auto n = exactTerms; n >= 1; --n)
        sum = onePlus (negated (multiply (multiply (z, c[(std::size_t) n - 1]), sum)));

    return sum;
}

DoubleDouble sineOf (DoubleDouble r) noexcept { return multiply (r, series (multiply (r, r), sineReciprocals, 8)); }

DoubleDouble cosineOf (DoubleDouble r) noexcept { return series (multiply (r, r), cosineReciprocals, 9); }

/*  Below 2^-26, x - x^3/6 < sin(x) < x, and x^3/6 is less than half an ulp of x,
    so no double, and so no midpoint between floats, lies in between except x
    itself. sin(x) therefore rounds as x does, except that when x is itself a
    midpoint, sin(x) lies just below it and rounds towards zero.
*/
float tinySine (double x) noexcept
{
    const auto nearest = (float) x;

    if ((double) nearest == x)
        return nearest;

    const auto belowX = std::abs ((double) nearest) < std::abs (x);
    const auto towardsZero = belowX ? nearest : std::nextafter (nearest, 0.0f);
    const auto awayFromZero = belowX ? std::nextafter (nearest, std::copysign (HUGE_VALF, nearest)) : nearest;
    const auto midpoint = ((double) towardsZero + (double) awayFromZero) * 0.5;

    return x == midpoint ? towardsZero : nearest;
}
} // namespace

/*  The float nearest to the double-double is the float nearest to sin(x) unless
    sin(x) lies within a relative 2^-98 of a midpoint between two floats. The
    tests search for the phases that come closest and check them against MPFR.
*/
float sineToFloat (double phase) noexcept
{
    if (! std::isfinite (phase))
        return (float) (phase - phase);

    const auto x = std::abs (phase);

    if (x < 0x1p-26)
        return tinySine (phase);

    const auto reduced = x <= quarterPi ? Reduced { { x, 0.0 }, 0 } : reduce (x);
    auto sine = (reduced.quadrant & 1) == 0 ? sineOf (reduced.r) : cosineOf (reduced.r);

    if ((reduced.quadrant >= 2) != (phase < 0.0))
        sine = negated (sine);

    return nearestFloat (sine);
}
