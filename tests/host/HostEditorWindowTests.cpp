// The editor in a real window, as a DAW opens it: an X11 window on Linux, a
// Win32 window on Windows (under Wine in the Windows checks), both on a
// virtual display. What the window shows is read back from the display, as
// the editor last painted it, and compared with what it shows once the whole
// window has been made to repaint.

#include "HostEditorWindow.h"
#include "HostTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

namespace hosttest
{
namespace
{
using namespace Steinberg;
using namespace std::chrono_literals;
using vst3host::EditorWindow;
using vst3host::Image;

/** The colour our host window shows where the editor has not painted. */
constexpr std::uint32_t hostBackground = 0xff00ff;

std::size_t countPixels (const Image& image, std::uint32_t colour)
{
    return static_cast<std::size_t> (std::count (image.pixels.begin(), image.pixels.end(), colour));
}

/** Keeps a picture as a PNG file in the folder SONAVEL_TEST_PICTURES names, if
    it is set, for a person to look at. */
void keepPicture (const Image& image, const std::string& name)
{
    if (const auto* folder = std::getenv ("SONAVEL_TEST_PICTURES"))
    {
        const auto bytes = vst3host::encodePng (image);
        std::ofstream (std::string (folder) + "/" + name + ".png", std::ios::binary)
            .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    }
}

class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (EditorWindow::canOpenWindows()) << "these tests need a display (run them under xvfb-run)";
    }

    /** The window once the editor has painted all it has to: the event loop
        runs until the picture is whole (none of the host's background shows)
        and has stayed the same for half a second, or a minute has passed (a
        hang, not a slow machine). Where a condition is given, the picture must
        also meet it first. The wait adapts to a loaded machine instead of
        guessing a time. */
    template <typename Condition>
    static Image settledPicture (EditorWindow& window, Condition&& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        auto picture = window.capture();
        auto steadySince = std::chrono::steady_clock::now();

        while (std::chrono::steady_clock::now() < deadline)
        {
            window.runEventLoop (100ms);
            auto next = window.capture();

            if (next != picture || countPixels (next, hostBackground) != 0 || ! condition (next))
                steadySince = std::chrono::steady_clock::now();
            else if (std::chrono::steady_clock::now() - steadySince >= 500ms)
                return next;

            picture = std::move (next);
        }

        return picture;
    }

    static Image settledPicture (EditorWindow& window)
    {
        return settledPicture (window, [] (const Image&)
                               { return true; });
    }

    /** The window after it has been made to repaint all of itself. */
    static Image repaintedPicture (EditorWindow& window)
    {
        window.forceRepaint();
        window.runEventLoop (200ms);
        return settledPicture (window);
    }
};

TEST_F (EditorWindowTest, RepaintsByItselfWhenTheHostChangesAParameter)
{
    const auto plugin = makePlugin();
    EditorWindow window (*plugin);

    const auto before = settledPicture (window);
    EXPECT_EQ (countPixels (before, hostBackground), 0u) << "the editor leaves part of its window unpainted";

    // A forced repaint draws the same picture when nothing has changed, so it is
    // a fair reference for what the window should show.
    ASSERT_EQ (vst3host::countDifferentPixels (before, repaintedPicture (window)), 0u)
        << "the window changes when made to repaint though nothing changed";

    // The host moves two parameters from its controller side, as automation
    // shown in the editor or a generic host control does.
    plugin->controller().setParamNormalized (parameterNumber ("carrier"), normalisedValue (parameterRow ("carrier"), 1000.0f));
    plugin->controller().setParamNormalized (parameterNumber ("tone"), normalisedValue (parameterRow ("tone"), -6.0f));

    // Waiting for a change (with the same ten-second limit) lets a loaded
    // machine take its time; a window that never repaints still fails.
    const auto byItself = settledPicture (window, [&] (const Image& picture)
                                          { return picture != before; });
    const auto repainted = repaintedPicture (window);

    keepPicture (before, "editor-before-the-change");
    keepPicture (byItself, "editor-after-the-change-by-itself");
    keepPicture (repainted, "editor-after-the-change-repainted");

    RecordProperty ("pixelsChanged", static_cast<int> (vst3host::countDifferentPixels (before, byItself)));
    EXPECT_GT (vst3host::countDifferentPixels (before, repainted), 0u) << "the new values do not show even after a full repaint";
    EXPECT_GT (vst3host::countDifferentPixels (before, byItself), 0u) << "the window still shows the old values: the editor did not repaint by itself";
    EXPECT_EQ (vst3host::countDifferentPixels (byItself, repainted), 0u)
        << "what the editor painted by itself differs from a full repaint of the same values";
}

TEST_F (EditorWindowTest, LaysOutToTheSizeTheHostGivesIt)
{
    const auto plugin = makePlugin();
    EditorWindow window (*plugin);
    const auto opened = window.size();
    ASSERT_EQ (window.view().canResize(), kResultTrue);

    struct SizeCase
    {
        const char* name;
        int width, height;
    };

    const SizeCase sizes[] = {
        { "wider and taller", opened.getWidth() + 160, opened.getHeight() + 120 },
        { "narrower and shorter", opened.getWidth() - 40, opened.getHeight() - 60 },
        { "as opened", opened.getWidth(), opened.getHeight() },
    };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.name);
        const auto accepted = window.resize (size.width, size.height);
        const auto picture = settledPicture (window);

        ViewRect viewSize {};
        ASSERT_EQ (window.view().getSize (&viewSize), kResultOk);
        EXPECT_EQ (viewSize.getWidth(), accepted.getWidth());
        EXPECT_EQ (viewSize.getHeight(), accepted.getHeight());
        EXPECT_EQ (picture.width, accepted.getWidth());
        EXPECT_EQ (picture.height, accepted.getHeight());

        // The editor fills the whole window: none of the host's own background
        // shows, at the new edges or anywhere else.
        EXPECT_EQ (countPixels (picture, hostBackground), 0u) << "the editor did not lay out to " << accepted.getWidth() << " x " << accepted.getHeight();
    }

    // The host's own size constraint is the view's: asked for the size it
    // already has, it keeps it.
    ViewRect same = window.size();
    EXPECT_EQ (window.view().checkSizeConstraint (&same), kResultTrue);
    EXPECT_EQ (same.getWidth(), opened.getWidth());
    EXPECT_EQ (same.getHeight(), opened.getHeight());
}

TEST_F (EditorWindowTest, OpensAndClosesTwentyTimesAndBesideAnotherInstance)
{
    const auto plugin = makePlugin();
    Image first;

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        EditorWindow window (*plugin);
        const auto picture = settledPicture (window);

        EXPECT_EQ (countPixels (picture, hostBackground), 0u) << "the editor did not paint its window";

        if (round == 0)
            first = picture;
        else
            EXPECT_EQ (vst3host::countDifferentPixels (first, picture), 0u) << "the editor opens differently from the first time";
    }

    // Two instances, each with its editor open, on the same message thread.
    const auto other = makePlugin();
    other->controller().setParamNormalized (parameterNumber ("beat"), normalisedValue (parameterRow ("beat"), 40.0f));

    auto one = std::make_unique<EditorWindow> (*plugin);
    auto two = std::make_unique<EditorWindow> (*other);

    const auto onePicture = settledPicture (*one);
    const auto twoPicture = settledPicture (*two);
    EXPECT_EQ (vst3host::countDifferentPixels (first, onePicture), 0u);
    EXPECT_EQ (countPixels (twoPicture, hostBackground), 0u);
    EXPECT_GT (vst3host::countDifferentPixels (onePicture, twoPicture), 0u) << "the second instance's editor does not show its own values";

    // Closing one leaves the other working: back at its default, it shows what
    // the first showed.
    one.reset();
    const auto beat = parameterNumber ("beat");
    for (const auto& parameter : other->parameters())
        if (parameter.id == beat)
            other->controller().setParamNormalized (beat, parameter.defaultNormalizedValue);
    const auto twoAfter = settledPicture (*two, [&] (const Image& picture)
                                          { return picture != twoPicture; });
    EXPECT_EQ (vst3host::countDifferentPixels (first, twoAfter), 0u) << "the second editor does not follow its instance after the first closed";
}

//==============================================================================
// The audio thread beside a busy message thread. A host calls process() on its
// audio thread whatever the editor is doing on the message thread: a process
// call that waits for the message thread is a dropout.

/** One block, on a thread of its own as a host's audio thread. */
void processOnAnAudioThread (AudioStream& audio)
{
    std::thread audioThread ([&]
                             { EXPECT_TRUE (audio.processNextBlock()); });
    audioThread.join();
}

void printWorstCall (const char* test, const AudioStream& audio)
{
    std::printf ("[ figures  ] %s: %d blocks of %.2f ms, the longest process call %.3f ms\n",
                 test,
                 audio.blocks.load(),
                 AudioStream::blockSeconds * 1000.0,
                 audio.worstSeconds * 1000.0);
}

/** A host whose handling of an edit takes its time: the first performEdit holds
    the thread that called it (the editor's message thread) until release() or,
    at the latest, the time limit. The limit only ends a test that fails (or
    gives a slow machine time to handle the click); it is not the test. */
class SlowEdit
{
public:
    static constexpr auto limit = 60s;

    void hold()
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (entered)
            return;

        entered = true;
        changed.notify_all();
        timedOut = ! changed.wait_for (lock, limit, [this]
                                       { return released; });
    }

    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, limit, [this]
                                 { return entered; });
    }

    /** Lets the message thread go; true if it was still being held. */
    bool release()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released = true;
        changed.notify_all();
        return entered && ! timedOut;
    }

    bool wasEntered()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return entered;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false, timedOut = false;
};

/** Where a click moves the Carrier slider: the generic editor's second row, the
    middle of its slider. */
constexpr int carrierSliderX = 210, carrierSliderY = 60;

TEST_F (EditorWindowTest, AudioThreadDoesNotWaitWhileAnEditHoldsTheMessageThread)
{
    const auto plugin = makePlugin();
    AudioStream audio (*plugin);
    EditorWindow window (*plugin);
    settledPicture (window);

    // The user clicks the Carrier slider; the editor tells the host (performEdit)
    // from inside the parameter's listeners, and the host takes its time there.
    SlowEdit slowEdit;
    plugin->handler().setPerformEditHook ([&] (const vst3host::ComponentHandler::Edit&)
                                          { slowEdit.hold(); });

    // Meanwhile the host's audio thread automates every parameter on every block.
    constexpr int blocks = 200;
    std::atomic<bool> audioDone { false };
    bool allAccepted = true, heldThroughout = false;

    std::thread audioThread ([&]
                             {
                                 if (slowEdit.waitUntilHeld())
                                     for (int block = 0; block < blocks; ++block)
                                         allAccepted = audio.processNextBlock() && allAccepted;

                                 heldThroughout = slowEdit.release();
                                 audioDone = true; });

    window.click (carrierSliderX, carrierSliderY);

    while (! audioDone)
        window.runEventLoop (20ms);

    audioThread.join();
    plugin->handler().setPerformEditHook ({});
    printWorstCall ("with the message thread held inside performEdit", audio);

    ASSERT_TRUE (slowEdit.wasEntered()) << "the click on the Carrier slider made no performEdit";
    EXPECT_EQ (audio.blocks.load(), blocks);
    EXPECT_TRUE (allAccepted);
    EXPECT_TRUE (heldThroughout) << "the audio thread could not finish its blocks while the message thread was inside performEdit: it waited for it";
    EXPECT_TRUE (audio.matchesReference());
}

TEST_F (EditorWindowTest, AudioStaysTheReferenceWhileTheEditorOpensAndCloses)
{
    const auto plugin = makePlugin();
    AudioStream audio (*plugin);
    std::atomic<bool> editorDone { false };
    bool allAccepted = true;

    // The audio thread runs from before the first opening to after the last
    // closing, a block at a time as the sound card asks for them. (That it takes
    // no lock meanwhile, and so cannot wait, the real-time tests count.)
    std::thread audioThread ([&]
                             {
                                 const auto start = std::chrono::steady_clock::now();
                                 const std::chrono::duration<double> blockDuration (AudioStream::blockSeconds);

                                 while (! editorDone || audio.blocks < 50)
                                 {
                                     allAccepted = audio.processNextBlock() && allAccepted;
                                     std::this_thread::sleep_until (start + audio.blocks.load() * blockDuration);
                                 } });

    for (int round = 0; round < 10; ++round)
    {
        EditorWindow window (*plugin);
        window.runEventLoop (50ms);
    }

    editorDone = true;
    audioThread.join();
    printWorstCall ("with the editor opening and closing", audio);

    EXPECT_TRUE (allAccepted);
    EXPECT_TRUE (audio.matchesReference());
}

/** The values a saved state holds, by parameter ID. */
::testing::AssertionResult stateHolds (const std::vector<std::uint8_t>& state, const TestSettings& settings)
{
    const std::string text (state.begin(), state.end());

    for (const auto& row : parameterTable)
    {
        const std::regex element ("<PARAM id=\"" + std::string (row.id) + "\" value=\"([^\"]*)\"/>");
        std::smatch value;

        if (! std::regex_search (text, value, element))
            return ::testing::AssertionFailure() << "the state has no value for " << row.id;

        if (const auto expected = valueAfterHostChange (row, settings.*row.setting); std::stof (value[1]) != expected)
            return ::testing::AssertionFailure() << row.id << " is " << value[1] << " in the state, not " << expected;
    }

    return ::testing::AssertionSuccess();
}

TEST_F (EditorWindowTest, ShowsTheHostsAutomationWithoutSendingItBack)
{
    const auto plugin = makePlugin();
    AudioStream audio (*plugin);
    EditorWindow window (*plugin);
    const auto before = settledPicture (window);

    // Automation of every parameter arrives on the host's audio thread. Once the
    // message thread has run, the editor shows the new values by itself, as it
    // would after a full repaint.
    processOnAnAudioThread (audio);
    const auto byItself = settledPicture (window, [&] (const Image& picture)
                                          { return picture != before; });
    const auto repainted = repaintedPicture (window);
    EXPECT_GT (vst3host::countDifferentPixels (before, byItself), 0u) << "the editor still shows the values from before the automation";
    EXPECT_EQ (vst3host::countDifferentPixels (byItself, repainted), 0u) << "the editor shows other values than a full repaint does";

    // Hosts show the same values in their controller, whether the transport plays
    // or not: right after the audio thread's block, before the message thread has
    // told anyone of it, and before the next block.
    const auto setInController = [&] (const TestSettings& settings)
    {
        for (const auto& row : parameterTable)
            plugin->controller().setParamNormalized (parameterNumber (row.id), normalisedValue (row, settings.*row.setting));
    };

    for (const bool playing : { true, false })
    {
        audio.setPlaying (playing);
        processOnAnAudioThread (audio);
        setInController (automatedSettings (audio.blocks - 1));
        setInController (automatedSettings (audio.blocks));
        processOnAnAudioThread (audio);
    }

    // Reading the state tells the listeners of whatever is still waiting, here.
    // The state holds the last values, and the host got none of its own changes
    // back as edits.
    EXPECT_TRUE (stateHolds (plugin->getState(), automatedSettings (audio.blocks - 1)));
    window.runEventLoop (100ms);

    for (const auto& edit : plugin->handler().edits())
        ADD_FAILURE() << "the host received an edit of parameter " << edit.id << " it sent itself";
}

TEST_F (EditorWindowTest, StateRestoredRightAfterAutomationTakesEveryValue)
{
    // With the editor open, this thread is the message thread: while it does not
    // run its event loop, the listeners have not heard of the automation when
    // the host restores the state.
    const auto plugin = makePlugin();
    AudioStream audio (*plugin);
    EditorWindow window (*plugin);
    settledPicture (window);

    const auto saved = plugin->getState();
    processOnAnAudioThread (audio);
    ASSERT_EQ (plugin->setState (saved), kResultTrue);

    EXPECT_TRUE (stateHolds (plugin->getState(), TestSettings {})) << "a value the state restores was left at its automated value";
}

} // namespace
} // namespace hosttest
