#include "ToneKernels.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>

VectorPath testVectorPath = fastestVectorPath();

// CTest reads this exit code as "skipped" (the engine runs' SKIP_RETURN_CODE).
constexpr int skippedExitCode = 77;

// The path named by an option "PREFIXname", or nullptr if the option is not
// there; unknown names end the run.
static const VectorPath* vectorPathOption (int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], prefix, std::strlen (prefix)) != 0)
            continue;

        const auto* name = argv[i] + std::strlen (prefix);
        const auto* known = std::find_if (std::begin (allVectorPaths), std::end (allVectorPaths), [name] (auto path)
                                          { return std::strcmp (nameOf (path), name) == 0; });

        if (known == std::end (allVectorPaths))
        {
            std::cerr << "Unknown vector path " << name << "\n";
            std::exit (1);
        }

        return known;
    }

    return nullptr;
}

// Runs the tests with JUCE's message manager (the parameter tree's timer and the
// editor need it).
//   --vector-path=scalar|sse2|avx2|avx512  makes every processor the engine tests
//       build compute its sines that way; a path this CPU or build lacks skips
//       the whole run, saying so.
//   --expect-path=NAME  adds the test that the engine takes that path on this CPU
//       (the runs on other CPU models, under qemu).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (const auto* forced = vectorPathOption (argc, argv, "--vector-path="))
    {
        if (! isAvailable (*forced))
        {
            std::cout << "skipped: " << nameOf (*forced) << " not available (this CPU or build lacks it)\n";
            return skippedExitCode;
        }

        testVectorPath = *forced;
    }

    if (const auto* expected = vectorPathOption (argc, argv, "--expect-path="))
    {
        struct TakesTheExpectedPath : ::testing::Test
        {
            explicit TakesTheExpectedPath (VectorPath p) : path (p) {}
            void TestBody() override { EXPECT_STREQ (nameOf (fastestVectorPath()), nameOf (path)); }
            VectorPath path;
        };

        const auto makeTest = [path = *expected]() -> ::testing::Test*
        { return new TakesTheExpectedPath (path); };
        ::testing::RegisterTest ("VectorPaths", "TheEngineTakesThePathExpectedOfThisCpu", nullptr, nameOf (*expected), __FILE__, __LINE__, makeTest);
    }

    // Which paths this machine runs, for the logs of runs on other CPUs.
    const auto cpu = CpuFeatures::ofThisCpu();
    std::cout << "CPU: avx2 " << cpu.avx2 << ", fma " << cpu.fma << ", avx512f " << cpu.avx512f << ", avx512vbmi2 "
              << cpu.avx512vbmi2 << "; the engine takes " << nameOf (fastestVectorPath()) << "; these tests use "
              << nameOf (testVectorPath) << "\n";

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
