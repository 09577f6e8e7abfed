// The editor in a real window, as a DAW opens it: an X11 window on Linux, a
// Win32 window on Windows (under Wine in the Windows checks), both on a
// virtual display. What the window shows is read back from the display, as
// the editor last painted it, and compared with what it shows once the whole
// window has been made to repaint.

#include "HostEditorWindow.h"
#include "HostTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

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
        and has stayed the same for half a second, or ten seconds have passed.
        Where a condition is given, the picture must also meet it first. The
        wait adapts to a loaded machine instead of guessing a time. */
    template <typename Condition>
    static Image settledPicture (EditorWindow& window, Condition&& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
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

} // namespace
} // namespace hosttest
