#pragma once

#include "HostEditorWindow.h"

namespace vst3host
{

/** What an EditorWindow needs of the system: a top-level window whose client
    area the view goes into, its event loop, and its pixels. One implementation
    a system (HostNativeWindowLinux.cpp, HostNativeWindowWindows.cpp). */
class EditorWindow::Native
{
public:
    /** Opens and shows a window whose client area has the given size. Throws
        HostError if it cannot. */
    explicit Native (const Steinberg::ViewRect& size);
    ~Native();

    Native (const Native&) = delete;
    Native& operator= (const Native&) = delete;

    static bool canOpenWindows();
    static Steinberg::FIDString platformType();

    /** The parent handed to IPlugView::attached (an X11 Window, an HWND). */
    void* parentHandle() const;

    /** The host's run loop, for the systems whose views ask their frame for one
        (Linux); null elsewhere. */
    Steinberg::FUnknown* runLoop();

    void resizeClientArea (const Steinberg::ViewRect& size);
    Steinberg::ViewRect clientSize() const;
    void runEventLoop (std::chrono::milliseconds duration);
    static void runMessages (std::chrono::milliseconds duration);
    Image capture() const;
    void invalidateAll();
    void click (int x, int y);

private:
    struct State;
    std::unique_ptr<State> state;

    /** Windows open at once stand side by side, each in a column of the screen of
        its own, so that none covers another and each one's pixels are its own. */
    static constexpr int screenColumnWidth = 600;
    static int takeScreenColumn();
    static void returnScreenColumn (int column);
};

} // namespace vst3host
