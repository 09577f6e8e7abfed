#pragma once

// The vector paths need a vector sine: glibc's on Linux, SLEEF's on Windows. This
// decides for the whole engine whether they are compiled in.
#if (SONAVEL_HAVE_LIBMVEC || SONAVEL_HAVE_SLEEF) && defined(__x86_64__) && defined(__GNUC__)
#define SONAVEL_VECTOR_PATHS 1
#else
#define SONAVEL_VECTOR_PATHS 0
#endif

//==============================================================================
/**
    Which instructions the tone engine uses: its phases, sines and mix take the
    same path for a block. Every path gives the same bits; the wider ones only
    give them sooner.
*/
enum class VectorPath
{
    scalar, // one value at a time
    sse2, // 128-bit vectors
    avx2, // 256-bit vectors
    avx512 // 512-bit vectors
};

/** The path's name as the tests and benchmarks print it ("scalar", "sse2", ...). */
const char* nameOf (VectorPath path) noexcept;

/** Every path, slowest first. */
inline constexpr VectorPath allVectorPaths[] = { VectorPath::scalar, VectorPath::sse2, VectorPath::avx2, VectorPath::avx512 };

/** The instruction-set extensions that decide which paths a CPU can run, as far
    as the operating system lets programs use them. */
struct CpuFeatures
{
    bool avx2 = false;
    bool fma = false;
    bool avx512f = false;
    bool avx512vbmi2 = false;

    /** This CPU's. */
    static CpuFeatures ofThisCpu() noexcept;
};

/** True if this build can run the path on a CPU with these features: the path's
    code, ours and the vector sine library's, uses no instruction the CPU lacks.
      - sse2: every x86-64 CPU;
      - avx2: AVX2 and FMA (the vector sine libraries' AVX2 code uses FMA);
      - avx512: AVX-512F, AVX2 and FMA.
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
