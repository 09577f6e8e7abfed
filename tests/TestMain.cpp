#include "../source/FloatSine.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

FloatSinePath testSinePath = fastestFloatSinePath();

// Runs the tests with JUCE's message manager (the parameter tree's timer and the
// editor need it). "--sine-path=scalar|sse2|avx2" makes every processor the engine
// tests build compute its sines that way.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const char* prefix = "--sine-path=";
        if (std::strncmp (argv[i], prefix, std::strlen (prefix)) != 0)
            continue;

        const auto name = juce::String (argv[i] + std::strlen (prefix));
        testSinePath = name == "scalar" ? FloatSinePath::scalar : name == "sse2" ? FloatSinePath::sse2
                                                                                 : FloatSinePath::avx2;

        if (! isAvailable (testSinePath) || ! (name == "scalar" || name == "sse2" || name == "avx2"))
        {
            std::cerr << "Sine path " << name << " is not available here\n";
            return 1;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
