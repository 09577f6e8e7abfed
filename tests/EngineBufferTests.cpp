// The engine's per-path stages (sines, mix) on every path, each on buffers
// of exactly the count it is given, for every count up to a few vectors and
// the chunk sizes: a read or write past the end shows up under AddressSanitizer
// (the test command runs these under it), and in the other builds as a changed
// guard zone or result.

#include "SinePhases.h"
#include "ToneReference.h"

#include "ExactSine.h"
#include "ToneKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SONAVEL_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SONAVEL_TESTS_UNDER_ASAN 1
#endif

namespace
{
#if SONAVEL_TESTS_UNDER_ASAN
constexpr std::size_t guardSize = 0; // AddressSanitizer guards the exact allocation
#else
constexpr std::size_t guardSize = 16;
#endif

/** count values for a stage to read or write, then a guard zone holding a value
    the stage must neither see (it would change the result) nor overwrite. */
template <typename T>
struct ExactBuffer
{
    ExactBuffer (int count, T guardValue) : storage ((std::size_t) count + guardSize, guardValue), size ((std::size_t) count) {}

    T* data() { return storage.data(); }
    T& operator[] (int i) { return storage[(std::size_t) i]; }

    bool guardIntact (T guardValue) const
    {
        for (auto i = size; i < storage.size(); ++i)
            if (std::memcmp (&storage[i], &guardValue, sizeof (T)) != 0)
                return false;

        return true;
    }

    std::vector<T> storage;
    std::size_t size;
};

// Every count up to three AVX-512 loops (each tail of every vector width), and
// around the engine's chunk.
std::vector<int> bufferCounts()
{
    std::vector<int> counts;
    for (int count = 1; count <= 49; ++count)
        counts.push_back (count);
    for (int count : { 63, 64, 65, 127, 511, 512, 513 })
        counts.push_back (count);
    return counts;
}

constexpr float guardFloat = 1234.5f;
constexpr double guardDouble = -9876.5;

class EngineBuffers : public ::testing::TestWithParam<VectorPath>
{
protected:
    void SetUp() override
    {
        if (! isAvailable (GetParam()))
            GTEST_SKIP() << nameOf (GetParam()) << " is not available on this machine";
    }
};
} // namespace

TEST_P (EngineBuffers, SinesStayInTheirBuffers)
{
    const auto path = GetParam();

    for (const auto count : bufferCounts())
    {
        // Phases that the vector sines take, and ones they leave to sineToFloat.
        ExactBuffer<double> phases (count, std::numeric_limits<double>::quiet_NaN());
        for (int i = 0; i < count; ++i)
            phases[i] = i % 5 == 4 ? roundingTiePhases[(std::size_t) i % std::size (roundingTiePhases)] : 0.37 * i + 0.01;

        ExactBuffer<float> sines (count, guardFloat);
        toneKernels (path).floatSines (phases.data(), sines.data(), count);

        for (int i = 0; i < count; ++i)
            ASSERT_EQ (sines[i], sineToFloat (phases[i])) << nameOf (path) << ", " << count << " sines, sine " << i;

        EXPECT_TRUE (sines.guardIntact (guardFloat)) << nameOf (path) << " wrote past " << count << " sines";
    }
}

TEST_P (EngineBuffers, MixStaysInItsBuffers)
{
    const auto path = GetParam();

    // A mix fraction and gains whose products round differently in any other
    // order, and a sum loud enough that the limit acts after an output gain
    // below 1.
    const ToneMixGains gains { 1.9f, 0.373f, 1.4f, 0.83f };
    const ToneReference::Gains referenceGains { gains.toneGain, gains.mixFraction, gains.inGain, gains.outGain };

    for (const auto count : bufferCounts())
    {
        ExactBuffer<float> sines (count, std::numeric_limits<float>::quiet_NaN());
        ExactBuffer<float> samples (count, guardFloat);
        std::vector<float> expected ((std::size_t) count);

        for (int i = 0; i < count; ++i)
        {
            sines[i] = sineToFloat (0.71 * i + 0.2);
            samples[i] = sineToFloat (1.37 * i + 1.0) * 0.93f;
            expected[(std::size_t) i] = ToneReference::mixSample (sines[i], samples[i], referenceGains, [] (float x)
                                                                  { return x; });
        }

        toneKernels (path).mixTone (sines.data(), samples.data(), count, gains);

        for (int i = 0; i < count; ++i)
            ASSERT_EQ (samples[i], expected[(std::size_t) i]) << nameOf (path) << ", " << count << " samples, sample " << i;

        EXPECT_TRUE (samples.guardIntact (guardFloat)) << nameOf (path) << " wrote past " << count << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          EngineBuffers,
                          ::testing::ValuesIn (allVectorPaths),
                          [] (const auto& info)
                          { return std::string (nameOf (info.param)); });
