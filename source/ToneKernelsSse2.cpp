#include "VectorPath.h"

#if SONAVEL_VECTOR_PATHS
#include "ToneKernelTemplates.h"
#include "VectorSines.h"

// 128-bit vectors: two doubles or four floats at a time.
namespace
{
struct Sse2 : Vectors<16>
{
    static Doubles sine (Doubles x) noexcept { return vectorSine2 (x); }
    static Floats min (Floats a, Floats b) noexcept { return _mm_min_ps (a, b); }
    static Floats max (Floats a, Floats b) noexcept { return _mm_max_ps (a, b); }

    // SSE2 compares 32-bit halves only: the high halves decide every comparison
    // the guard makes. The verdict is in each lane's sign.
    static Bits greater (Bits a, Bits b) noexcept { return (Bits) _mm_cmpgt_epi32 ((__m128i) a, (__m128i) b); }
    static int lanesSet (Bits x) noexcept { return _mm_movemask_pd ((__m128d) x); }
};
} // namespace

extern const ToneKernels sse2Kernels;
const ToneKernels sse2Kernels { floatSines<Sse2>, mixTone<Sse2> };
#endif
