// The editor's window on Linux: an X11 top-level window of our own that the
// view embeds in, and the host's run loop (Steinberg::Linux::IRunLoop) the view
// registers its file descriptors and timers with. Xlib is loaded when a window
// is first asked for, as JUCE loads it, so that the tool needs nothing beyond
// glibc to start (the portable build's rule) and runs without X for everything
// else.

#include "HostNativeWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>

namespace Steinberg
{
DEF_CLASS_IID (Linux::IEventHandler)
DEF_CLASS_IID (Linux::ITimerHandler)
DEF_CLASS_IID (Linux::IRunLoop)
} // namespace Steinberg

namespace vst3host
{
namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

/** The process's one run loop, as a host has one message loop for all its
    windows: every view registers with it whichever frame it asks, and any
    window's runEventLoop serves them all. It lives as long as the process, so
    its reference counting does nothing. */
class RunLoop : public Linux::IRunLoop
{
public:
    static RunLoop& instance()
    {
        static RunLoop loop;
        return loop;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr || fd < 0)
            return kInvalidArgument;

        fileHandlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override { return removeAll (fileHandlers, handler); }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;

        const auto interval = std::chrono::milliseconds (milliseconds);
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override { return removeAll (timers, handler); }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    /** One pass of the loop: waits for the registered descriptors, the given X
        connection (whose events the caller drains) and the next timer, at most
        until the deadline and never more than 10 ms, then calls each handler
        that is due. A handler may register and unregister handlers while it
        runs: each call is checked against the registrations of that moment. */
    void runOnce (Clock::time_point deadline, int displayFd)
    {
        const auto now = Clock::now();
        auto wakeUp = std::min (deadline, now + std::chrono::milliseconds (10));

        for (const auto& timer : timers)
            wakeUp = std::min (wakeUp, timer.due);

        std::vector<pollfd> descriptors;
        for (const auto& entry : fileHandlers)
            descriptors.push_back ({ entry.fd, POLLIN, 0 });
        descriptors.push_back ({ displayFd, POLLIN, 0 });

        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds> (wakeUp - now).count();
        ::poll (descriptors.data(), descriptors.size(), static_cast<int> (std::max<long long> (timeout, 0)));

        for (const auto& descriptor : descriptors)
        {
            if ((descriptor.revents & (POLLIN | POLLERR | POLLHUP)) == 0 || descriptor.fd == displayFd)
                continue;

            const auto registered = fileHandlers;
            for (const auto& entry : registered)
                if (entry.fd == descriptor.fd && isRegistered (entry))
                    entry.handler->onFDIsSet (entry.fd);
        }

        const auto timersNow = timers;
        for (const auto& timer : timersNow)
        {
            auto registered = std::find_if (timers.begin(), timers.end(), [&] (const auto& t)
                                            { return t.handler == timer.handler; });

            if (registered == timers.end() || registered->due > Clock::now())
                continue;

            registered->due = Clock::now() + registered->interval;
            timer.handler->onTimer();
        }
    }

private:
    struct FileHandler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    std::vector<FileHandler> fileHandlers;
    std::vector<Timer> timers;

    /** Takes every registration of the handler out; kResultFalse if it had none. */
    template <typename Registrations, typename Handler>
    static tresult removeAll (Registrations& registrations, Handler* handler)
    {
        const auto before = registrations.size();
        registrations.erase (std::remove_if (registrations.begin(), registrations.end(), [handler] (const auto& entry)
                                             { return entry.handler == handler; }),
                             registrations.end());
        return registrations.size() < before ? kResultTrue : kResultFalse;
    }

    bool isRegistered (const FileHandler& entry) const
    {
        return std::any_of (fileHandlers.begin(), fileHandlers.end(), [&] (const auto& e)
                            { return e.handler == entry.handler && e.fd == entry.fd; });
    }
};

/** The Xlib functions the window uses, from libX11.so.6 loaded at first use;
    null members if it is not there. */
#define SONAVEL_XLIB_FUNCTIONS(function)                                                                                      \
    function (XInitThreads) function (XOpenDisplay) function (XCreateSimpleWindow) function (XStoreName)                      \
        function (XSelectInput) function (XMapWindow) function (XNextEvent) function (XPending)                               \
            function (XDestroyWindow) function (XSync) function (XResizeWindow) function (XGetWindowAttributes)               \
                function (XGetImage) function (XQueryTree) function (XFree) function (XClearArea) function (XSetErrorHandler) \
                    function (XTranslateCoordinates) function (XSendEvent) function (XFlush)

struct Xlib
{
#define SONAVEL_XLIB_MEMBER(name) decltype (&::name) name = nullptr;
    SONAVEL_XLIB_FUNCTIONS (SONAVEL_XLIB_MEMBER)
#undef SONAVEL_XLIB_MEMBER

    Display* display = nullptr;

    /** The Composite extension's XCompositeRedirectWindow, from libXcomposite.so.1,
        where the library and the server have it (null otherwise). */
    void (*redirectWindow) (Display*, Window, int) = nullptr;

    Xlib()
    {
        auto* const library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return;

        bool complete = true;
#define SONAVEL_XLIB_LOAD(name)                                        \
    name = reinterpret_cast<decltype (name)> (dlsym (library, #name)); \
    complete = complete && name != nullptr;
        SONAVEL_XLIB_FUNCTIONS (SONAVEL_XLIB_LOAD)
#undef SONAVEL_XLIB_LOAD

        if (! complete)
            return;

        // The plug-in talks to the same server on connections of its own, from
        // its own threads too. A plug-in's X errors are the host's to handle,
        // and Xlib's own handler ends the process: like the desktop toolkits
        // hosts are built on, ours lets them pass (JUCE, for one, sets window
        // manager properties whose atoms a bare X server without a window
        // manager does not have, and reads them back).
        if (XInitThreads() != 0)
        {
            XSetErrorHandler ([] (Display*, XErrorEvent*)
                              { return 0; });
            display = XOpenDisplay (nullptr);
        }

        using QueryExtension = Bool (*) (Display*, int*, int*);
        auto* const composite = display != nullptr ? dlopen ("libXcomposite.so.1", RTLD_LAZY | RTLD_LOCAL) : nullptr;
        auto* const query = composite != nullptr ? reinterpret_cast<QueryExtension> (dlsym (composite, "XCompositeQueryExtension")) : nullptr;
        int event = 0, error = 0;

        if (query != nullptr && query (display, &event, &error))
            redirectWindow = reinterpret_cast<decltype (redirectWindow)> (dlsym (composite, "XCompositeRedirectWindow"));
    }
};

/** Xlib and the process's one connection to the display (null if either is
    missing), made on first use. */
const Xlib& x11()
{
    static const Xlib xlib;
    return xlib;
}

Display* display() { return x11().display; }

/** The colour our window shows where the editor has not painted. */
constexpr unsigned long hostBackground = 0xff00ff;

void drainEvents()
{
    while (x11().XPending (display()) > 0)
    {
        XEvent event;
        x11().XNextEvent (display(), &event);
    }
}

} // namespace

//==============================================================================
struct EditorWindow::Native::State
{
    Window window = 0;
    int column = 0;
};

bool EditorWindow::Native::canOpenWindows()
{
    return display() != nullptr;
}

FIDString EditorWindow::Native::platformType() { return kPlatformTypeX11EmbedWindowID; }

EditorWindow::Native::Native (const ViewRect& size)
    : state (std::make_unique<State>())
{
    auto* const connection = display();

    if (connection == nullptr)
        throw HostError ("no X display to open the editor window on (libX11.so.6 missing, or DISPLAY not set or not answering)");

    state->column = takeScreenColumn();
    state->window = x11().XCreateSimpleWindow (connection, DefaultRootWindow (connection), state->column * screenColumnWidth, 0, static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()), 0, 0, hostBackground);
    x11().XStoreName (connection, state->window, "Sonavel Studio FX");

    // The window and the editor inside it draw into a picture of their own
    // (automatic redirection), which the server copies to the screen: reading
    // it gives what the editor painted even where another program's window,
    // on the same display, lies over ours.
    if (x11().redirectWindow != nullptr)
        x11().redirectWindow (connection, state->window, 0 /* CompositeRedirectAutomatic */);
    x11().XSelectInput (connection, state->window, StructureNotifyMask);
    x11().XMapWindow (connection, state->window);

    // The window is on screen before the view goes into it.
    for (;;)
    {
        XEvent event;
        x11().XNextEvent (connection, &event);
        if (event.type == MapNotify && event.xmap.window == state->window)
            break;
    }
}

EditorWindow::Native::~Native()
{
    returnScreenColumn (state->column);
    x11().XDestroyWindow (display(), state->window);
    x11().XSync (display(), False);
    drainEvents();
}

void* EditorWindow::Native::parentHandle() const { return reinterpret_cast<void*> (state->window); }

FUnknown* EditorWindow::Native::runLoop() { return &RunLoop::instance(); }

void EditorWindow::Native::resizeClientArea (const ViewRect& size)
{
    x11().XResizeWindow (display(), state->window, static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()));
    x11().XSync (display(), False);
}

ViewRect EditorWindow::Native::clientSize() const
{
    XWindowAttributes attributes {};
    x11().XGetWindowAttributes (display(), state->window, &attributes);
    return { 0, 0, attributes.width, attributes.height };
}

void EditorWindow::Native::runEventLoop (std::chrono::milliseconds duration)
{
    const auto deadline = Clock::now() + duration;

    do
    {
        drainEvents();
        RunLoop::instance().runOnce (deadline, ConnectionNumber (display()));
    } while (Clock::now() < deadline);

    drainEvents();
}

void EditorWindow::Native::runMessages (std::chrono::milliseconds duration)
{
    const auto deadline = Clock::now() + duration;

    do
        RunLoop::instance().runOnce (deadline, -1); // poll ignores the negative descriptor
    while (Clock::now() < deadline);
}

Image EditorWindow::Native::capture() const
{
    auto* const connection = display();
    x11().XSync (connection, False);

    const auto size = clientSize();
    auto* const pixels = x11().XGetImage (connection, state->window, 0, 0, static_cast<unsigned> (size.getWidth()), static_cast<unsigned> (size.getHeight()), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        throw HostError ("could not read the editor window's pixels");

    // The server's pixel layout, whatever it is, as 8-bit red, green and blue.
    const auto channel = [] (unsigned long pixel, unsigned long mask) -> std::uint32_t
    {
        if (mask == 0)
            return 0;
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        return static_cast<std::uint32_t> (((pixel & mask) >> shift) * 255 / (mask >> shift));
    };

    Image image;
    image.width = size.getWidth();
    image.height = size.getHeight();
    image.pixels.reserve (static_cast<std::size_t> (image.width) * static_cast<std::size_t> (image.height));

    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const auto pixel = XGetPixel (pixels, x, y);
            image.pixels.push_back ((channel (pixel, pixels->red_mask) << 16) | (channel (pixel, pixels->green_mask) << 8)
                                    | channel (pixel, pixels->blue_mask));
        }

    XDestroyImage (pixels);
    return image;
}

void EditorWindow::Native::invalidateAll()
{
    auto* const connection = display();

    // Our window and every window inside it (the editor's) get an Expose event
    // for the whole of themselves.
    std::vector<Window> windows { state->window };

    for (std::size_t index = 0; index < windows.size(); ++index)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;

        if (x11().XQueryTree (connection, windows[index], &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            windows.insert (windows.end(), children, children + count);
            x11().XFree (children);
        }
    }

    for (const auto window : windows)
        x11().XClearArea (connection, window, 0, 0, 0, 0, True);

    x11().XSync (connection, False);
}

void EditorWindow::Native::click (int x, int y)
{
    auto* const connection = display();

    // The innermost window under the point (the editor's own), and the point in it.
    auto target = state->window;

    for (;;)
    {
        // The child of the window under the point (translating into the window
        // itself names it), then the point in that child.
        Window child = 0, unused = 0;
        int childX = 0, childY = 0;

        if (x11().XTranslateCoordinates (connection, target, target, x, y, &childX, &childY, &child) == 0 || child == 0)
            break;

        x11().XTranslateCoordinates (connection, target, child, x, y, &childX, &childY, &unused);
        target = child;
        x = childX;
        y = childY;
    }

    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = connection;
        event.xbutton.window = target;
        event.xbutton.root = DefaultRootWindow (connection);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        x11().XSendEvent (connection, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }

    x11().XFlush (connection);
}

} // namespace vst3host
