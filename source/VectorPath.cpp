#include "VectorPath.h"

#include <initializer_list>

const char* nameOf (VectorPath path) noexcept
{
    switch (path)
    {
        case VectorPath::scalar:
            return "scalar";
        case VectorPath::sse2:
            return "sse2";
        case VectorPath::avx2:
            return "avx2";
        case VectorPath::avx512:
            return "avx512";
    }

    return "unknown";
}

CpuFeatures CpuFeatures::ofThisCpu() noexcept
{
    CpuFeatures cpu;
#if defined(__x86_64__)
    // These report an extension only when the operating system also saves the
    // registers it uses.
    cpu.avx2 = __builtin_cpu_supports ("avx2");
    cpu.fma = __builtin_cpu_supports ("fma");
    cpu.avx512f = __builtin_cpu_supports ("avx512f");
    cpu.avx512vbmi2 = __builtin_cpu_supports ("avx512vbmi2");
#endif
    return cpu;
}

bool isAvailable (VectorPath path, const CpuFeatures& cpu) noexcept
{
    switch (path)
    {
        case VectorPath::scalar:
            return true;
#if SONAVEL_VECTOR_PATHS
        case VectorPath::sse2:
            return true;
        case VectorPath::avx2:
            return cpu.avx2 && cpu.fma;
        case VectorPath::avx512:
            return cpu.avx512f && cpu.avx2 && cpu.fma;
#else
        case VectorPath::sse2:
        case VectorPath::avx2:
        case VectorPath::avx512:
            (void) cpu;
            return false;
#endif
    }

    return false;
}

bool isAvailable (VectorPath path) noexcept
{
    return isAvailable (path, CpuFeatures::ofThisCpu());
}

VectorPath fastestVectorPath (const CpuFeatures& cpu) noexcept
{
    if (isAvailable (VectorPath::avx512, cpu) && cpu.avx512vbmi2)
        return VectorPath::avx512;

    for (auto path : { VectorPath::avx2, VectorPath::sse2 })
        if (isAvailable (path, cpu))
            return path;

    return VectorPath::scalar;
}

VectorPath fastestVectorPath() noexcept
{
    return fastestVectorPath (CpuFeatures::ofThisCpu());
}
