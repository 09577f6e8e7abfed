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

// The first 2048 bits of 2/pi, 64 at a time: enough for every double's window
// of up to 16 words. The tables here are literal; scripts/sine-constants.py
// computes them again with mpmath, and a test checks that they agree.
// clang-format off
constexpr std::uint64_t twoOverPiBits[] = {
    0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull, 0xdb6295993c439041ull, 0xfe5163abdebbc561ull,
    0xb7246e3a424dd2e0ull, 0x06492eea09d1921cull, 0xfe1deb1cb129a73eull, 0xe88235f52ebb4484ull,
    0xe99c7026b45f7e41ull, 0x3991d639835339f4ull, 0x9c845f8bbdf9283bull, 0x1ff897ffde05980full,
    0xef2f118b5a0a6d1full, 0x6d367ecf27cb09b7ull, 0x4f463f669e5fea2dull, 0x7527bac7ebe5f17bull,
    0x3d0739f78a5292eaull, 0x6bfb5fb11f8d5d08ull, 0x56033046fc7b6babull, 0xf0cfbc209af4361dull,
    0xa9e391615ee61b08ull, 0x6599855f14a06840ull, 0x8dffd8804d732731ull, 0x06061556ca73a8c9ull,
    0x60e27bc08c6b47c4ull, 0x19c367cddce8092aull, 0x8359c4768b961ca6ull, 0xddaf44d15719053eull,
    0xa5ff07053f7e33e8ull, 0x32c2de4f98327dbbull, 0xc33d26ef6b1e5ef8ull, 0x9f3a1f35caf27f1dull
};

// The first 1024 bits of pi/2 after its binary point (pi/2 = 1.921fb...).
constexpr std::uint64_t halfPiBits[] = {
    0x921fb54442d18469ull, 0x898cc51701b839a2ull, 0x52049c1114cf98e8ull, 0x04177d4c76273644ull,
    0xa29410f31c6809bbull, 0xdf2a33679a748636ull, 0x605614dbe4be286eull, 0x9fc26adadaa3848bull,
    0xc90b6aecc4bcfd8dull, 0xe89885d34c6fdad6ull, 0x17feb96de80d6fdbull, 0xdc70d7f6b5133f4bull,
    0x5d3e4822f8963fccull, 0x9250cca3d9c8b67bull, 0x8400f97142c77e0bull, 0x31b4906c38aba734ull
};
// clang-format on

constexpr int numTwoOverPiWords = (int) (sizeof (twoOverPiBits) / sizeof (twoOverPiBits[0]));
constexpr int numHalfPiWords = (int) (sizeof (halfPiBits) / sizeof (halfPiBits[0]));

constexpr DoubleDouble halfPi { 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54 };

// The largest double not above pi/4.
constexpr double quarterPi { 0x1.921fb54442d18p-1 };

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

// The fraction f of x (2/pi) nearest to zero, |f| <= 1/2, from a window of
// numWords words of 2/pi: the integer k = x (2/pi) - f modulo 4, and |f| in
// numWords words after the binary point, most significant first, exact to
// 2^-(64 numWords - 55). For pi/4 <= x < infinity.
template <int numWords>
struct Fraction
{
    std::array<std::uint64_t, numWords> bits;
    bool negative;
    int quadrant;
};

template <int numWords>
Fraction<numWords> fractionOf (double x) noexcept
{
    // The window of the largest exponent starts at bit 970 of 2/pi.
    static_assert (numTwoOverPiWords >= numWords + 16, "too few bits of 2/pi for this window");

    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    const auto significand = (bits & 0xfffffffffffffull) | 0x10000000000000ull;
    const auto exponent = (int) (bits >> 52) - 1075; // x = significand * 2^exponent

    // The window starts at the first bit of 2/pi whose product with x is not a
    // multiple of 4; the product's two bits above the window are k modulo 4.
    std::uint64_t window[numWords];
    for (int i = 0; i < numWords; ++i)
        window[i] = twoOverPiBitsFrom (exponent - 1 + 64 * i);

    std::uint64_t product[numWords + 1];
    unsigned __int128 carry = 0;

    for (int i = numWords - 1; i >= 0; --i)
    {
        const auto limb = (unsigned __int128) significand * window[i] + carry;
        product[i + 1] = (std::uint64_t) limb;
        carry = limb >> 64;
    }

    product[0] = (std::uint64_t) carry;

    Fraction<numWords> f {};
    f.quadrant = (int) (product[1] >> 62);

    for (int i = 0; i < numWords; ++i)
        f.bits[(std::size_t) i] = (product[i + 1] << 2) | (i < numWords - 1 ? product[i + 2] >> 62 : 0);

    // Nearest integer: from a half up, f = fraction - 1, a negative f.
    f.negative = (f.bits[0] >> 63) != 0;

    if (f.negative)
    {
        f.quadrant = (f.quadrant + 1) & 3;

        std::uint64_t borrow = 1;
        for (auto i = numWords - 1; i >= 0; --i)
        {
            auto& word = f.bits[(std::size_t) i];
            word = ~word + borrow;
            borrow = borrow != 0 && word == 0 ? 1 : 0;
        }
    }

    return f;
}

struct Reduced
{
    DoubleDouble r; // |r| <= pi/4
    int quadrant; // x = quadrant * pi/2 + r, modulo 2 pi
};

// For pi/4 <= x < infinity: f to 2^-201, then its first 106 significant bits.
Reduced reduce (double x) noexcept
{
    const auto f = fractionOf<4> (x);

    int first = 0;
    while (first < 4 && f.bits[(std::size_t) first] == 0)
        ++first;

    if (first == 4)
        return { { 0.0, 0.0 }, f.quadrant };

    const auto at = [&f] (int i)
    { return i < 4 ? f.bits[(std::size_t) i] : std::uint64_t { 0 }; };
    const auto shift = __builtin_clzll (at (first));
    const auto top = shift == 0 ? at (first) : (at (first) << shift) | (at (first + 1) >> (64 - shift));
    const auto next = shift == 0 ? at (first + 1) : (at (first + 1) << shift) | (at (first + 2) >> (64 - shift));

    const auto scale = -64 * first - shift;
    const auto hi = (double) (top >> 11) * powerOfTwo (scale - 53);
    const auto lo = (double) (((top & 0x7ff) << 42) | (next >> 22)) * powerOfTwo (scale - 106);

    const auto magnitude = fastTwoSum (hi, lo);
    return { multiply (f.negative ? negated (magnitude) : magnitude, halfPi), f.quadrant };
}

// 1/(2n(2n+1)) and 1/((2n-1)2n) for n = 1, 2, ..., each as the double nearest
// to it and the double nearest to the rest.
// clang-format off
constexpr std::array<DoubleDouble, 14> sineReciprocals { {
    { 0x1.5555555555555p-3, 0x1.5555555555555p-57 },
    { 0x1.999999999999ap-5, -0x1.999999999999ap-59 },
    { 0x1.8618618618618p-6, 0x1.8618618618618p-60 },
    { 0x1.c71c71c71c71cp-7, 0x1.c71c71c71c71cp-61 },
    { 0x1.29e4129e4129ep-7, 0x1.04a7904a7904ap-61 },
    { 0x1.a41a41a41a41ap-8, 0x1.0690690690690p-62 },
    { 0x1.3813813813814p-8, -0x1.fb1fb1fb1fb20p-62 },
    { 0x1.e1e1e1e1e1e1ep-9, 0x1.e1e1e1e1e1e1ep-65 },
    { 0x1.7f405fd017f40p-9, 0x1.7f405fd017f40p-63 },
    { 0x1.3813813813814p-9, -0x1.fb1fb1fb1fb20p-63 },
    { 0x1.03091b51f5e1ap-9, 0x1.3bb3194be3ab0p-63 },
    { 0x1.b4e81b4e81b4fp-10, -0x1.f92c5f92c5f93p-64 },
    { 0x1.756cac201756dp-10, -0x1.4f7fa2a4d4f80p-64 },
    { 0x1.42d6625d51f87p-10, -0x1.064e2febd299ep-66 }
} };

constexpr std::array<DoubleDouble, 15> cosineReciprocals { {
    { 0x1.0000000000000p-1, 0x0.0p+0 },
    { 0x1.5555555555555p-4, 0x1.5555555555555p-58 },
    { 0x1.1111111111111p-5, 0x1.1111111111111p-61 },
    { 0x1.2492492492492p-6, 0x1.2492492492492p-60 },
    { 0x1.6c16c16c16c17p-7, -0x1.f49f49f49f49fp-62 },
    { 0x1.f07c1f07c1f08p-8, -0x1.f07c1f07c1f08p-63 },
    { 0x1.6816816816817p-8, -0x1.fa5fa5fa5fa60p-62 },
    { 0x1.1111111111111p-8, 0x1.1111111111111p-64 },
    { 0x1.ac5701ac5701bp-9, -0x1.d47f29d47f29dp-64 },
    { 0x1.58ed2308158edp-9, 0x1.1840ac7691841p-64 },
    { 0x1.1bb4a4046ed29p-9, 0x1.1bb4a4046ed29p-69 },
    { 0x1.dae6076b981dbp-10, -0x1.9f89467e251a0p-66 },
    { 0x1.934c67f9b2ce6p-10, 0x1.934c67f9b2ce6p-70 },
    { 0x1.5ac056b015ac0p-10, 0x1.5ac056b015ac0p-64 },
    { 0x1.2d50a012d50a0p-10, 0x1.2d50a012d50a0p-66 }
} };
// clang-format on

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

/*  The fast path's rounding test. The double-double s = hi + lo lies within a
    relative b = 2^boundExponent of v = sin(x), b <= 2^-28. Let m be the
    midpoint between the two floats on either side of hi: hi with the 29
    significand bits a float lacks set to 2^28, so hi - m is exact (same binade,
    Sterbenz) and |s - m| is computed within a relative 2^-53. If that exceeds
    2 b |hi|, then |s - m| > b |hi| (1 + 2^-52) / (1 - b) >= |s - v|, so v lies on
    the same side of m as s. Every other midpoint lies at least a quarter of
    the floats' spacing from hi (half of it, or a quarter across a power of
    two, where the spacing halves below), over 2^-27 |hi| from s: farther than
    v too. So s and v round to the same float (v is never a midpoint itself).
    Float subnormals play no part: the sine of |x| >= 2^-26 is above 2^-63.
*/
template <int boundExponent>
bool roundsLikeTheSine (DoubleDouble s) noexcept
{
    static_assert (boundExponent <= -28, "other midpoints must lie beyond the bound");
    constexpr auto twiceTheBound = []
    {
        auto bound = 2.0;
        for (int i = 0; i > boundExponent; --i)
            bound *= 0.5;
        return bound;
    }();

    std::uint64_t bits;
    std::memcpy (&bits, &s.hi, sizeof (bits));
    bits = (bits & ~std::uint64_t { 0x1fffffff }) | 0x10000000;

    double midpoint;
    std::memcpy (&midpoint, &bits, sizeof (midpoint));

    return std::abs ((s.hi - midpoint) + s.lo) > std::abs (s.hi) * twiceTheBound;
}

/*  The accurate path: sin(x) for |x| >= 2^-26 in fixed point, numWords words
    (w = 64 numWords bits) after the binary point and one before it, each step
    truncated (off by under u = 2^-w), with a relative error under 2^(119 - w):
    2^-137 for 4 words, 2^-393 for 8, 2^-905 for 16.

    Reduction: below pi/4, r = x, exact (x's bits lie at 2^-79 and above).
    Above, f comes from a window of numWords words of 2/pi, exact to
    2^(55 - w), and r = f pi/2 with pi/2 truncated to w bits: r is off by
    under (pi/2) 2^(55 - w) + 2u < 2^(56 - w). |f| >= 2^-62 (Muller, above), so
    |r| > 2^-62 and r carries a relative error under 2^(118 - w).

    Series: z = r^2, then from n = 8 numWords down to 1, a = z/(k(k+1)) and
    t = a - a t, with k = 2n for the sine and 2n - 1 for the cosine; then
    sin(r) = r - r t and cos(r) = 1 - t. The terms left out are below
    (pi/4)^(16 numWords) / (16 numWords)! < 2^-73 numWords of the result.
    For the r computed, each a is off by under u (1 + 1/(k(k+1))) <= 1.5 u (z
    and the quotient truncated), each t by under 1.5 u + u + a e, where e is
    the error of the t inside it and a <= z/2 < 0.31: by under 3.7 u in all.
    The sine is then off by under 3.7 u |r| + u, the cosine by under 3.7 u;
    relative to sin(r) >= 0.9 |r| > 2^-62.2 and cos(r) > 0.7, under 2^64 u.
    r's own error moves the sine by at most r's relative error over 0.9
    (2^(118.2 - w)), the cosine by at most 0.71/0.7 times r's absolute error
    (2^(56.1 - w)); in every case the result lies within a relative
    2^(119 - w) of sin(x).
*/
template <int numWords>
using Fixed = std::array<std::uint64_t, numWords + 1>; // least significant word first

// The operations below take any width: size words, the last before the point.
template <std::size_t size>
using Words = std::array<std::uint64_t, size>;

template <std::size_t size>
Words<size> sum (const Words<size>& a, const Words<size>& b) noexcept
{
    Words<size> result;
    unsigned __int128 carry = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        carry += (unsigned __int128) a[i] + b[i];
        result[i] = (std::uint64_t) carry;
        carry >>= 64;
    }
    return result;
}

// a - b, for a >= b.
template <std::size_t size>
Words<size> difference (const Words<size>& a, const Words<size>& b) noexcept
{
    Words<size> result;
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        result[i] = a[i] - b[i] - borrow;
        borrow = a[i] < b[i] || (a[i] == b[i] && borrow != 0) ? 1 : 0;
    }
    return result;
}

// a b, truncated; for a b < 2.
template <std::size_t size>
Words<size> product (const Words<size>& a, const Words<size>& b) noexcept
{
    std::uint64_t full[2 * size] = {};
    for (std::size_t i = 0; i < size; ++i)
    {
        unsigned __int128 carry = 0;
        for (std::size_t j = 0; j < size; ++j)
        {
            carry += (unsigned __int128) a[i] * b[j] + full[i + j];
            full[i + j] = (std::uint64_t) carry;
            carry >>= 64;
        }
        full[i + size] = (std::uint64_t) carry;
    }

    Words<size> result;
    for (std::size_t i = 0; i < size; ++i)
        result[i] = full[i + size - 1];
    return result;
}

// a / divisor, truncated.
template <std::size_t size>
Words<size> quotient (const Words<size>& a, std::uint64_t divisor) noexcept
{
    Words<size> result;
    unsigned __int128 remainder = 0;
    for (auto i = size; i-- > 0;)
    {
        remainder = (remainder << 64) | a[i];
        result[i] = (std::uint64_t) (remainder / divisor);
        remainder %= divisor;
    }
    return result;
}

// The 64 bits of a from bit `lowest` up (bit 0 being the lowest of all).
template <std::size_t size>
std::uint64_t bitsFrom (const Words<size>& a, int lowest) noexcept
{
    const auto word = (std::size_t) (lowest / 64);
    const auto shift = lowest % 64;
    const auto low = word < size ? a[word] >> shift : 0;
    const auto high = shift != 0 && word + 1 < size ? a[word + 1] << (64 - shift) : 0;
    return low | high;
}

// The float nearest to a, ties away from zero (so that a larger a never gives a
// smaller float), for 2^-100 <= a < 2 (a sine of at least |r| 0.9 > 2^-62.2).
template <std::size_t size>
float nearestFloat (const Words<size>& a) noexcept
{
    auto top = size - 1;
    while (a[top] == 0)
        --top;

    const auto leading = 64 * (int) top + 63 - __builtin_clzll (a[top]);
    const auto rounded = ((bitsFrom (a, leading - 24) & 0x1ffffff) + 1) >> 1; // 24 bits, or 2^24
    return std::ldexp ((float) rounded, leading - 23 - 64 * ((int) size - 1));
}

/*  The float nearest to |sin(x)| for 2^-26 <= x, and the sign its sine takes,
    when numWords decide it: when everything within twice the relative bound
    2^(119 - w) of the result, and an ulp, rounds to the same float.
*/
struct Decision
{
    bool decided;
    float magnitude;
    bool negative;
};

template <int numWords>
Decision accurateSine (double x) noexcept
{
    static_assert (numHalfPiWords >= numWords, "too few bits of pi/2");

    Fixed<numWords> r {};
    auto quadrant = 0;
    auto negativeR = false;

    if (x <= quarterPi)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const auto significand = (bits & 0xfffffffffffffull) | 0x10000000000000ull;
        const auto lowest = 64 * numWords + (int) (bits >> 52) - 1075; // bit of x's last significand bit
        r[(std::size_t) (lowest / 64)] = significand << (lowest % 64);
        if (lowest % 64 > 11)
            r[(std::size_t) (lowest / 64) + 1] = significand >> (64 - lowest % 64);
    }
    else
    {
        const auto f = fractionOf<numWords> (x);
        Fixed<numWords> magnitude {}, halfPiFixed {};
        halfPiFixed[numWords] = 1;
        for (std::size_t i = 0; i < numWords; ++i)
        {
            magnitude[numWords - 1 - i] = f.bits[i];
            halfPiFixed[numWords - 1 - i] = halfPiBits[i];
        }
        r = product (magnitude, halfPiFixed);
        quadrant = f.quadrant;
        negativeR = f.negative;
    }

    const auto z = product (r, r);
    const auto sine = (quadrant & 1) == 0;

    Fixed<numWords> t {};
    for (auto n = 8 * numWords; n >= 1; --n)
    {
        const auto k = (std::uint64_t) (sine ? 2 * n : 2 * n - 1);
        const auto a = quotient (z, k * (k + 1));
        t = difference (a, product (a, t));
    }

    Fixed<numWords> one {};
    one[numWords] = 1;
    const auto value = sine ? difference (r, product (r, t)) : difference (one, t);

    Fixed<numWords> radius;
    for (std::size_t i = 0; i <= numWords; ++i)
        radius[i] = bitsFrom (value, 64 * numWords - 120 + 64 * (int) i); // 2^(120 - w) value
    Fixed<numWords> ulp {};
    ulp[0] = 1;
    radius = sum (radius, ulp);

    const auto below = nearestFloat (difference (value, radius));
    const auto above = nearestFloat (sum (value, radius));
    return { below == above, above, (quadrant >= 2) != (sine && negativeR) };
}

/*  The accurate path, 4 words first, then 8, then 16 while undecided. It ends:
    the sine of a nonzero double is transcendental (Lindemann), so never a
    midpoint, and lies at some distance from the nearest midpoint; once
    twice the bound is below that distance the test decides. No phase is known
    that 4 words do not decide; one that 16 do not would have its sine within
    a relative 2^-903 of a midpoint, and gets the float nearest to the result.
*/
template <int numWords>
Decision accuratelyRoundedSine (double x, SineSteps* steps) noexcept
{
    const auto decision = accurateSine<numWords> (x);

    if constexpr (numWords < 16)
    {
        if (! decision.decided)
        {
            if (steps != nullptr)
                ++steps->wider;

            return accuratelyRoundedSine<2 * numWords> (x, steps);
        }
    }

    return decision;
}

float signedFor (double phase, Decision decision) noexcept
{
    return decision.negative != (phase < 0.0) ? -decision.magnitude : decision.magnitude;
}

// The float nearest to sin(phase) from the accurate path: out of line, so that
// the fast path's code stays as it was.
__attribute__ ((noinline, cold)) float accuratelyRoundedSine (double phase, SineSteps* steps) noexcept
{
    if (steps != nullptr)
        ++steps->accurate;

    return signedFor (phase, accuratelyRoundedSine<4> (std::abs (phase), steps));
}
} // namespace

/*  Below 2^-26 the tiny path is exact. Above, the fast double-double result
    (within a relative 2^-98) is rounded when the rounding test shows that
    sin(x) rounds the same; otherwise the accurate path decides.
*/
template <int boundExponent>
float sineToFloatCounting (double phase, SineSteps* steps) noexcept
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

    return roundsLikeTheSine<boundExponent> (sine) ? nearestFloat (sine) : accuratelyRoundedSine (phase, steps);
}

template float sineToFloatCounting<fastSineBoundExponent> (double, SineSteps*) noexcept;
template float sineToFloatCounting<coarseSineBoundExponent> (double, SineSteps*) noexcept;

float sineToFloat (double phase) noexcept { return sineToFloatCounting<fastSineBoundExponent> (phase, nullptr); }

template <int numWords>
float accurateSineToFloat (double phase) noexcept
{
    return signedFor (phase, accurateSine<numWords> (std::abs (phase)));
}

template float accurateSineToFloat<4> (double) noexcept;
template float accurateSineToFloat<8> (double) noexcept;
template float accurateSineToFloat<16> (double) noexcept;
