#include "VectorPath.h"

#if SONAVEL_VECTOR_PATHS
#include "ToneKernelTemplates.h"
#include "VectorSines.h"

// 128-bit vectors: two doubles or four floats at a time.
namespace
{
struct Sse2
{
    using Doubles = __m128d;
    using Floats = __m128;
    static constexpr int doubleWidth = 2, floatWidth = 4;

    static Doubles load (const double* source) noexcept { return _mm_loadu_pd (source); }
    static Floats load (const float* source) noexcept { return _mm_loadu_ps (source); }
    static void store (float* destination, Floats values) noexcept { _mm_storeu_ps (destination, values); }
    static void store (float* destination, Doubles values) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (destination), _mm_cvtpd_ps (values)); }
    static Floats broadcast (float value) noexcept { return _mm_set1_ps (value); }
    static Floats min (Floats a, Floats b) noexcept { return _mm_min_ps (a, b); }
    static Floats max (Floats a, Floats b) noexcept { return _mm_max_ps (a, b); }
    static Doubles sine (Doubles x) noexcept { return vectorSine2 (x); }

    // The bits of two doubles as 64-bit integers. SSE2 compares 32-bit halves
    // only: the high halves decide every comparison the guard makes.
    using Bits = __m128i;
    static Bits bitsOf (Doubles x) noexcept { return _mm_castpd_si128 (x); }
    static Bits broadcastBits (long long value) noexcept { return _mm_set1_epi64x (value); }
    static Bits andBits (Bits a, Bits b) noexcept { return _mm_and_si128 (a, b); }
    static Bits addBits (Bits a, Bits b) noexcept { return _mm_add_epi64 (a, b); }
    static Bits shiftBitsUp (Bits x, int count) noexcept { return _mm_slli_epi64 (x, count); }
    static Bits greater (Bits a, Bits b) noexcept { return _mm_cmpgt_epi32 (a, b); }
    static Bits both (Bits a, Bits b) noexcept { return _mm_and_si128 (a, b); }
    static int lanesSet (Bits x) noexcept { return _mm_movemask_pd (_mm_castsi128_pd (x)); }
};
} // namespace

extern const ToneKernels sse2Kernels;
const ToneKernels sse2Kernels { floatSines<Sse2>, mixTone<Sse2> };
#endif
