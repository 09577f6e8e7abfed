/*
 * Answers which vector path a CPU may take and what each path is called. A query starts from a
 * CpuFeatures value, given by the caller or read from this machine, finds the path's table row and
 * checks the row's feature list word by word. Choosing the fastest path runs the same check from
 * the widest path down. Nothing is cached, so the overloads without a CpuFeatures ask the CPU
 * again on each call.
 */
#include "VectorPath.h"

#include <iterator>
#include <string_view>

namespace
{
struct PathRow
{
    const char* name;
    std::string_view features;
};

// Expanded from the same table as the enumerators, so a path's enum value is its index here, which
// rowOf relies on.
constexpr PathRow pathRows[] = {
#define SONAVEL_VECTOR_PATH_ROW(name, features, flags) { #name, features },
    SONAVEL_VECTOR_PATH_TABLE (SONAVEL_VECTOR_PATH_ROW)
#undef SONAVEL_VECTOR_PATH_ROW
};

const PathRow& rowOf (VectorPath path) noexcept
{
    return pathRows[static_cast<int> (path)];
}

bool hasFeature (const CpuFeatures& cpu, std::string_view name) noexcept
{
#define SONAVEL_CPU_FEATURE_CASE(feature) \
    if (name == #feature)                 \
        return cpu.feature;
    SONAVEL_CPU_FEATURE_TABLE (SONAVEL_CPU_FEATURE_CASE)
#undef SONAVEL_CPU_FEATURE_CASE
    return false;
}

// True if the CPU has every feature of a space-separated list.
bool hasEvery (const CpuFeatures& cpu, std::string_view names) noexcept
{
    while (! names.empty())
    {
        const auto end = names.find (' ');
        // An empty word is skipped, while a name outside the feature table counts as missing and
        // makes the path unavailable.
        if (const auto name = names.substr (0, end); ! name.empty() && ! hasFeature (cpu, name))
            return false;
        // With "avx2 fma", end is 4, so five characters go and "fma" is left; then end is npos and
        // the loop finishes.
        names.remove_prefix (end == std::string_view::npos ? names.size() : end + 1);
    }

    return true;
}
} // namespace

const char* nameOf (VectorPath path) noexcept
{
    return rowOf (path).name;
}

CpuFeatures CpuFeatures::ofThisCpu() noexcept
{
    CpuFeatures cpu;
#if defined(__x86_64__)
    // These report an extension only when the operating system also saves the
    // registers it uses.
#define SONAVEL_CPU_FEATURE_QUERY(feature) cpu.feature = __builtin_cpu_supports (#feature);
    SONAVEL_CPU_FEATURE_TABLE (SONAVEL_CPU_FEATURE_QUERY)
#undef SONAVEL_CPU_FEATURE_QUERY
#endif
    return cpu;
}

bool isAvailable (VectorPath path, const CpuFeatures& cpu) noexcept
{
    if (path == VectorPath::scalar)
        return true;

    // An empty feature list passes hasEvery, so sse2 depends on the build alone.
    return SONAVEL_VECTOR_PATHS && hasEvery (cpu, rowOf (path).features);
}

bool isAvailable (VectorPath path) noexcept
{
    return isAvailable (path, CpuFeatures::ofThisCpu());
}

VectorPath fastestVectorPath (const CpuFeatures& cpu) noexcept
{
    // The widest path this CPU runs, but AVX-512 only where it keeps its clock.
    for (auto i = std::size (allVectorPaths); i-- > 0;)
    {
        const auto path = allVectorPaths[i];
        if (isAvailable (path, cpu) && (path != VectorPath::avx512 || cpu.avx512vbmi2))
            return path;
    }

    return VectorPath::scalar;
}

VectorPath fastestVectorPath() noexcept
{
    return fastestVectorPath (CpuFeatures::ofThisCpu());
}
