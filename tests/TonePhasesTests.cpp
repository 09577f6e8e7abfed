#include "ToneReference.h"

#include "../source/TonePhases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace
{
constexpr double twoPi = ToneReference::twoPi;

// The recursion the output depends on, one step after the other.
std::vector<double> serialPhases (double phase, double increment, int count)
{
    std::vector<double> phases ((size_t) count);
    for (auto& p : phases)
    {
        p = phase;
        phase = ToneReference::nextPhase (phase, increment);
    }
    return phases;
}

// The same count of phases from TonePhases::generate, asked for in pieces whose
// lengths cycle through 1..maxPiece, so that runs break at every position.
std::vector<double> generatedPhases (double phase, double increment, int count, int maxPiece, VectorPath path)
{
    std::vector<double> phases ((size_t) count);
    for (int start = 0, piece = 1; start < count; start += piece, piece = piece % maxPiece + 1)
        TonePhases::generate (phase, increment, phases.data() + start, std::min (piece, count - start), path);
    return phases;
}

::testing::AssertionResult sameBits (VectorPath path, double start, double increment, int count, int maxPiece)
{
    const auto expected = serialPhases (start, increment, count);
    const auto actual = generatedPhases (start, increment, count, maxPiece, path);

    for (size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp (&expected[i], &actual[i], sizeof (double)) != 0)
            return ::testing::AssertionFailure() << nameOf (path) << std::hexfloat << ": start " << start << ", increment " << increment
                                                 << ": step " << i << " gives " << actual[i] << " instead of " << expected[i];

    return ::testing::AssertionSuccess();
}

// The two tones' increments as the engine derives them from a carrier, a beat and
// a sample rate.
std::vector<double> toneIncrements (float carrier, float beat, double rate)
{
    const auto steps = ToneReference::increments (carrier, beat, rate);
    return { steps.left, steps.right };
}

// Every carrier and beat edge (and a step inside them), at every common rate from
// 8 kHz to 192 kHz, and the settings whose phase lands exactly on 2 pi.
std::vector<double> toneIncrementTable()
{
    std::vector<double> increments;

    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (float carrier : { 20.0f, 20.1f, 220.0f, 999.9f, 1000.0f })
            for (float beat : { 0.5f, 0.6f, 8.0f, 39.9f, 40.0f })
                for (auto increment : toneIncrements (carrier, beat, rate))
                    increments.push_back (increment);

    for (auto increment : toneIncrements (630.3f, 0.6f, 44100.0))
        increments.push_back (increment);
    for (auto increment : toneIncrements (551.5f, 0.5f, 22050.0))
        increments.push_back (increment);
    for (auto increment : toneIncrements (945.3f, 0.6f, 88200.0))
        increments.push_back (increment);

    return increments;
}

// Increments exactly half-way between two multiples of a binade's spacing
// 2^(k-52), so that adding them to a phase of that binade is a rounding tie:
// both parities of the lower multiple, for every binade a phase passes through
// with increments of the engine's size.
std::vector<double> tyingIncrements()
{
    std::vector<double> increments;

    for (int k = -8; k <= 2; ++k)
    {
        const auto spacing = std::ldexp (1.0, k - 52);

        for (double size : { 0.0007, 0.03, 0.2, 0.7 })
        {
            // A phase of the binade can only take a step this large if it is below 2^k.
            if (size >= std::ldexp (1.0, k))
                continue;

            const auto lower = std::floor (size / spacing);
            for (double multiple : { lower, lower + 1 })
                increments.push_back ((multiple + 0.5) * spacing);
        }
    }

    return increments;
}

// Phases on and next to the bottom of every binade a phase can reach, and next to 2 pi.
std::vector<double> edgeStartPhases()
{
    std::vector<double> phases { 0.0, DBL_MIN, 1.0e-300 };

    for (int k = -52; k <= 2; ++k)
    {
        const auto edge = std::ldexp (1.0, k);
        auto below = edge, above = edge;
        phases.push_back (edge);

        for (int i = 0; i < 3; ++i)
        {
            below = std::nextafter (below, 0.0);
            above = std::nextafter (above, 8.0);
            phases.push_back (below);
            phases.push_back (above);
        }
    }

    auto belowTwoPi = twoPi;
    for (int i = 0; i < 4; ++i)
    {
        belowTwoPi = std::nextafter (belowTwoPi, 0.0);
        phases.push_back (belowTwoPi);
    }

    return phases;
}
} // namespace

// Every test below runs once per vector path that fills the runs.
class TonePhasesOnEveryPath : public ::testing::TestWithParam<VectorPath>
{
protected:
    void SetUp() override
    {
        if (! isAvailable (GetParam()))
            GTEST_SKIP() << nameOf (GetParam()) << " is not available on this machine";
    }
};

INSTANTIATE_TEST_SUITE_P (Paths,
                          TonePhasesOnEveryPath,
                          ::testing::ValuesIn (allVectorPaths),
                          [] (const auto& info)
                          { return std::string (nameOf (info.param)); });

TEST (TonePhases, TyingIncrementsStepDifferentlyFromOddAndEvenPhases)
{
    // The table is only worth its name if, in some binade, the step one of its
    // increments makes depends on the parity of the phase's significand.
    for (auto increment : tyingIncrements())
    {
        bool parityMatters = false;
        for (int k = -8; k <= 2; ++k)
        {
            const auto spacing = std::ldexp (1.0, k - 52);
            const auto odd = std::ldexp (1.0, k) + spacing, even = odd + spacing;
            if (even + increment < std::ldexp (1.0, k + 1))
                parityMatters = parityMatters || (odd + increment) - odd != (even + increment) - even;
        }
        EXPECT_TRUE (parityMatters) << std::hexfloat << increment;
    }
}

TEST_P (TonePhasesOnEveryPath, EqualTheSerialRecursionForEveryToneIncrementFromPhaseZero)
{
    for (auto increment : toneIncrementTable())
        EXPECT_TRUE (sameBits (GetParam(), 0.0, increment, 20'000, 130));
}

TEST_P (TonePhasesOnEveryPath, EqualTheSerialRecursionForIncrementsThatTie)
{
    for (auto increment : tyingIncrements())
        for (double start : { 0.0, 0.01, 1.5, 4.0, std::nextafter (4.0, 8.0), 6.0 })
            EXPECT_TRUE (sameBits (GetParam(), start, increment, 5'000, 67));
}

TEST_P (TonePhasesOnEveryPath, EqualTheSerialRecursionFromNextToEveryBinadeEdgeAnd2Pi)
{
    auto increments = toneIncrementTable();
    const auto ties = tyingIncrements();
    increments.insert (increments.end(), ties.begin(), ties.end());

    for (auto start : edgeStartPhases())
        for (auto increment : increments)
            EXPECT_TRUE (sameBits (GetParam(), start, increment, 300, 64));
}

TEST_P (TonePhasesOnEveryPath, EqualTheSerialRecursionForIncrementsTooSmallOrTooLargeForAStep)
{
    // Below half a spacing of the top binade (the phase stops growing there), half a
    // spacing exactly, and at or above 2 pi (every step wraps, or the phase runs away).
    const double increments[] = { 1.0e-17, 0x1p-51, 0x1p-52, 3.0 * 0x1p-52, twoPi, 7.0, 1.0e6, INFINITY };

    for (auto increment : increments)
        for (double start : { 0.0, 1.0, 4.0, 6.0, std::nextafter (twoPi, 0.0) })
            EXPECT_TRUE (sameBits (GetParam(), start, increment, 2'000, 64));
}

// At the lowest rate the plug-in runs at, twice its highest tone (carrier 1000 Hz +
// beat 40 Hz / 2), the upper tone steps by pi: one subtraction of 2 pi still
// brings every phase back below 2 pi.
TEST_P (TonePhasesOnEveryPath, StayBelow2PiForTheHighestToneAtTheLowestRate)
{
    const auto lowest = 2.0 * (1000.0 + 40.0 / 2);

    for (const auto rate : { lowest, std::nextafter (lowest, 1.0e6), 2040.001 })
    {
        const auto increment = toneIncrements (1000.0f, 40.0f, rate)[1];
        EXPECT_TRUE (sameBits (GetParam(), 0.0, increment, 100'000, 130)) << rate;

        const auto phases = generatedPhases (0.0, increment, 100'000, 130, GetParam());
        const auto outside = std::count_if (phases.begin(), phases.end(), [] (double p)
                                            { return ! (p >= 0.0 && p < twoPi); });
        EXPECT_EQ (outside, 0) << nameOf (GetParam()) << " at " << rate;
    }
}

TEST_P (TonePhasesOnEveryPath, EqualTheSerialRecursionOverLongRuns)
{
    // Tens of thousands of wraps, in the engine's chunk size and in odd pieces.
    for (auto increment : { toneIncrements (220.0f, 8.0f, 48000.0)[0], toneIncrements (1000.0f, 40.0f, 8000.0)[1], toneIncrements (20.0f, 40.0f, 192000.0)[0], toneIncrements (630.3f, 0.6f, 44100.0)[0] })
    {
        EXPECT_TRUE (sameBits (GetParam(), 0.0, increment, 2'000'000, 64));
        EXPECT_TRUE (sameBits (GetParam(), 0.0, increment, 2'000'000, 509));
    }
}

// The runs must carry the work: a slip that makes every phase step one at a time
// leaves the output bit for bit the same but the engine twice as slow. Over a
// second of low and everyday tones, in the engine's chunks, only the binade
// crossings, the wraps and the smallest phases of each cycle step alone (about
// 10 % at 220 Hz and 48 kHz, 1 % at 20 Hz and 96 kHz). Higher tones cross their
// binades in too few steps for a run to pay off, and step alone by design.
TEST_P (TonePhasesOnEveryPath, MostPhasesComeFromRuns)
{
    const struct
    {
        float carrier, beat;
        double rate;
    } tones[] = { { 220.0f, 8.0f, 48000.0 }, { 110.0f, 4.0f, 44100.0 }, { 20.0f, 0.5f, 96000.0 } };

    for (const auto& tone : tones)
    {
        for (auto increment : toneIncrements (tone.carrier, tone.beat, tone.rate))
        {
            const auto count = (int) tone.rate;
            std::vector<double> phases (512);
            double phase = 0.0;
            int steppedAlone = 0;

            for (int start = 0; start < count; start += 512)
                steppedAlone += TonePhases::generate (phase, increment, phases.data(), std::min (512, count - start), GetParam());

            EXPECT_LT (steppedAlone, count / 8) << tone.carrier << " Hz at " << tone.rate << ", increment " << increment;
        }
    }
}
