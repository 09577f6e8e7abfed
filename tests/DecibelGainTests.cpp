// The gains from decibels against MPFR's correctly rounded powers of ten.

#include "MpfrReference.h"
#include "ToneReference.h"

#include "DecibelGain.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>

namespace
{
TEST (DecibelGain, EveryParameterStepIsTheNearestFloat)
{
    TovrinAudioProcessor processor;
    MpfrFloat exact;
    int steps = 0;

    for (const auto& info : parameterTable)
    {
        if (info.unit != "dB")
            continue;

        const std::string id (info.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id.c_str()));
        ASSERT_NE (parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        const auto* raw = processor.parameters.getRawParameterValue (id.c_str());

        for (int step = 0;; ++step)
        {
            // Each step is computed from its index rather than by adding intervals up, so rounding
            // errors do not accumulate over a long range.
            const auto sent = range.start + (float) step * range.interval;
            // Half an interval of slack keeps the last step when rounding puts it slightly above
            // the end of the range.
            if (sent > range.end + range.interval * 0.5f)
                break;

            // The value the audio thread reads after a host sets this step.
            parameter->setValueNotifyingHost (range.convertTo0to1 (sent));
            // The value is read back because the trip through 0 to 1 may round it to a neighbour
            // of the one sent; both sides of the comparison must start from the same float.
            const auto dB = raw->load();
            // The exponent is rounded to float before the power is taken, so the reference gets
            // that float, not the exact dB / 20.
            const auto expected = exact.powerOfTen (dB * 0.05f);
            ++steps;

            EXPECT_EQ (gainFromDecibels (dB), expected) << id << " at " << dB << " dB";
            EXPECT_EQ (ToneReference::gainFromDecibels (dB), expected) << "the tests' reference, " << id << " at " << dB << " dB";

            // Only printed: a C library whose powf rounds differently does not fail the test.
            if (std::pow (10.0f, dB * 0.05f) != expected)
                std::cout << id << " at " << dB << " dB: this C library's powf gives " << std::hexfloat
                          << std::pow (10.0f, dB * 0.05f) << ", the nearest float is " << expected << std::defaultfloat << "\n";
        }
    }

    // Keeps the test from passing with few or no steps checked, as it would if no parameter had
    // the unit dB.
    EXPECT_GT (steps, 1400);
}

TEST (DecibelGain, RandomExponentsOfTheGainRangeAreTheNearestFloat)
{
    // Uniform over the floats themselves (their bit patterns), not over the
    // line: tiny exponents are as many as large ones.
    MpfrFloat exact;
    std::mt19937 random (20261215);
    const auto bitsOf = [] (float f)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    };
    // Patterns of floats with one sign are ordered by magnitude, so these integer ranges hold
    // exactly the floats from 0 to 1.2 and from -0 to -3.
    std::uniform_int_distribution<std::uint32_t> positive (0, bitsOf (1.2f)), negative (bitsOf (-0.0f), bitsOf (-3.0f));

    int mismatches = 0;

    for (int i = 0; i < 1000000; ++i)
    {
        const auto bits = (i & 1) != 0 ? positive (random) : negative (random);
        float y;
        std::memcpy (&y, &bits, sizeof (y));

        // The count goes up only on a mismatch, and every mismatch is counted, but just the first
        // ten are printed.
        if (powerOfTen (y) != exact.powerOfTen (y) && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << "10^" << y << ": " << powerOfTen (y) << ", nearest float " << exact.powerOfTen (y);
    }

    EXPECT_EQ (mismatches, 0);
}

TEST (DecibelGain, EdgesOfTheFormula)
{
    MpfrFloat exact;

    // JUCE's floor for silence, and the exponents whose powers are exact or near it.
    EXPECT_EQ (gainFromDecibels (-100.0f), 0.0f);
    EXPECT_EQ (gainFromDecibels (-std::numeric_limits<float>::infinity()), 0.0f);
    // Just above the floor the gain must still be computed: the exponent is about -4.995 and the
    // gain about 0.00001, not 0.
    EXPECT_EQ (gainFromDecibels (-99.9f), exact.powerOfTen (-99.9f * 0.05f));

    for (const auto y : { 0.0f, -0.0f, 1.0f, -1.0f, -2.0f, -3.0f, 1.2f, 0x1p-30f, -0x1p-30f, 0x1p-149f })
        EXPECT_EQ (powerOfTen (y), exact.powerOfTen (y)) << std::hexfloat << y;

    EXPECT_EQ (powerOfTen (0.0f), 1.0f);
    EXPECT_EQ (powerOfTen (1.0f), 10.0f);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Lives until the tests have run, so JUCE is initialised for the processor that a test
    // creates.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
