#include "../source/FloatSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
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

const char* nameOf (FloatSinePath path)
{
    return path == FloatSinePath::scalar ? "scalar" : path == FloatSinePath::sse2 ? "sse2"
                                                                                  : "avx2";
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
                          ::testing::Values (FloatSinePath::scalar, FloatSinePath::sse2, FloatSinePath::avx2),
                          [] (const auto& info)
                          { return std::string (nameOf (info.param)); });

TEST (FloatSinePaths, TheFastestIsAvailableAndVectorOnThisPlatform)
{
    const auto fastest = fastestFloatSinePath();
    EXPECT_TRUE (isAvailable (fastest));
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_NE (fastest, FloatSinePath::scalar);
#endif
    std::cout << "fastest sine path here: " << nameOf (fastest) << "\n";
}
