#include "ToneMix.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SONAVEL_VECTOR_MIX 1
#else
#define SONAVEL_VECTOR_MIX 0
#endif

/*  The vector forms compute the same products and sums in the same order. The
    limit uses max (-1, y) then min (1, y): x86's max (a, b) is a > b ? a : b and
    min (a, b) is a < b ? a : b, so a NaN y comes out as y and -0 stays -0, just
    as with the two comparisons of the scalar form. (The AVX-512 form uses the
    zero-masking instructions with the lanes it stores; GCC 12's header warns
    about the plain forms' undefined merge operand.)
*/
namespace
{
float mixOne (float sine, float sample, const ToneMixGains& g) noexcept
{
    const auto y = ((sine * g.toneGain) * g.mixFraction + g.inGain * sample) * g.outGain;
    return y < -1.0f ? -1.0f : (1.0f < y ? 1.0f : y);
}

void mixScalar (const float* sines, float* samples, int count, const ToneMixGains& g) noexcept
{
    for (int i = 0; i < count; ++i)
        samples[i] = mixOne (sines[i], samples[i], g);
}

#if SONAVEL_VECTOR_MIX
void mixSse2 (const float* sines, float* samples, int count, const ToneMixGains& g) noexcept
{
    const auto toneGain = _mm_set1_ps (g.toneGain), mixFraction = _mm_set1_ps (g.mixFraction);
    const auto inGain = _mm_set1_ps (g.inGain), outGain = _mm_set1_ps (g.outGain);
    const auto lower = _mm_set1_ps (-1.0f), upper = _mm_set1_ps (1.0f);
    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const auto tone = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (sines + i), toneGain), mixFraction);
        const auto y = _mm_mul_ps (_mm_add_ps (tone, _mm_mul_ps (inGain, _mm_loadu_ps (samples + i))), outGain);
        _mm_storeu_ps (samples + i, _mm_min_ps (upper, _mm_max_ps (lower, y)));
    }

    mixScalar (sines + i, samples + i, count - i, g);
}

__attribute__ ((target ("avx2"))) void mixAvx2 (const float* sines, float* samples, int count, const ToneMixGains& g) noexcept
{
    const auto toneGain = _mm256_set1_ps (g.toneGain), mixFraction = _mm256_set1_ps (g.mixFraction);
    const auto inGain = _mm256_set1_ps (g.inGain), outGain = _mm256_set1_ps (g.outGain);
    const auto lower = _mm256_set1_ps (-1.0f), upper = _mm256_set1_ps (1.0f);
    int i = 0;

    for (; i + 8 <= count; i += 8)
    {
        const auto tone = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (sines + i), toneGain), mixFraction);
        const auto y = _mm256_mul_ps (_mm256_add_ps (tone, _mm256_mul_ps (inGain, _mm256_loadu_ps (samples + i))), outGain);
        _mm256_storeu_ps (samples + i, _mm256_min_ps (upper, _mm256_max_ps (lower, y)));
    }

    mixSse2 (sines + i, samples + i, count - i, g);
}

__attribute__ ((target ("avx512f"))) void mixAvx512 (const float* sines, float* samples, int count, const ToneMixGains& g) noexcept
{
    const auto toneGain = _mm512_set1_ps (g.toneGain), mixFraction = _mm512_set1_ps (g.mixFraction);
    const auto inGain = _mm512_set1_ps (g.inGain), outGain = _mm512_set1_ps (g.outGain);
    const auto lower = _mm512_set1_ps (-1.0f), upper = _mm512_set1_ps (1.0f);

    for (int i = 0; i < count; i += 16)
    {
        const auto lanes = (__mmask16) (count - i >= 16 ? 0xffff : (1 << (count - i)) - 1);
        const auto tone = _mm512_mul_ps (_mm512_mul_ps (_mm512_maskz_loadu_ps (lanes, sines + i), toneGain), mixFraction);
        const auto y = _mm512_mul_ps (_mm512_add_ps (tone, _mm512_mul_ps (inGain, _mm512_maskz_loadu_ps (lanes, samples + i))), outGain);
        _mm512_mask_storeu_ps (samples + i, lanes, _mm512_maskz_min_ps (lanes, upper, _mm512_maskz_max_ps (lanes, lower, y)));
    }
}
#endif
} // namespace

void mixTone (VectorPath path, const float* sines, float* samples, int count, const ToneMixGains& gains) noexcept
{
#if SONAVEL_VECTOR_MIX
    switch (path)
    {
        case VectorPath::avx512:
            return mixAvx512 (sines, samples, count, gains);
        case VectorPath::avx2:
            return mixAvx2 (sines, samples, count, gains);
        case VectorPath::sse2:
            return mixSse2 (sines, samples, count, gains);
        case VectorPath::scalar:
            break;
    }
#else
    (void) path;
#endif

    mixScalar (sines, samples, count, gains);
}
