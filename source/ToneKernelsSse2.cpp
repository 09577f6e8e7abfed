#include "VectorPath.h"

#if SONAVEL_VECTOR_PATHS
#include <immintrin.h>

#if SONAVEL_HAVE_LIBMVEC
extern "C" __m128d _ZGVbN2v_sin (__m128d); // glibc's vector sine, within 4 ulp
#define SONAVEL_SINE_2 _ZGVbN2v_sin
#else
extern "C" __m128d Sleef_sind2_u35sse2 (__m128d); // SLEEF's, within 3.5 ulp
#define SONAVEL_SINE_2 Sleef_sind2_u35sse2
#endif

#include "ToneKernelTemplates.h"

// 128-bit vectors: two doubles or four floats at a time.
namespace
{
struct Sse2
{
    using Doubles = __m128d;
    using Floats = __m128;
    using Bits = __m128i;
    static constexpr int doubleWidth = 2, floatWidth = 4;

    static Doubles load (const double* source) noexcept { return _mm_loadu_pd (source); }
    static Floats load (const float* source) noexcept { return _mm_loadu_ps (source); }
    static void store (float* destination, Floats values) noexcept { _mm_storeu_ps (destination, values); }
    static void store (float* destination, Doubles values) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (destination), _mm_cvtpd_ps (values)); }
    static Floats broadcast (float value) noexcept { return _mm_set1_ps (value); }
    static Floats min (Floats a, Floats b) noexcept { return _mm_min_ps (a, b); }
    static Floats max (Floats a, Floats b) noexcept { return _mm_max_ps (a, b); }
    static Doubles sine (Doubles x) noexcept { return SONAVEL_SINE_2 (x); }

    static Bits bitsOf (Doubles x) noexcept { return _mm_castpd_si128 (x); }
    static Bits broadcastBits (long long value) noexcept { return _mm_set1_epi64x (value); }
    static Bits andBits (Bits a, Bits b) noexcept { return _mm_and_si128 (a, b); }
    static Bits addBits (Bits a, Bits b) noexcept { return _mm_add_epi64 (a, b); }

    // SSE2 compares 32-bit lanes only: a 64-bit a > b is a greater high half, or
    // an equal one and a greater low half (compared unsigned, through the sign
    // bit flipped). The result's high half, which the mask reads, holds it.
    static int greater (Bits a, Bits b) noexcept
    {
        const auto flip = _mm_set1_epi32 ((int) 0x80000000);
        const auto lowGreater = _mm_cmpgt_epi32 (_mm_xor_si128 (a, flip), _mm_xor_si128 (b, flip));
        const auto result = _mm_or_si128 (_mm_cmpgt_epi32 (a, b), _mm_and_si128 (_mm_cmpeq_epi32 (a, b), _mm_slli_epi64 (lowGreater, 32)));
        return _mm_movemask_pd (_mm_castsi128_pd (result));
    }
};
} // namespace

extern const ToneKernels sse2Kernels;
const ToneKernels sse2Kernels { floatSines<Sse2>, mixTone<Sse2> };
#endif
