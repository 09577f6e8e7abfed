#include "ExactSine.h"
#include "SinePhases.h"
#include "ToneKernels.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <vector>

namespace
{
// Phases spread evenly over [0, 2 pi), then the phases near the sine's zeros
// and peaks.
std::vector<double> testPhases()
{
    constexpr int spread = 10'000'000;
    constexpr double twoPi = 6.283185307179586;

    std::vector<double> phases;
    phases.reserve (spread + 5 * 4000);

    for (int i = 0; i < spread; ++i)
        phases.push_back (twoPi * i / spread);

    addPhasesNearZerosAndPeaks (phases, 1000, 1.0e-12, 1.0e-2, 1.5);

    return phases;
}
} // namespace

class FloatSines : public ::testing::TestWithParam<VectorPath>
{
};

TEST_P (FloatSines, EqualTheExactSineRoundedToFloatBitForBit)
{
    const auto path = GetParam();
    if (! isAvailable (path))
        GTEST_SKIP() << nameOf (path) << " is not available on this machine";

    const auto phases = testPhases();
    std::vector<float> sines (phases.size());

    // Runs of every length from 1 to 13, so that every remainder is exercised.
    long fallbacks = 0;
    for (std::size_t start = 0, length = 1; start < phases.size(); start += length, length = length % 13 + 1)
    {
        const auto count = (int) std::min (length, phases.size() - start);
        fallbacks += toneKernels (path).floatSines (phases.data() + start, sines.data() + start, count);
    }

    long differences = 0;
    for (std::size_t i = 0; i < phases.size(); ++i)
    {
        const auto expected = sineToFloat (phases[i]);
        if (std::memcmp (&expected, &sines[i], sizeof (float)) != 0 && ++differences <= 10)
            ADD_FAILURE() << "phase " << phases[i] << ": " << sines[i] << " instead of " << expected;
    }

    EXPECT_EQ (differences, 0);
    std::cout << nameOf (path) << ": " << phases.size() << " phases, " << fallbacks << " left to sineToFloat ("
              << (double) fallbacks / (double) phases.size() << ")\n";
    RecordProperty ("fallbacks", (int) fallbacks);
}

// The vector paths only: the scalar path is sineToFloat itself, which the exact
// sine's tests check against MPFR.
static_assert (allVectorPaths[0] == VectorPath::scalar);
INSTANTIATE_TEST_SUITE_P (Paths,
                          FloatSines,
                          ::testing::ValuesIn (std::begin (allVectorPaths) + 1, std::end (allVectorPaths)),
                          [] (const auto& info)
                          { return std::string (nameOf (info.param)); });

// Phases where a vector sine rounds to the float next to the exact sine's:
// only the rounding guard keeps these right.
TEST_P (FloatSines, PhasesOnAFloatRoundingTieGiveTheExactSinesFloat)
{
    const auto path = GetParam();
    if (! isAvailable (path))
        GTEST_SKIP() << nameOf (path) << " is not available on this machine";

    const auto& phases = roundingTiePhases;

    // Each phase alone, and all of them in one run, so that every lane sees them.
    for (const auto phase : phases)
    {
        float sine = 0.0f;
        toneKernels (path).floatSines (&phase, &sine, 1);
        EXPECT_EQ (sine, sineToFloat (phase)) << std::hexfloat << phase << " alone";
    }

    float sines[std::size (phases)];
    const auto fallbacks = toneKernels (path).floatSines (phases, sines, (int) std::size (phases));

    // Every one of them lies within the guard's band, so the path must have
    // handed every one to sineToFloat (in a run, the widest vectors see most).
    EXPECT_EQ (fallbacks, (int) std::size (phases)) << nameOf (path);

    for (std::size_t i = 0; i < std::size (phases); ++i)
        EXPECT_EQ (sines[i], sineToFloat (phases[i])) << std::hexfloat << phases[i] << " in a run";
}

namespace
{
// Phases whose exact sine lies the given relative distance above or below the
// midpoint between two floats, for floats spread from 0.01 to 0.99.
std::vector<double> phasesNearMidpoints (double relativeDistance)
{
    std::vector<double> phases;

    for (int k = 0; k < 64; ++k)
    {
        const auto f = 0.013f + 0.0153f * (float) k;
        const auto midpoint = ((double) f + (double) std::nextafter (f, 1.0f)) * 0.5;
        phases.push_back (std::asin (midpoint * (1.0 + (k % 2 == 0 ? relativeDistance : -relativeDistance))));
    }

    return phases;
}
} // namespace

// The guard's band must be at least as wide as the vector sines' error (4 ulp, a
// relative 2^-50) and not needlessly wider: every sine 2^-48.5 from a
// midpoint is left to sineToFloat, none 2^-44 away is.
TEST_P (FloatSines, TheGuardLeavesExactlyTheSinesNearAMidpointToTheExactSine)
{
    const auto path = GetParam();
    if (! isAvailable (path))
        GTEST_SKIP() << nameOf (path) << " is not available on this machine";

    for (const auto& [distance, expectedFallbacks] : { std::pair { 0x1.6a09e667f3bcdp-49, 64 }, std::pair { 0x1p-44, 0 } })
    {
        const auto phases = phasesNearMidpoints (distance);
        std::vector<float> sines (phases.size());

        // In one run, so that every lane of the widest vectors sees them.
        EXPECT_EQ (toneKernels (path).floatSines (phases.data(), sines.data(), (int) phases.size()), expectedFallbacks) << nameOf (path) << " at " << distance;

        for (std::size_t i = 0; i < phases.size(); ++i)
            EXPECT_EQ (sines[i], sineToFloat (phases[i])) << std::hexfloat << phases[i];
    }
}

// Speed: a vector path leaves to sineToFloat only the rare sine near a midpoint
// between two floats (about one in four million), in every quadrant. A guard that
// distrusts negative sines, or those past pi/2, gives the same bits, far slower.
TEST_P (FloatSines, LeaveFewSinesToTheExactSineInEveryQuadrant)
{
    const auto path = GetParam();
    if (! isAvailable (path))
        GTEST_SKIP() << nameOf (path) << " is not available on this machine";

    constexpr int perQuadrant = 1'000'000;
    constexpr double quarterTurn = 6.283185307179586 / 4;
    std::vector<double> phases (perQuadrant);
    std::vector<float> sines (perQuadrant);

    for (int quadrant = 0; quadrant < 4; ++quadrant)
    {
        for (int i = 0; i < perQuadrant; ++i)
            phases[(std::size_t) i] = (quadrant + (i + 0.5) / perQuadrant) * quarterTurn;

        // At most one in ten thousand: a thousand times the rate the guard gives.
        EXPECT_LT (toneKernels (path).floatSines (phases.data(), sines.data(), perQuadrant), perQuadrant / 10'000)
            << nameOf (path) << ", quadrant " << quadrant + 1;
    }
}

TEST (VectorPaths, TheFastestIsAvailableAndVectorOnThisPlatform)
{
    const auto fastest = fastestVectorPath();
    EXPECT_TRUE (isAvailable (fastest));
#if defined(__x86_64__) && (defined(__linux__) || defined(_WIN32))
    EXPECT_NE (fastest, VectorPath::scalar);
#endif
    std::cout << "fastest vector path here: " << nameOf (fastest) << "\n";
}

// The engine's reading of this CPU against CPUID's, read here as Intel's manual
// describes it: an extension counts only when the operating system saves its
// registers (CPUID.1:ECX.OSXSAVE, then XCR0's bits: XMM and YMM state for AVX2 and
// FMA, also the opmask and both ZMM halves for AVX-512).
TEST (VectorPaths, CpuFeaturesAreWhatCpuidAndTheOperatingSystemAllow)
{
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE (__get_cpuid (1, &eax, &ebx, &ecx, &edx));
    const bool fma = (ecx >> 12) & 1, osxsave = (ecx >> 27) & 1;

    std::uint64_t xcr0 = 0;
    if (osxsave)
    {
        unsigned low = 0, high = 0;
        asm volatile("xgetbv"
                     : "=a"(low), "=d"(high)
                     : "c"(0));
        xcr0 = (std::uint64_t) high << 32 | low;
    }

    const bool ymmSaved = (xcr0 & 0x06) == 0x06;
    const bool zmmSaved = (xcr0 & 0xe6) == 0xe6;

    bool avx2 = false, avx512f = false, avx512vbmi2 = false;
    if (__get_cpuid_max (0, nullptr) >= 7)
    {
        __cpuid_count (7, 0, eax, ebx, ecx, edx);
        avx2 = (ebx >> 5) & 1;
        avx512f = (ebx >> 16) & 1;
        avx512vbmi2 = (ecx >> 6) & 1;
    }

    const auto cpu = CpuFeatures::ofThisCpu();
    EXPECT_EQ (cpu.avx2, avx2 && ymmSaved);
    EXPECT_EQ (cpu.fma, fma && ymmSaved);
    EXPECT_EQ (cpu.avx512f, avx512f && zmmSaved);
    EXPECT_EQ (cpu.avx512vbmi2, avx512vbmi2 && zmmSaved);
    std::cout << "CPUID: avx2 " << avx2 << ", fma " << fma << ", avx512f " << avx512f << ", avx512vbmi2 " << avx512vbmi2
              << "; XCR0 " << std::hex << xcr0 << std::dec << "\n";
#else
    GTEST_SKIP() << "not an x86-64 CPU";
#endif
}

struct CpuCase
{
    const char* name;
    CpuFeatures cpu;
    VectorPath taken;
    bool canRunAvx2, canRunAvx512;
};

class VectorPathChoice : public ::testing::TestWithParam<CpuCase>
{
};

TEST_P (VectorPathChoice, NeedsEveryExtensionAPathUsesAndAvoidsSlowAvx512)
{
    if (! isAvailable (VectorPath::sse2, CpuFeatures {}))
        GTEST_SKIP() << "this build has no vector sines";

    const auto& c = GetParam();
    EXPECT_EQ (fastestVectorPath (c.cpu), c.taken) << nameOf (fastestVectorPath (c.cpu));
    EXPECT_EQ (isAvailable (VectorPath::avx2, c.cpu), c.canRunAvx2);
    EXPECT_EQ (isAvailable (VectorPath::avx512, c.cpu), c.canRunAvx512);
    EXPECT_TRUE (isAvailable (VectorPath::sse2, c.cpu));
}

// Each row's features: { avx2, fma, avx512f, avx512vbmi2 }.
INSTANTIATE_TEST_SUITE_P (
    Cpus,
    VectorPathChoice,
    ::testing::Values (CpuCase { "NoAvx", { false, false, false, false }, VectorPath::sse2, false, false },
                       CpuCase { "Avx2WithoutFma", { true, false, false, false }, VectorPath::sse2, false, false },
                       CpuCase { "Haswell", { true, true, false, false }, VectorPath::avx2, true, false },
                       CpuCase { "SkylakeServerAndCascadeLake", { true, true, true, false }, VectorPath::avx2, true, true },
                       CpuCase { "IceLakeAndZen4", { true, true, true, true }, VectorPath::avx512, true, true },
                       CpuCase { "Avx512WithoutFma", { true, false, true, true }, VectorPath::sse2, false, false }),
    [] (const auto& info)
    { return std::string (info.param.name); });
