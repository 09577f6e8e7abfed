#pragma once

//==============================================================================
/**
    The sine of a run of phases, rounded to float: every result is bit for bit
    (float) std::sin (phase), whichever path computes it.

    The vector paths use glibc's vector sine (libmvec) on Linux and SLEEF's on
    Windows, and fall back to the scalar sine for the rare value whose float
    rounding they cannot vouch for.
*/
enum class FloatSinePath
{
    scalar, // std::sin per value
    sse2, // two doubles at a time
    avx2, // four doubles at a time
    avx512 // eight doubles at a time
};

/** The path's name as the tests and benchmarks print it ("scalar", "sse2", ...). */
const char* nameOf (FloatSinePath path) noexcept;

/** Every path, slowest first. */
inline constexpr FloatSinePath allFloatSinePaths[] = { FloatSinePath::scalar, FloatSinePath::sse2, FloatSinePath::avx2, FloatSinePath::avx512 };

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
bool isAvailable (FloatSinePath path, const CpuFeatures& cpu) noexcept;

/** True if this build and this CPU can run the given path. */
bool isAvailable (FloatSinePath path) noexcept;

/** The path the engine takes on a CPU with these features: the widest it can
    run, except that AVX-512 is taken only on CPUs that run it at full clock.
    Intel's first AVX-512 CPUs (Skylake-SP/X/W, Cascade Lake, Cooper Lake,
    Cannon Lake and the Xeon Phis) lower the clock of a core that runs 512-bit
    instructions, slowing every other plug-in on that core; they are the ones
    without AVX-512 VBMI2, which every later one has (Ice Lake, Tiger Lake,
    Rocket Lake, Sapphire Rapids and after, AMD's Zen 4 and after). They take
    the AVX2 path.
*/
FloatSinePath fastestFloatSinePath (const CpuFeatures& cpu) noexcept;

/** The path the engine takes on this CPU. */
FloatSinePath fastestFloatSinePath() noexcept;

/** Writes (float) std::sin (phases[i]) into sines[i] for i in [0, count), using the
    given path (which must be available). Returns how many values went through
    the scalar fallback.
*/
int computeFloatSines (FloatSinePath path, const double* phases, float* sines, int count) noexcept;
