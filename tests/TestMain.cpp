#include "../source/ToneKernels.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <iterator>

VectorPath testVectorPath = fastestVectorPath();

// CTest reads this exit code as "skipped" (the engine runs' SKIP_RETURN_CODE).
constexpr int skippedExitCode = 77;

// Runs the tests with JUCE's message manager (the parameter tree's timer and the
// editor need it). "--vector-path=scalar|sse2|avx2|avx512" makes every processor
// the engine tests build compute its sines that way; a path this CPU or build
// lacks skips the whole run, saying so.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const char* prefix = "--vector-path=";
        if (std::strncmp (argv[i], prefix, std::strlen (prefix)) != 0)
            continue;

        const auto* name = argv[i] + std::strlen (prefix);
        const auto* known = std::find_if (std::begin (allVectorPaths), std::end (allVectorPaths), [name] (auto path)
                                          { return std::strcmp (nameOf (path), name) == 0; });

        if (known == std::end (allVectorPaths))
        {
            std::cerr << "Unknown vector path " << name << "\n";
            return 1;
        }

        if (! isAvailable (*known))
        {
            std::cout << "skipped: " << name << " not available (this CPU or build lacks it)\n";
            return skippedExitCode;
        }

        testVectorPath = *known;
    }

    // Which paths this machine runs, for the logs of runs on other CPUs.
    const auto cpu = CpuFeatures::ofThisCpu();
    std::cout << "CPU: avx2 " << cpu.avx2 << ", fma " << cpu.fma << ", avx512f " << cpu.avx512f << ", avx512vbmi2 "
              << cpu.avx512vbmi2 << "; the engine takes " << nameOf (fastestVectorPath()) << "; these tests use "
              << nameOf (testVectorPath) << "\n";

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
