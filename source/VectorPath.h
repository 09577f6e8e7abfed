#pragma once

// The vector paths need a vector sine: glibc's on Linux, SLEEF's on Windows. This
// decides for the whole engine whether they are compiled in.
#if (SONAVEL_HAVE_LIBMVEC || SONAVEL_HAVE_SLEEF) && defined(__x86_64__) && defined(__GNUC__)
#define SONAVEL_VECTOR_PATHS 1
#else
#define SONAVEL_VECTOR_PATHS 0
#endif

//==============================================================================
/*  The tone engine's vector paths, slowest first, one row each:
      - its name; its code is ToneKernels<Name>.cpp, which defines <name>Kernels
        with the path's vector traits;
      - the CPU features it needs beyond x86-64's baseline (CpuFeatures' names):
        its code, ours and the vector sine library's, uses no other extension;
      - the compiler flags its file is built with.
    The build and the tests read this table too: a new path is a row here and
    its file.
*/
// clang-format off
#define SONAVEL_VECTOR_PATH_TABLE(row) \
    row (scalar, "",                 "")          /* one value at a time */ \
    row (sse2,   "",                 "")          /* 128-bit vectors */ \
    row (avx2,   "avx2 fma",         "-mavx2")    /* 256-bit vectors; the sine libraries' AVX2 code uses FMA */ \
    row (avx512, "avx512f avx2 fma", "-mavx512f") /* 512-bit vectors */

// The CPU features a path can need, as the compiler's __builtin_cpu_supports
// names them.
#define SONAVEL_CPU_FEATURE_TABLE(feature) \
    feature (avx2) \
    feature (fma) \
    feature (avx512f) \
    feature (avx512vbmi2)
// clang-format on

/**
    Which instructions the tone engine uses: its phases, sines and mix take the
    same path for a block. Every path gives the same bits; the wider ones only
    give them sooner.
*/
enum class VectorPath
{
#define SONAVEL_VECTOR_PATH_ENUMERATOR(name, features, flags) name,
    SONAVEL_VECTOR_PATH_TABLE (SONAVEL_VECTOR_PATH_ENUMERATOR)
#undef SONAVEL_VECTOR_PATH_ENUMERATOR
};

/** The path's name as the tests and benchmarks print it ("scalar", "sse2", ...). */
const char* nameOf (VectorPath path) noexcept;

/** Every path, slowest first. */
inline constexpr VectorPath allVectorPaths[] = {
#define SONAVEL_VECTOR_PATH_ELEMENT(name, features, flags) VectorPath::name,
    SONAVEL_VECTOR_PATH_TABLE (SONAVEL_VECTOR_PATH_ELEMENT)
#undef SONAVEL_VECTOR_PATH_ELEMENT
};

/** The instruction-set extensions that decide which paths a CPU can run, as far
    as the operating system lets programs use them. */
struct CpuFeatures
{
#define SONAVEL_CPU_FEATURE_MEMBER(name) bool name = false;
    SONAVEL_CPU_FEATURE_TABLE (SONAVEL_CPU_FEATURE_MEMBER)
#undef SONAVEL_CPU_FEATURE_MEMBER

    /** This CPU's. */
    static CpuFeatures ofThisCpu() noexcept;
};

/** True if this build can run the path on a CPU with these features: the CPU
    has every feature the path's row names, and the build has vector paths at
    all (the scalar path runs everywhere).
*/
bool isAvailable (VectorPath path, const CpuFeatures& cpu) noexcept;

/** True if this build and this CPU can run the given path. */
bool isAvailable (VectorPath path) noexcept;

/** The path the engine takes on a CPU with these features: the widest it can
    run, except that AVX-512 is taken only on CPUs that run it at full clock.
    Intel's first AVX-512 CPUs (Skylake-SP/X/W, Cascade Lake, Cooper Lake,
    Cannon Lake and the Xeon Phis) lower the clock of a core that runs 512-bit
    instructions, slowing every other plug-in on that core; they are the ones
    without AVX-512 VBMI2, which every later one has (Ice Lake, Tiger Lake,
    Rocket Lake, Sapphire Rapids and after, AMD's Zen 4 and after). They take
    the AVX2 path.
*/
VectorPath fastestVectorPath (const CpuFeatures& cpu) noexcept;

/** The path the engine takes on this CPU. */
VectorPath fastestVectorPath() noexcept;
