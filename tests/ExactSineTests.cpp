// The tones' sine, on every path, against MPFR's correctly rounded sine.

#include "MpfrReference.h"
#include "SinePhases.h"

#include "ExactSine.h"
#include "ToneKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

constexpr double twoPi = 6.283185307179586;

/*  Phases where a sine is hardest to get right, about 10^7 of them:
      - evenly spread over [0, 2 pi);
      - the 4000 doubles nearest to 0, pi/2, pi, 3 pi/2 and 2 pi (from below),
        and offsets from them growing from 10^-16 to 0.1 by 1 % a step;
      - small phases, whose sine is the smallest result: random ones from 2^-60
        to 2^-20, and the midpoints between floats there;
      - random doubles of [0, 2 pi), uniform in value and uniform in binade;
      - the rounding-tie phases that catch an unguarded vector sine;
      - negative phases and phases far beyond 2 pi (none from the oscillators,
        but the sine must hold for whatever reaches it).
*/
std::vector<double> hardPhases()
{
    std::vector<double> phases;
    phases.reserve (10'200'000);

    constexpr int spread = 5'000'000;
    for (int i = 0; i < spread; ++i)
        phases.push_back (twoPi * i / spread);

    addPhasesNearZerosAndPeaks (phases, 2000, 1.0e-16, 0.1, 1.01);

    std::mt19937_64 random (20261215);
    std::uniform_real_distribution<double> unit (1.0, 2.0);
    std::uniform_real_distribution<double> full (0.0, twoPi);

    for (int i = 0; i < 500'000; ++i)
    {
        const auto tiny = std::ldexp (unit (random), -20 - (int) (random() % 41));
        phases.push_back (tiny);

        // The midpoint next to it, which sin(x) < x must round down from.
        const auto asFloat = (double) (float) tiny;
        phases.push_back (asFloat + 0.5 * (double) (std::nextafter ((float) tiny, 1.0f) - (float) tiny));
    }

    for (int i = 0; i < 2'000'000; ++i)
        phases.push_back (full (random));

    for (int i = 0; i < 2'000'000; ++i)
        phases.push_back (std::ldexp (unit (random), 2 - (int) (random() % 30)));

    phases.insert (phases.end(), std::begin (roundingTiePhases), std::end (roundingTiePhases));

    for (int i = 0; i < 100'000; ++i)
    {
        phases.push_back (-full (random));
        phases.push_back (std::ldexp (unit (random), (int) (random() % 1024)));
    }

    return phases;
}

std::vector<double> phasesToCheck;
std::vector<float> exactSines;

class ExactSines : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (! phasesToCheck.empty())
            return;

        phasesToCheck = hardPhases();
        MpfrFloat exact;
        exactSines.reserve (phasesToCheck.size());
        for (const auto phase : phasesToCheck)
            exactSines.push_back (exact.sine (phase));
    }
};

::testing::AssertionResult matchesMpfr (const std::vector<float>& sines)
{
    long mismatches = 0;
    auto result = ::testing::AssertionSuccess();

    for (std::size_t i = 0; i < sines.size(); ++i)
    {
        if (! sameBits (sines[i], exactSines[i]) && ++mismatches <= 10)
            result = ::testing::AssertionFailure() << std::hexfloat << "phase " << phasesToCheck[i] << ": " << sines[i]
                                                   << " instead of " << exactSines[i] << "\n";
    }

    return mismatches == 0 ? ::testing::AssertionSuccess() : result << mismatches << " mismatches";
}
} // namespace

TEST_F (ExactSines, SineToFloatIsTheNearestFloatToTheSine)
{
    std::vector<float> sines;
    sines.reserve (phasesToCheck.size());
    for (const auto phase : phasesToCheck)
        sines.push_back (sineToFloat (phase));

    EXPECT_TRUE (matchesMpfr (sines));
    std::cout << phasesToCheck.size() << " phases\n";
}

TEST_F (ExactSines, EveryPathGivesTheNearestFloat)
{
    for (const auto path : allVectorPaths)
    {
        if (! isAvailable (path))
        {
            std::cout << nameOf (path) << ": skipped, this machine cannot run it\n";
            continue;
        }

        std::vector<float> sines (phasesToCheck.size());
        const auto fallbacks = toneKernels (path).floatSines (phasesToCheck.data(), sines.data(), (int) sines.size());

        EXPECT_TRUE (matchesMpfr (sines)) << nameOf (path);
        std::cout << nameOf (path) << ": " << fallbacks << " of " << sines.size() << " left to sineToFloat ("
                  << (double) fallbacks / (double) sines.size() << ")\n";
    }
}

// Phases whose sine lies closest to a midpoint between two floats, relative to
// the sine (2^-74.6 to 2^-80.2), in all four quadrants, from a search of every
// midpoint from 2^-26 to 2^-12 and from 1/8 to 1 (scripts/prove-sines.sh): an
// evaluation or a decision less precise than that gets some of them wrong.
TEST (ExactSine, PhasesWhoseSineAlmostTiesBetweenTwoFloats)
{
    // clang-format off
    const double phases[] = {
        0x1.049587000002dp-22, 0x1.0790af00ba3fap-15, 0x1.a1725700000b9p-22, 0x1.ac6fe50000032p-23,
        0x1.04958700000b4p-21, 0x1.eb96ef004b879p-17, 0x1.d12ed10000001p-26, 0x1.a1725700002e4p-21,
        0x1.d7d5b5d0f8a91p+1, 0x1.e1c0eb0004716p-19, 0x1.ce42ed003ecd4p-17, 0x1.ac6fe500000c8p-22,
        0x1.dec9331b17a27p+0, 0x1.d857350000043p-23, 0x1.4cc5950005db7p-18, 0x1.4e493b000005fp-22,
        0x1.47db671667e9p-13, 0x1.04958700002dp-20, 0x1.ff7adfe0bc2e1p-2, 0x1.13018aa26bb13p+2,
        0x1.f62fbce197619p+0, 0x1.f2bd159f4daddp-2, 0x1.0084fda0bee31p+2, 0x1.3a8632bc3b9bcp-3,
        0x1.aa176e2b73513p-3, 0x1.7e11837cc472p+1, 0x1.2526ea3500967p+0, 0x1.854df2458bbb7p+2,
        0x1.84c383ec4dc1p-2, 0x1.4f4dcc13c5673p+2, 0x1.78c742e8a17eap+2, 0x1.df512bd0e7dd9p-2,
        0x1.003dbe841278bp+0, 0x1.3707e1203f32bp-2
    };
    // clang-format on

    MpfrFloat exact;
    for (const auto phase : phases)
    {
        EXPECT_TRUE (sameBits (sineToFloat (phase), exact.sine (phase))) << std::hexfloat << phase;
        EXPECT_TRUE (sameBits (sineToFloat (-phase), exact.sine (-phase))) << std::hexfloat << -phase;
    }

    // And through every path, all in one run.
    for (const auto path : allVectorPaths)
    {
        if (! isAvailable (path))
            continue;

        float sines[std::size (phases)];
        toneKernels (path).floatSines (phases, sines, (int) std::size (phases));

        for (std::size_t i = 0; i < std::size (phases); ++i)
            EXPECT_TRUE (sameBits (sines[i], exact.sine (phases[i]))) << nameOf (path) << std::hexfloat << ": " << phases[i];
    }
}

// The accurate path, run often: with the fast evaluation's bound taken as 2^-30
// the rounding test fails for several percent of the phases, and those must
// still give MPFR's float. Uniform and binade-spread phases in all four
// quadrants, both signs, near the zeros and peaks, and the near-ties.
TEST_F (ExactSines, TheAccuratePathGivesTheNearestFloat)
{
    SineSteps steps;
    std::vector<float> sines;
    sines.reserve (phasesToCheck.size());
    for (const auto phase : phasesToCheck)
        sines.push_back (sineToFloatCounting<coarseSineBoundExponent> (phase, &steps));

    EXPECT_TRUE (matchesMpfr (sines));
    EXPECT_GT (steps.accurate, phasesToCheck.size() / 100) << "the rounding test hardly ever failed";
    std::cout << steps.accurate << " of " << phasesToCheck.size() << " phases took the accurate path, " << steps.wider << " of them wider than 256 bits\n";
}

// Each width of the accurate path on its own, on every hundredth of the hard
// phases from 2^-26 up.
TEST_F (ExactSines, EveryWidthOfTheAccuratePathGivesTheNearestFloat)
{
    long checked = 0, mismatches = 0;
    for (std::size_t i = 0; i < phasesToCheck.size(); i += 100)
    {
        const auto phase = phasesToCheck[i];
        if (! (std::abs (phase) >= 0x1p-26) || ! std::isfinite (phase))
            continue;

        for (const auto sine : { accurateSineToFloat<4> (phase), accurateSineToFloat<8> (phase), accurateSineToFloat<16> (phase) })
            if (! sameBits (sine, exactSines[i]) && ++mismatches <= 10)
                ADD_FAILURE() << std::hexfloat << "phase " << phase << ": " << sine << " instead of " << exactSines[i];
        ++checked;
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_GT (checked, 50'000);
}

// The phases the hard-case search found closest to a midpoint in every binade
// of sine from 2^-26 to 1, near 0, pi/2, pi, 3 pi/2 and 2 pi
// (tests/data/sine-hard-cases.csv, from scripts/prove-sines.sh): MPFR gives
// the sine's binade and distance the file states, and the sine of the phase
// and of its negation is MPFR's float, on the fast path and, with the coarse
// bound, on the accurate one.
TEST (ExactSine, TheClosestPhasesOfEveryBinade)
{
    std::ifstream file (SONAVEL_SINE_HARD_CASES);
    ASSERT_TRUE (file.is_open()) << SONAVEL_SINE_HARD_CASES;

    std::string line;
    std::getline (file, line); // the column names

    std::set<int> binades;
    std::uint64_t closerThanTheCoarseBound = 0;
    SineSteps steps;
    MpfrFloat exact;

    while (std::getline (file, line))
    {
        std::istringstream fields (line);
        std::string phase, binade, region, distance;
        ASSERT_TRUE (std::getline (fields, phase, ',') && std::getline (fields, binade, ',') && std::getline (fields, region, ',') && std::getline (fields, distance)) << line;

        const auto x = std::strtod (phase.c_str(), nullptr);
        // The sine's binade, or the power of two above it that it rounds to.
        const auto sine = std::abs (exact.sine (x));
        EXPECT_TRUE (std::ilogb (sine) == std::stoi (binade) || sine == std::ldexp (1.0f, std::stoi (binade) + 1)) << line;
        EXPECT_NEAR (log2DistanceToMidpoint (x), std::stod (distance), 0.06) << line;

        for (const auto signedPhase : { x, -x })
        {
            EXPECT_TRUE (sameBits (sineToFloat (signedPhase), exact.sine (signedPhase))) << line;
            EXPECT_TRUE (sameBits (sineToFloatCounting<coarseSineBoundExponent> (signedPhase, &steps), exact.sine (signedPhase))) << line;
        }

        binades.insert (std::stoi (binade));
        closerThanTheCoarseBound += std::stod (distance) < coarseSineBoundExponent - 1 ? 2 : 0;
    }

    EXPECT_EQ (binades.size(), 26u);
    EXPECT_GE (steps.accurate, closerThanTheCoarseBound) << "the accurate path must decide every case closer than the coarse bound";
}

TEST (ExactSine, ZerosInfinitiesAndNaN)
{
    EXPECT_TRUE (sameBits (sineToFloat (0.0), 0.0f));
    EXPECT_TRUE (sameBits (sineToFloat (-0.0), -0.0f));

    for (const auto phase : { INFINITY, -INFINITY, NAN })
        EXPECT_TRUE (std::isnan (sineToFloat (phase))) << phase;
}
