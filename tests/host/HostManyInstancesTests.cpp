// Many instances at once, as a DAW with parallel tracks runs them: 32 instances
// of the module in one process, each with its own settings, processed on four
// audio threads while another thread saves and restores their states and edits
// their parameters through the controllers. Every instance's output must be
// bit for bit its own reference; the sanitized builds run it too.

#include "HostTestSupport.h"

#include <atomic>
#include <thread>

namespace hosttest
{
namespace
{
using namespace Steinberg;

constexpr int numInstances = 32, numAudioThreads = 4, blockSize = 128, numBlocks = 160;
constexpr double sampleRate = 48000.0;

TestSettings settingsOfInstance (int index)
{
    TestSettings settings;
    settings.input = -6.0f + 0.5f * static_cast<float> (index % 9);
    settings.carrier = 100.0f + 27.3f * static_cast<float> (index);
    settings.beat = 1.0f + 1.1f * static_cast<float> (index);
    settings.tone = -40.0f + 1.2f * static_cast<float> (index);
    settings.mix = 3.0f * static_cast<float> (index);
    settings.output = -9.0f + 0.6f * static_cast<float> (index % 20);
    return settings;
}

TEST (HostManyInstances, ThirtyTwoInstancesOnFourThreadsEachSoundAsTheirOwnReference)
{
    std::vector<std::unique_ptr<StereoSession>> sessions;
    for (int i = 0; i < numInstances; ++i)
        sessions.push_back (std::make_unique<StereoSession> (sampleRate, blockSize, Signal::noise));

    // Each instance gets its settings with its first block, before the other
    // thread starts: a state it saved before that block would bring the defaults
    // back.
    for (int i = 0; i < numInstances; ++i)
    {
        vst3host::ParameterChanges changes;
        addSettings (changes, settingsOfInstance (i));
        sessions[static_cast<std::size_t> (i)]->run (blockSize, &changes);
    }

    std::atomic<bool> audioDone { false };
    std::atomic<int> stateRounds { 0 };

    // The host's other thread: saves and restores each instance's state and
    // sets each parameter to the value its controller shows, which leaves every
    // instance's settings as they are.
    std::thread other ([&]
                       {
                           for (int round = 0; ! audioDone.load(); ++round)
                           {
                               auto& plugin = sessions[static_cast<std::size_t> (round % numInstances)]->plugin();
                               const auto state = plugin.getState();
                               EXPECT_EQ (plugin.setState (state), kResultTrue);

                               for (const auto& row : parameterTable)
                               {
                                   const auto id = parameterNumber (row.id);
                                   plugin.controller().setParamNormalized (id, plugin.controller().getParamNormalized (id));
                               }

                               ++stateRounds;
                           } });

    std::vector<std::thread> audio;
    for (int t = 0; t < numAudioThreads; ++t)
    {
        audio.emplace_back ([&, t]
                            {
                                for (int block = 1; block < numBlocks; ++block)
                                    for (int i = t; i < numInstances; i += numAudioThreads)
                                        sessions[static_cast<std::size_t> (i)]->run (blockSize); });
    }

    for (auto& thread : audio)
        thread.join();
    audioDone = true;
    other.join();

    EXPECT_GT (stateRounds.load(), 0);

    for (int i = 0; i < numInstances; ++i)
    {
        auto& session = *sessions[static_cast<std::size_t> (i)];
        std::array<std::vector<float>, 2> expected { session.in[0], session.in[1] };
        ToneReference reference (sampleRate);
        reference.process (settingsOfInstance (i), expected[0].data(), expected[1].data(), expected[0].size());

        EXPECT_TRUE (sameSamples (session.out[0], expected[0])) << "instance " << i << ", left";
        EXPECT_TRUE (sameSamples (session.out[1], expected[1])) << "instance " << i << ", right";
    }
}
} // namespace
} // namespace hosttest
