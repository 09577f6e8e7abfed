#include "VectorPath.h"

#if SONAVEL_VECTOR_PATHS
#include "ToneKernelTemplates.h"
#include "VectorSines.h"

// 256-bit vectors: four doubles or eight floats at a time.
namespace
{
struct Avx2
{
    using Doubles = __m256d;
    using Floats = __m256;
    static constexpr int doubleWidth = 4, floatWidth = 8;

    static Doubles load (const double* source) noexcept { return _mm256_loadu_pd (source); }
    static Floats load (const float* source) noexcept { return _mm256_loadu_ps (source); }
    static void store (float* destination, Floats values) noexcept { _mm256_storeu_ps (destination, values); }
    static void store (float* destination, Doubles values) noexcept { _mm_storeu_ps (destination, _mm256_cvtpd_ps (values)); }
    static Floats broadcast (float value) noexcept { return _mm256_set1_ps (value); }
    static Floats min (Floats a, Floats b) noexcept { return _mm256_min_ps (a, b); }
    static Floats max (Floats a, Floats b) noexcept { return _mm256_max_ps (a, b); }
    static Doubles sine (Doubles x) noexcept { return vectorSine4 (x); }

    // The bits of four doubles as 64-bit integers.
    using Bits = __m256i;
    static Bits bitsOf (Doubles x) noexcept { return _mm256_castpd_si256 (x); }
    static Bits broadcastBits (long long value) noexcept { return _mm256_set1_epi64x (value); }
    static Bits andBits (Bits a, Bits b) noexcept { return _mm256_and_si256 (a, b); }
    static Bits addBits (Bits a, Bits b) noexcept { return _mm256_add_epi64 (a, b); }
    static Bits shiftBitsUp (Bits x, int count) noexcept { return _mm256_slli_epi64 (x, count); }
    static Bits greater (Bits a, Bits b) noexcept { return _mm256_cmpgt_epi64 (a, b); }
    static Bits both (Bits a, Bits b) noexcept { return _mm256_and_si256 (a, b); }
    static int lanesSet (Bits x) noexcept { return _mm256_movemask_pd (_mm256_castsi256_pd (x)); }
};
} // namespace

extern const ToneKernels avx2Kernels;
const ToneKernels avx2Kernels { floatSines<Avx2>, mixTone<Avx2> };
#endif
