/*
 * Builds the 256-bit kernel table by instantiating the shared sine and mix templates over AVX2
 * operations.
 */
#include "VectorPath.h"

#if SONAVEL_VECTOR_PATHS
#include "ToneKernelTemplates.h"
#include "VectorSines.h"

// 256-bit vectors: four doubles or eight floats at a time.
namespace
{
struct Avx2 : Vectors<32>
{
    static Doubles sine (Doubles x) noexcept { return vectorSine4 (x); }
    static Floats min (Floats a, Floats b) noexcept { return _mm256_min_ps (a, b); }
    static Floats max (Floats a, Floats b) noexcept { return _mm256_max_ps (a, b); }
    static Bits greater (Bits a, Bits b) noexcept { return a > b; }
    // Gathers each lane's sign bit, lane 0 lowest.
    static int lanesSet (Bits x) noexcept { return _mm256_movemask_pd ((__m256d) x); }
};
} // namespace

// Without this declaration the const table would have internal linkage.
extern const ToneKernels avx2Kernels;
const ToneKernels avx2Kernels { floatSines<Avx2>, mixTone<Avx2> };
#endif
