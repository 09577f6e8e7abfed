// The engine flushes denormals while it computes a block and must hand the
// host's thread back its floating-point mode exactly as it found it: every
// plug-in the host runs after ours on that thread depends on it.
#include "FloatMode.h"
#include "TestProcessor.h"

using namespace floatmode;

namespace
{
class FloatModeAfterProcessing : public ::testing::TestWithParam<VectorPath>
{
protected:
    void SetUp() override
    {
        if (! isAvailable (GetParam()))
            GTEST_SKIP() << nameOf (GetParam()) << " is not available on this machine";
    }
};
} // namespace

TEST_P (FloatModeAfterProcessing, TheEngineLeavesTheThreadsModeAsItFoundIt)
{
    for (const auto& hostMode : hostModes)
    {
        ToneEngine engine;
        engine.setVectorPath (GetParam());
        engine.prepare (48000.0);

        // Block sizes that take the vector loops, their tails and none.
        for (const int frames : { 0, 1, 7, 512, 1500 })
        {
            std::vector<float> left ((size_t) frames), right ((size_t) frames);
            fillWithDenormals (left.data(), frames);
            fillWithDenormals (right.data(), frames);

            const ScopedHostMode scope (hostMode);
            const auto before = FloatMode::ofThisThread();
            engine.process (left.data(), right.data(), frames, ToneSettings { 0.0f, 220.0f, 8.0f, -60.0f, 0.0f, -24.0f });
            EXPECT_EQ (FloatMode::ofThisThread(), before) << hostMode.name << ", " << frames << " frames";
        }
    }
}

TEST_P (FloatModeAfterProcessing, TheProcessorLeavesTheThreadsModeAsItFoundIt)
{
    TovrinAudioProcessor processor;
    processor.setVectorPath (GetParam());
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    for (const auto& hostMode : hostModes)
    {
        // Stereo as hosts give it, and the narrow and empty buffers it leaves alone.
        for (const auto& [channels, frames] : { std::pair { 2, 512 }, { 2, 0 }, { 1, 64 }, { 0, 64 } })
        {
            juce::AudioBuffer<float> buffer (channels, frames);
            for (int channel = 0; channel < channels; ++channel)
                fillWithDenormals (buffer.getWritePointer (channel), frames);

            const ScopedHostMode scope (hostMode);
            const auto before = FloatMode::ofThisThread();
            processor.processBlock (buffer, midi);
            EXPECT_EQ (FloatMode::ofThisThread(), before) << hostMode.name << ", " << channels << " channels of " << frames << " frames";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          FloatModeAfterProcessing,
                          ::testing::ValuesIn (allVectorPaths),
                          [] (const auto& info)
                          { return std::string (nameOf (info.param)); });
