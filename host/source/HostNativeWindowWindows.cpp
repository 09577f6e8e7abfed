// The editor's window on Windows: a top-level Win32 window of our own whose
// client area the view's HWND goes into, and the thread's message loop.

#include "HostNativeWindow.h"

#include <windows.h>

namespace vst3host
{
namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;

const wchar_t* const windowClassName = L"SonavelHostEditorWindow";

/** The colour our window shows where the editor has not painted. */
constexpr COLORREF hostBackground = RGB (255, 0, 255);

// The class is registered once per process, on the first call. The outcome is kept, so after a
// failure each later call throws again without a new attempt.
const wchar_t* registerWindowClass()
{
    static const bool registered = []
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.hCursor = LoadCursorW (nullptr, reinterpret_cast<LPCWSTR> (IDC_ARROW));
        // Once registration succeeds the system owns this brush, so it must not be deleted here.
        windowClass.hbrBackground = CreateSolidBrush (hostBackground);
        windowClass.lpszClassName = windowClassName;
        return RegisterClassExW (&windowClass) != 0;
    }();

    if (! registered)
        throw HostError ("could not register the editor window's class");

    return windowClassName;
}

// WS_CLIPCHILDREN keeps the background fill from painting over the editor's child window.
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

/** The window size whose client area has the given size. */
RECT outerRect (const ViewRect& size)
{
    // The rectangle grows outwards from the client area, so left and top usually turn negative and
    // callers must subtract. With 8-pixel side borders, a width of 400 gives left -8 and right
    // 408, hence 416.
    RECT rect { 0, 0, size.getWidth(), size.getHeight() };
    AdjustWindowRectEx (&rect, windowStyle, FALSE, 0);
    return rect;
}

// The null window filter takes messages for all of the calling thread's windows, the plug-in's
// included. It returns as soon as the queue is empty and does not wait.
void dispatchPendingMessages()
{
    MSG message;
    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
}

} // namespace

//==============================================================================
struct EditorWindow::Native::State
{
    HWND window = nullptr;
    // Kept so that the destructor can hand the same column back.
    int column = 0;
};

bool EditorWindow::Native::canOpenWindows() { return GetDesktopWindow() != nullptr; }

FIDString EditorWindow::Native::platformType() { return kPlatformTypeHWND; }

EditorWindow::Native::Native (const ViewRect& size)
    : state (std::make_unique<State>())
{
    const auto outer = outerRect (size);
    state->column = takeScreenColumn();
    // The column sets the horizontal position: column 2 starts at x = 1200. Width and height are
    // those of the outer window, borders and title bar included.
    state->window = CreateWindowExW (0, registerWindowClass(), L"Sonavel Studio FX", windowStyle, state->column * screenColumnWidth, 0, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    if (state->window == nullptr)
        throw HostError ("could not create the editor window (error " + std::to_string (GetLastError()) + ")");

    ShowWindow (state->window, SW_SHOWNORMAL);
    // Paints at once instead of waiting for a message loop, so the background is there before a
    // view is attached.
    UpdateWindow (state->window);
    dispatchPendingMessages();
}

EditorWindow::Native::~Native()
{
    returnScreenColumn (state->column);
    // Destroys the child windows too, and works only on the thread that created the window. The
    // messages this leaves behind are dispatched afterwards.
    DestroyWindow (state->window);
    dispatchPendingMessages();
}

void* EditorWindow::Native::parentHandle() const { return state->window; }

FUnknown* EditorWindow::Native::runLoop() { return nullptr; }

void EditorWindow::Native::resizeClientArea (const ViewRect& size)
{
    const auto outer = outerRect (size);
    // SetWindowPos expects the outer size. The zero position is ignored because of SWP_NOMOVE, so
    // the window stays in its column.
    SetWindowPos (state->window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

ViewRect EditorWindow::Native::clientSize() const
{
    RECT client {};
    GetClientRect (state->window, &client);
    return { 0, 0, client.right - client.left, client.bottom - client.top };
}

void EditorWindow::Native::runEventLoop (std::chrono::milliseconds duration)
{
    // The window's messages are its thread's: all of them run.
    runMessages (duration);
}

// Dispatches before looking at the clock, so even a zero duration handles what is already queued.
// A slow handler can carry the call past its deadline.
void EditorWindow::Native::runMessages (std::chrono::milliseconds duration)
{
    const auto deadline = Clock::now() + duration;

    for (;;)
    {
        dispatchPendingMessages();

        const auto now = Clock::now();
        if (now >= deadline)
            return;

        // Rounds down to whole milliseconds: with 15.7 ms left it waits 15, and with less than 1
        // ms left it polls until the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - now).count();
        // Sleeps until a message arrives or the time is up. The queue has to be drained first, as
        // the wait wakes only for input that has not been seen yet.
        MsgWaitForMultipleObjects (0, nullptr, FALSE, static_cast<DWORD> (left), QS_ALLINPUT);
    }
}

Image EditorWindow::Native::capture() const
{
    // The pixels of the window's client area as they stand, read through its
    // device context (the editor's child window included): nothing is asked to
    // paint, unlike PrintWindow, which would make the editor paint afresh.
    const auto size = clientSize();
    Image image;
    image.width = size.getWidth();
    image.height = size.getHeight();

    auto* const windowContext = GetDC (state->window);
    auto* const memoryContext = CreateCompatibleDC (windowContext);

    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof (format.bmiHeader);
    format.bmiHeader.biWidth = image.width;
    format.bmiHeader.biHeight = -image.height; // top row first
    format.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows carry no padding, so the whole image can be copied below as one
    // run of width times height values.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    // The memory behind bits belongs to the bitmap and goes with it, so the pixels are copied out
    // before DeleteObject.
    auto* const bitmap = CreateDIBSection (windowContext, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    const auto copied = bitmap != nullptr && bits != nullptr;

    if (copied)
    {
        auto* const previous = SelectObject (memoryContext, bitmap);
        BitBlt (memoryContext, 0, 0, image.width, image.height, windowContext, 0, 0, SRCCOPY);
        // GDI may batch its drawing, so the copy has to be finished before the memory is read
        // directly.
        GdiFlush();

        const auto* const source = static_cast<const std::uint32_t*> (bits);
        image.pixels.assign (source, source + static_cast<std::size_t> (image.width) * static_cast<std::size_t> (image.height));

        // The top byte carries no colour in this format. Clearing it leaves 0xRRGGBB, so
        // 0xff123456 becomes 0x123456 and images compare by colour alone.
        for (auto& pixel : image.pixels)
            pixel &= 0xffffffu;

        // A bitmap cannot be deleted while it is selected into a device context, so the previous
        // one goes back first.
        SelectObject (memoryContext, previous);
        DeleteObject (bitmap);
    }

    DeleteDC (memoryContext);
    ReleaseDC (state->window, windowContext);

    // Thrown only now, so that both device contexts are released on failure too.
    if (! copied)
        throw HostError ("could not read the editor window's pixels");

    return image;
}

void EditorWindow::Native::invalidateAll()
{
    // RDW_ALLCHILDREN reaches the editor's windows, and RDW_UPDATENOW has them painted before the
    // call returns.
    RedrawWindow (state->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void EditorWindow::Native::click (int x, int y)
{
    // The innermost window under the point (the editor's own), and the point in it.
    auto* target = state->window;
    POINT point { x, y };

    // Goes one level deeper each round. The call returns the window itself when no child lies
    // under the point, and null when the point is outside it; both end the search.
    while (auto* child = ChildWindowFromPointEx (target, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT))
    {
        if (child == target)
            break;

        // Restates the point relative to the child: for a child at (10, 20), (50, 60) becomes (40,
        // 40).
        MapWindowPoints (target, child, &point, 1);
        target = child;
    }

    const auto position = MAKELPARAM (point.x, point.y);
    // The messages are posted, not sent, so the editor sees the click only when the message loop
    // next runs.
    PostMessageW (target, WM_LBUTTONDOWN, MK_LBUTTON, position);
    PostMessageW (target, WM_LBUTTONUP, 0, position);
}

} // namespace vst3host
