#pragma once

#include "HostPlugin.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vst3host
{

/** A picture of a window: width × height pixels, row by row from the top, each
    0x00RRGGBB. */
struct Image
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at (int x, int y) const { return pixels[static_cast<std::size_t> (y) * static_cast<std::size_t> (width) + static_cast<std::size_t> (x)]; }
    bool operator== (const Image& other) const { return width == other.width && height == other.height && pixels == other.pixels; }
    bool operator!= (const Image& other) const { return ! (*this == other); }
};

/** How many pixels of two pictures of the same size differ (all of them if the
    sizes differ). */
std::size_t countDifferentPixels (const Image& a, const Image& b);

/** The picture as the bytes of an 8-bit RGB PNG file (zlib's deflate). */
std::vector<std::uint8_t> encodePng (const Image& image);

//==============================================================================
/** The plug-in's editor in a real top-level window of the system's own (an X11
    window on Linux, a Win32 window on Windows), set up as a DAW does it: the
    controller's "editor" view, isPlatformTypeSupported for the native type, the
    window made at getSize, the view given our IPlugFrame (which answers
    resizeView, and on Linux is the IRunLoop the view registers its file
    descriptors and timers with), attached to the window and mapped. The
    destructor calls removed() and closes the window.

    Everything happens on the thread that made the window, which is the
    editor's message thread; the editor only moves while runEventLoop runs.
    Throws HostError if there is no display or the view refuses a step. */
class EditorWindow
{
public:
    explicit EditorWindow (Plugin& plugin);
    ~EditorWindow();

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    /** Runs the event loop (the window's and the editor's messages, the view's
        file descriptors and timers) for the given time. */
    void runEventLoop (std::chrono::milliseconds duration);

    /** Runs this thread's messages for the given time with no window open, as a
        host's message thread does between editors: the plug-in's timers and
        other messages (Windows), the run loop's file descriptors and timers a
        view registered and left (Linux, where the plug-in otherwise keeps a
        message thread of its own). */
    static void runMessages (std::chrono::milliseconds duration);

    /** The window's pixels as they stand now, as the editor last painted them:
        reading them makes nothing repaint. */
    Image capture() const;

    /** Invalidates the whole window and its children, as uncovering it would, and
        lets the editor paint the lot. */
    void forceRepaint();

    /** A click of the left mouse button at a point of the client area: the press
        and the release go to the editor's window under that point, as the
        system's own events do. The editor sees them while runEventLoop runs. */
    void click (int x, int y);

    /** The host resizing the window, as a user dragging its edge does: the size is
        put to checkSizeConstraint, the window takes the size the view accepts, and
        onSize tells the view. Returns that size. */
    Steinberg::ViewRect resize (int width, int height);

    /** The size the window has now (the client area). */
    Steinberg::ViewRect size() const;

    /** The view, as attached. */
    Steinberg::IPlugView& view() const { return *plugView; }

    /** The system's name for the view's platform type ("X11EmbedWindowID" or "HWND"). */
    static Steinberg::FIDString platformType();

    /** Whether a window can be opened here at all (a display on Linux). */
    static bool canOpenWindows();

    class Native;

private:
    class Frame;

    std::unique_ptr<Native> native;
    Steinberg::IPtr<Frame> frame;
    Steinberg::IPtr<Steinberg::IPlugView> plugView;
};

} // namespace vst3host
