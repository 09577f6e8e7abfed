#include "../source/FloatSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <vector>

namespace
{
// Phases spread evenly over [0, 2 pi), then runs of neighbouring doubles on both
// sides of 0, pi/2, pi, 3 pi/2 and 2 pi, where the sine is smallest or flattest.
std::vector<double> testPhases()
{
    constexpr int spread = 10'000'000;
    constexpr double twoPi = 6.283185307179586;

    std::vector<double> phases;
    phases.reserve (spread + 5 * 4000);

    for (int i = 0; i < spread; ++i)
        phases.push_back (twoPi * i / spread);

    for (double centre : { 0.0, twoPi / 4, twoPi / 2, 3 * twoPi / 4, twoPi })
    {
        auto below = centre, above = centre;
        for (int step = 0; step < 1000; ++step)
        {
            below = std::nextafter (below, -1.0);
            above = std::nextafter (above, 10.0);
            if (below >= 0.0)
                phases.push_back (below);
            phases.push_back (above);
        }

        for (double offset = 1.0e-12; offset < 1.0e-2; offset *= 1.5)
        {
            if (centre - offset >= 0.0)
                phases.push_back (centre - offset);
            phases.push_back (centre + offset);
        }
    }

    return phases;
}
} // namespace

class FloatSines : public ::testing::TestWithParam<FloatSinePath>
{
};

TEST_P (FloatSines, EqualTheScalarSineRoundedToFloatBitForBit)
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
        fallbacks += computeFloatSines (path, phases.data() + start, sines.data() + start, count);
    }

    long differences = 0;
    for (std::size_t i = 0; i < phases.size(); ++i)
    {
        const auto expected = (float) std::sin (phases[i]);
        if (std::memcmp (&expected, &sines[i], sizeof (float)) != 0 && ++differences <= 10)
            ADD_FAILURE() << "phase " << phases[i] << ": " << sines[i] << " instead of " << expected;
    }

    EXPECT_EQ (differences, 0);
    std::cout << nameOf (path) << ": " << phases.size() << " phases, " << fallbacks << " scalar fallbacks ("
              << (double) fallbacks / (double) phases.size() << ")\n";
    RecordProperty ("fallbacks", (int) fallbacks);
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          FloatSines,
                          ::testing::ValuesIn (allFloatSinePaths),
                          [] (const auto& info)
                          { return std::string (nameOf (info.param)); });

// Phases whose exact sine lies on (or within an ulp of a double of) the midpoint
// between two floats, so that a vector sine, a few ulp off the scalar one,
// rounds to the other float: only the rounding guard keeps these right. The
// first fourteen came from a random search of 10^10 phases; the others from a
// directed search that takes midpoints m between neighbouring floats, steps
// through the doubles next to asin (m) and pi - asin (m), and keeps those where
// (float) of the vector sine and of std::sin differ (a few hundred midpoints,
// well under a second).
TEST_P (FloatSines, PhasesOnAFloatRoundingTieGiveTheScalarSinesFloat)
{
    const auto path = GetParam();
    if (! isAvailable (path))
        GTEST_SKIP() << nameOf (path) << " is not available on this machine";

    // clang-format off
    const double phases[] = {
        0x1.4b2c223e50a23p+1, 0x1.d55d8669c8d7p+0, 0x1.1ad7ebc350b78p+2, 0x1.1edde1bb6367fp+0,
        0x1.356ca1e505f9dp+2, 0x1.4728f0a14e18ep+0, 0x1.635df66cc45c2p-3, 0x1.4f6624f0145cbp+0,
        0x1.8d44d3f7065b3p+1, 0x1.4bc5ed8041cd6p+1, 0x1.5b8fa1c7290b1p+2, 0x1.8dec1eb03a51dp+0,
        0x1.00dd420b379ffp+2, 0x1.4dfb3d85c9bb9p+2,
        0x1.6ccbdde53b188p-3, 0x1.ff19a513e199cp-2, 0x1.56b3e796b22c8p+2, 0x1.1981578bd3053p+0,
        0x1.055f097e594efp+1, 0x1.dbd1c16ff6e13p+1
    };
    // clang-format on

    // Each phase alone, and all of them in one run, so that every lane sees them.
    for (const auto phase : phases)
    {
        float sine = 0.0f;
        computeFloatSines (path, &phase, &sine, 1);
        EXPECT_EQ (sine, (float) std::sin (phase)) << std::hexfloat << phase << " alone";
    }

    float sines[std::size (phases)];
    const auto fallbacks = computeFloatSines (path, phases, sines, (int) std::size (phases));

    // Every one of them lies within the guard's band, so a vector path must have
    // handed every one to the scalar sine (in a run, the widest vectors see most).
    if (path != FloatSinePath::scalar)
    {
        EXPECT_EQ (fallbacks, (int) std::size (phases)) << nameOf (path);
    }

    for (std::size_t i = 0; i < std::size (phases); ++i)
        EXPECT_EQ (sines[i], (float) std::sin (phases[i])) << std::hexfloat << phases[i] << " in a run";
}

TEST (FloatSinePaths, TheFastestIsAvailableAndVectorOnThisPlatform)
{
    const auto fastest = fastestFloatSinePath();
    EXPECT_TRUE (isAvailable (fastest));
#if defined(__x86_64__) && (defined(__linux__) || defined(_WIN32))
    EXPECT_NE (fastest, FloatSinePath::scalar);
#endif
    std::cout << "fastest sine path here: " << nameOf (fastest) << "\n";
}

struct CpuCase
{
    const char* name;
    CpuFeatures cpu;
    FloatSinePath taken;
    bool canRunAvx2, canRunAvx512;
};

class FloatSinePathChoice : public ::testing::TestWithParam<CpuCase>
{
};

TEST_P (FloatSinePathChoice, NeedsEveryExtensionAPathUsesAndAvoidsSlowAvx512)
{
    if (! isAvailable (FloatSinePath::sse2, CpuFeatures {}))
        GTEST_SKIP() << "this build has no vector sines";

    const auto& c = GetParam();
    EXPECT_EQ (fastestFloatSinePath (c.cpu), c.taken) << nameOf (fastestFloatSinePath (c.cpu));
    EXPECT_EQ (isAvailable (FloatSinePath::avx2, c.cpu), c.canRunAvx2);
    EXPECT_EQ (isAvailable (FloatSinePath::avx512, c.cpu), c.canRunAvx512);
    EXPECT_TRUE (isAvailable (FloatSinePath::sse2, c.cpu));
}

// Each row's features: { avx2, fma, avx512f, avx512vbmi2 }.
INSTANTIATE_TEST_SUITE_P (
    Cpus,
    FloatSinePathChoice,
    ::testing::Values (CpuCase { "NoAvx", { false, false, false, false }, FloatSinePath::sse2, false, false },
                       CpuCase { "Avx2WithoutFma", { true, false, false, false }, FloatSinePath::sse2, false, false },
                       CpuCase { "Haswell", { true, true, false, false }, FloatSinePath::avx2, true, false },
                       CpuCase { "SkylakeServerAndCascadeLake", { true, true, true, false }, FloatSinePath::avx2, true, true },
                       CpuCase { "IceLakeAndZen4", { true, true, true, true }, FloatSinePath::avx512, true, true },
                       CpuCase { "Avx512WithoutFma", { true, false, true, true }, FloatSinePath::sse2, false, false }),
    [] (const auto& info)
    { return std::string (info.param.name); });
