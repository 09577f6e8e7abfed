#include "FloatSine.h"
#include "ExactSine.h"

#include <cstdint>

#if SONAVEL_HAVE_LIBMVEC && defined(__x86_64__)
#include <immintrin.h>
#define SONAVEL_VECTOR_SINE 1

// glibc's vector sine, through the x86-64 vector function ABI.
extern "C" __m128d _ZGVbN2v_sin (__m128d);
extern "C" __attribute__ ((target ("avx2"))) __m256d _ZGVdN4v_sin (__m256d);
extern "C" __attribute__ ((target ("avx512f"))) __m512d _ZGVeN8v_sin (__m512d);

namespace
{
__m128d vectorSine (__m128d x) noexcept { return _ZGVbN2v_sin (x); }
__attribute__ ((target ("avx2"))) __m256d vectorSine (__m256d x) noexcept { return _ZGVdN4v_sin (x); }
__attribute__ ((target ("avx512f"))) __m512d vectorSine (__m512d x) noexcept { return _ZGVeN8v_sin (x); }

// glibc documents up to 4 ulp of error for its vector sine.
} // namespace
#elif SONAVEL_HAVE_SLEEF && defined(__x86_64__)
#include <immintrin.h>
#define SONAVEL_VECTOR_SINE 1

// SLEEF's vector sines with a 3.5-ulp error bound, one for each instruction set
// (declared here with the target each was built for; sleef.h declares the wider
// ones only when the whole file is compiled for AVX).
extern "C" __m128d Sleef_sind2_u35sse2 (__m128d);
extern "C" __attribute__ ((target ("avx2"))) __m256d Sleef_sind4_u35avx2 (__m256d);
extern "C" __attribute__ ((target ("avx512f"))) __m512d Sleef_sind8_u35avx512f (__m512d);

namespace
{
// SLEEF documents up to 3.5 ulp of error for these.
__m128d vectorSine (__m128d x) noexcept { return Sleef_sind2_u35sse2 (x); }
__attribute__ ((target ("avx2"))) __m256d vectorSine (__m256d x) noexcept { return Sleef_sind4_u35avx2 (x); }
__attribute__ ((target ("avx512f"))) __m512d vectorSine (__m512d x) noexcept { return Sleef_sind8_u35avx512f (x); }

} // namespace
#else
#define SONAVEL_VECTOR_SINE 0
#endif

namespace
{
#if SONAVEL_VECTOR_SINE
/*  When is a vector result safe to round to float?

    Both vector sines stay within 4 ulp of the exact sine: a relative 2^-50,
    for results from the smallest normal float up (below it, ulps are no longer
    relative to the value, and such results go to sineToFloat). If d (the
    vector result) scaled by 1 - g and by 1 + g, with g = 2^-47, rounds to the
    same float, then so does every value between them (rounding is monotonic),
    the exact sine among them: that float is sineToFloat's. Otherwise the value
    goes to sineToFloat.
*/
constexpr double guard = 0x1p-47;
constexpr double smallestTrusted = 0x1p-126;

void fixUp (const double* phases, float* sines, int count, int trustedMask, int& fallbacks) noexcept
{
    for (int lane = 0; lane < count; ++lane)
    {
        if ((trustedMask & (1 << lane)) == 0)
        {
            sines[lane] = sineToFloat (phases[lane]);
            ++fallbacks;
        }
    }
}

int sse2Sines (const double* phases, float* sines, int count) noexcept
{
    const auto lower = _mm_set1_pd (1.0 - guard);
    const auto upper = _mm_set1_pd (1.0 + guard);
    const auto smallest = _mm_set1_pd (smallestTrusted);
    const auto absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffff));

    int fallbacks = 0;

    for (int i = 0; i < count; i += 2)
    {
        // A last odd value fills both lanes, so it takes the same path as the others.
        const auto pair = i + 1 < count ? _mm_loadu_pd (phases + i) : _mm_set1_pd (phases[i]);
        const auto d = vectorSine (pair);
        const auto low = _mm_cvtpd_ps (_mm_mul_pd (d, lower));
        const auto high = _mm_cvtpd_ps (_mm_mul_pd (d, upper));
        const auto result = _mm_cvtpd_ps (d);

        const auto lanes = count - i < 2 ? count - i : 2;
        const auto laneMask = (1 << lanes) - 1;
        const auto trusted = _mm_movemask_ps (_mm_cmpeq_ps (low, high))
                             & _mm_movemask_pd (_mm_cmpge_pd (_mm_and_pd (d, absMask), smallest))
                             & laneMask;

        if (lanes == 2)
            _mm_storel_pi (reinterpret_cast<__m64*> (sines + i), result);
        else
            _mm_store_ss (sines + i, result);

        if (trusted != laneMask)
            fixUp (phases + i, sines + i, lanes, trusted, fallbacks);
    }

    return fallbacks;
}

__attribute__ ((target ("avx2"))) int avx2Sines (const double* phases, float* sines, int count) noexcept
{
    const auto lower = _mm256_set1_pd (1.0 - guard);
    const auto upper = _mm256_set1_pd (1.0 + guard);
    const auto smallest = _mm256_set1_pd (smallestTrusted);
    const auto absMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff));

    int fallbacks = 0;
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const auto d = vectorSine (_mm256_loadu_pd (phases + i));
        const auto low = _mm256_cvtpd_ps (_mm256_mul_pd (d, lower));
        const auto high = _mm256_cvtpd_ps (_mm256_mul_pd (d, upper));
        const auto result = _mm256_cvtpd_ps (d);

        const auto sameFloat = _mm_movemask_ps (_mm_cmpeq_ps (low, high));
        const auto largeEnough = _mm256_movemask_pd (_mm256_cmp_pd (_mm256_and_pd (d, absMask), smallest, _CMP_GE_OQ));

        _mm_storeu_ps (sines + i, result);

        if ((sameFloat & largeEnough) != 15)
            fixUp (phases + i, sines + i, 4, sameFloat & largeEnough, fallbacks);
    }

    // The last few values take the two-wide path, so a remainder never changes the result.
    return i == count ? fallbacks : fallbacks + sse2Sines (phases + i, sines + i, count - i);
}

/*  The eight-wide path makes the same test on the bits, where three conversions
    to float would cost as much as the sine itself. For a double d of the float
    normal range, the doubles half-way between two neighbouring floats are those
    whose 29 low significand bits are exactly 2^28, and the band [d (1 - g),
    d (1 + g)] reaches at most 2^6 doubles either side of d (|d| is below 2^53
    of its own ulps). So if d's 29 low bits are more than 2^6 away from 2^28, no
    half-way point lies in the band and the float is sineToFloat's. Results
    below smallestTrusted, and anything not finite, go to sineToFloat as before.
*/
__attribute__ ((target ("avx512f,avx2"))) int avx512Sines (const double* phases, float* sines, int count) noexcept
{
    // Six integer operations per eight values: the magnitude's bits between those
    // of smallestTrusted and of infinity (one unsigned comparison), and the 29 low bits,
    // shifted so that the band around 2^28 starts at 0, above the band's width.
    const auto absMask = _mm512_set1_epi64 (0x7fffffffffffffff);
    const auto smallest = _mm512_castpd_si512 (_mm512_set1_pd (smallestTrusted));
    const auto finiteRange = _mm512_sub_epi64 (_mm512_set1_epi64 (0x7ff0000000000000), smallest);
    const auto toBand = _mm512_set1_epi64 ((1 << 29) - (1 << 28) + 64);
    const auto lowBits = _mm512_set1_epi64 (0x1fffffff);
    const auto bandWidth = _mm512_set1_epi64 (128);

    int fallbacks = 0;
    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        const auto d = vectorSine (_mm512_loadu_pd (phases + i));
        const auto bits = _mm512_castpd_si512 (d);
        const auto inRange = _mm512_cmplt_epu64_mask (_mm512_sub_epi64 (_mm512_and_si512 (bits, absMask), smallest), finiteRange);
        const auto fromBand = _mm512_and_si512 (_mm512_add_epi64 (bits, toBand), lowBits);
        const auto trusted = _mm512_mask_cmpgt_epi64_mask (inRange, fromBand, bandWidth);

        // (The zero-masking forms are the plain ones with every lane kept; GCC 12's
        // header warns about the plain forms' undefined merge operand.)
        _mm256_storeu_ps (sines + i, _mm512_maskz_cvtpd_ps (0xff, d));

        if (trusted != 0xff)
            fixUp (phases + i, sines + i, 8, (int) trusted, fallbacks);
    }

    // Fewer than eight left: four at a time, then two.
    return i == count ? fallbacks : fallbacks + avx2Sines (phases + i, sines + i, count - i);
}
#endif
} // namespace

int computeFloatSines (VectorPath path, const double* phases, float* sines, int count) noexcept
{
#if SONAVEL_VECTOR_SINE
    if (path == VectorPath::avx512)
        return avx512Sines (phases, sines, count);

    if (path == VectorPath::avx2)
        return avx2Sines (phases, sines, count);

    if (path == VectorPath::sse2)
        return sse2Sines (phases, sines, count);
#else
    (void) path;
#endif

    for (int i = 0; i < count; ++i)
        sines[i] = sineToFloat (phases[i]);

    return 0;
}
