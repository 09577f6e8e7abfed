// The end of an instance as hosts bring it about: from a thread of the host's
// own that is not the message thread (some hosts release plug-ins on a worker
// thread), the controller and the component in either order, while the audio
// thread still automates all six parameters and bypass, and with the editor
// opened and closed before. The module's timer delivers the host's automation
// to the parameters' listeners on the message thread meanwhile: no delivery may
// reach a controller, a listener or a component that has gone. The sanitized
// builds report any such access; the audio up to the last block must stay the
// reference's, bit for bit.

#include "HostEditorWindow.h"
#include "HostTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace hosttest
{
namespace
{
using namespace std::chrono_literals;

struct TeardownCase
{
    const char* name;
    bool controllerFirst; ///< the controller goes while the audio still runs
    bool editorOpened; ///< the editor was open while the audio ran, and closed first
};

class Teardown : public ::testing::TestWithParam<TeardownCase>
{
protected:
    /** Runs the message thread's messages until the condition holds (a
        minute at most: a hang, not a slow machine). */
    template <typename Condition>
    static bool runMessagesUntil (Condition&& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            vst3host::EditorWindow::runMessages (5ms);
        }

        return true;
    }
};

TEST_P (Teardown, FromAHostThreadWhileTheAudioRunsReachesNothingThatHasGone)
{
    const auto& teardown = GetParam();

    // Enough rounds for the timer's 20-ms ticks to fall at every point of the
    // host thread's calls now and then.
    constexpr int rounds = 12;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        auto plugin = makePlugin();
        AudioStream audio (*plugin, AudioStream::Bypass::automated);
        std::atomic<bool> stopAudio { false }, audioStopped { false }, hostDone { false };
        bool allAccepted = true;

        // A sound card's pace: a block every 5.3 ms, so that the timer ticks
        // between blocks as it does in a session.
        std::thread audioThread ([&]
                                 {
                                     const auto start = std::chrono::steady_clock::now();
                                     const std::chrono::duration<double> blockDuration (AudioStream::blockSeconds);

                                     while (! stopAudio)
                                     {
                                         allAccepted = audio.processNextBlock() && allAccepted;
                                         std::this_thread::sleep_until (start + audio.blocks.load() * blockDuration);
                                     }

                                     audioStopped = true; });

        // The audio runs a few blocks before the host ends the instance; with
        // the editor open meanwhile if the case says so. A host closes the
        // editor on the message thread before it lets the controller go.
        constexpr int startBlocks = 12;

        if (teardown.editorOpened)
        {
            vst3host::EditorWindow window (*plugin);

            while (audio.blocks.load() < startBlocks)
                window.runEventLoop (5ms);
        }
        else
        {
            EXPECT_TRUE (runMessagesUntil ([&]
                                           { return audio.blocks.load() >= startBlocks; }))
                << "the audio thread did not start";
        }

        // The host's thread ends the instance; the message thread goes on
        // running its messages (the module's timer among them) until it is done.
        std::thread hostThread ([&]
                                {
                                    const auto stopTheAudio = [&]
                                    {
                                        stopAudio = true;
                                        while (! audioStopped)
                                            std::this_thread::sleep_for (1ms);
                                    };

                                    if (teardown.controllerFirst)
                                    {
                                        // Bypass and the other parameters keep changing for
                                        // four timer periods after the controller has gone.
                                        plugin->releaseController();
                                        const auto last = audio.blocks.load() + 16;
                                        while (audio.blocks.load() < last)
                                            std::this_thread::sleep_for (1ms);
                                        stopTheAudio();
                                        plugin->releaseComponent();
                                    }
                                    else
                                    {
                                        stopTheAudio();
                                        plugin->releaseComponent();
                                        plugin->releaseController();
                                    }

                                    hostDone = true; });

        EXPECT_TRUE (runMessagesUntil ([&]
                                       { return hostDone.load(); }))
            << "the host thread did not end the instance within a minute";
        hostThread.join();
        audioThread.join();

        EXPECT_TRUE (allAccepted);
        EXPECT_TRUE (audio.matchesReference()) << "after " << audio.blocks.load() << " blocks";
    }
}

// The editor's cases open a window, so their names say Editor: they run where
// the editor tests do, on a display.
const TeardownCase teardownCases[] = {
    { "ControllerFirst", true, false },
    { "ComponentFirst", false, false },
    { "ControllerFirstAfterTheEditor", true, true },
    { "ComponentFirstAfterTheEditor", false, true },
};

INSTANTIATE_TEST_SUITE_P (AnyOrder, Teardown, ::testing::ValuesIn (teardownCases), [] (const auto& info)
                          { return std::string (info.param.name); });

} // namespace
} // namespace hosttest
