#include "VectorPath.h"

#if SONAVEL_VECTOR_PATHS
#include "ToneKernelTemplates.h"
#include "VectorSines.h"

// 512-bit vectors: eight doubles or sixteen floats at a time. (The zero-masking
// forms are the plain ones with every lane kept; GCC 12's header warns about the
// plain forms' undefined merge operand.)
namespace
{
struct Avx512
{
    using Doubles = __m512d;
    using Floats = __m512;
    static constexpr int doubleWidth = 8, floatWidth = 16;

    static Doubles load (const double* source) noexcept { return _mm512_loadu_pd (source); }
    static Floats load (const float* source) noexcept { return _mm512_loadu_ps (source); }
    static void store (float* destination, Floats values) noexcept { _mm512_storeu_ps (destination, values); }
    static void store (float* destination, Doubles values) noexcept { _mm256_storeu_ps (destination, _mm512_maskz_cvtpd_ps (0xff, values)); }
    static Floats broadcast (float value) noexcept { return _mm512_set1_ps (value); }
    static Floats min (Floats a, Floats b) noexcept { return _mm512_maskz_min_ps (0xffff, a, b); }
    static Floats max (Floats a, Floats b) noexcept { return _mm512_maskz_max_ps (0xffff, a, b); }
    static Doubles sine (Doubles x) noexcept { return vectorSine8 (x); }

    // The bits of eight doubles as 64-bit integers; a comparison gives a mask.
    using Bits = __m512i;
    static Bits bitsOf (Doubles x) noexcept { return _mm512_castpd_si512 (x); }
    static Bits broadcastBits (long long value) noexcept { return _mm512_set1_epi64 (value); }
    static Bits andBits (Bits a, Bits b) noexcept { return _mm512_and_si512 (a, b); }
    static Bits addBits (Bits a, Bits b) noexcept { return _mm512_add_epi64 (a, b); }
    static Bits shiftBitsUp (Bits x, int count) noexcept { return _mm512_maskz_slli_epi64 (0xff, x, (unsigned) count); }
    static __mmask8 greater (Bits a, Bits b) noexcept { return _mm512_cmpgt_epi64_mask (a, b); }
    static __mmask8 both (__mmask8 a, __mmask8 b) noexcept { return a & b; }
    static int lanesSet (__mmask8 x) noexcept { return x; }
};
} // namespace

extern const ToneKernels avx512Kernels;
const ToneKernels avx512Kernels { floatSines<Avx512>, mixTone<Avx512> };
#endif
