#include "VectorPath.h"

#if SONAVEL_VECTOR_PATHS
#include "ToneKernelTemplates.h"
#include "VectorSines.h"

// 512-bit vectors: eight doubles or sixteen floats at a time; a comparison
// gives a mask. (The zero-masking min and max keep every lane: GCC 12's header
// warns about the plain forms' undefined merge operand.)
namespace
{
struct Avx512 : Vectors<64>
{
    static Doubles sine (Doubles x) noexcept { return vectorSine8 (x); }
    static Floats min (Floats a, Floats b) noexcept { return _mm512_maskz_min_ps (0xffff, a, b); }
    static Floats max (Floats a, Floats b) noexcept { return _mm512_maskz_max_ps (0xffff, a, b); }
    static __mmask8 greater (Bits a, Bits b) noexcept { return _mm512_cmpgt_epi64_mask ((__m512i) a, (__m512i) b); }
    static int lanesSet (__mmask8 x) noexcept { return x; }
};
} // namespace

extern const ToneKernels avx512Kernels;
const ToneKernels avx512Kernels { floatSines<Avx512>, mixTone<Avx512> };
#endif
