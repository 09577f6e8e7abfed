/*
 * Hosts a plug-in's editor view in a native window, and compares and PNG-encodes the pictures
 * taken of it. EditorWindow makes the VST 3 calls and leaves the window work to Native, while
 * Frame carries the view's own resize requests back to that window. The constructor goes from view
 * to size, window, frame and attachment, and the destructor undoes this while the window still
 * exists. A resize can start on either side, but both paths resize the window before calling
 * onSize.
 */
#include "HostEditorWindow.h"
#include "HostNativeWindow.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>

namespace Steinberg
{
// Defines the interface ID that the SDK header only declares; a second definition elsewhere in the
// program would clash at link time.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
} // namespace Steinberg

namespace vst3host
{
using namespace Steinberg;

/** The host's frame around one view: resizeView resizes our window to the size
    the view asks for and tells the view with onSize, as hosts do; on Linux it
    also hands out the host's run loop. */
class EditorWindow::Frame : public IPlugFrame
{
public:
    explicit Frame (Native& windowIn) : window (windowIn) {}
    virtual ~Frame() = default;

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        // A rectangle without area, such as 0 by 300, is refused before the window or the view is
        // touched.
        if (view == nullptr || newSize == nullptr || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
            return kInvalidArgument;

        // The window goes first, so that onSize reports a size the window has already been given.
        window.resizeClientArea (*newSize);
        view->onSize (newSize);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        // The run loop, where there is one, is asked first; this is how a view that holds only the
        // frame reaches it. Without a loop, or for an ID it does not answer, the frame's own
        // interfaces follow.
        if (auto* loop = window.runLoop(); loop != nullptr && loop->queryInterface (iid, object) == kResultOk)
            return kResultOk;

        if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
        {
            // Each successful query hands out one more reference, which the caller has to release.
            addRef();
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return ++references; }

    uint32 PLUGIN_API release() override
    {
        // The count is kept in a local because the member is gone after delete this.
        const auto remaining = --references;
        if (remaining == 0)
            delete this;
        return remaining;
    }

private:
    // Not owned: the window must outlive the frame. EditorWindow declares native before frame, so
    // the frame's reference is dropped first.
    Native& window;
    // Starts at one for the creator; owned() takes over that reference without adding another.
    std::atomic<uint32> references { 1 };
};

//==============================================================================
namespace
{
// The index is the column number and true means taken. The list never shrinks, so columns in use
// keep their numbers.
std::vector<bool> screenColumnsTaken;
}

int EditorWindow::Native::takeScreenColumn()
{
    // Takes the lowest free column: {true, false, true} gives 1, while {true, true} gives 2 and
    // grows the list.
    const auto free = std::find (screenColumnsTaken.begin(), screenColumnsTaken.end(), false);
    // Worked out before push_back, which may invalidate the iterator.
    const auto column = static_cast<int> (free - screenColumnsTaken.begin());

    if (free == screenColumnsTaken.end())
        screenColumnsTaken.push_back (true);
    else
        *free = true;

    return column;
}

void EditorWindow::Native::returnScreenColumn (int column)
{
    // The column must have come from takeScreenColumn, as the index is not checked.
    screenColumnsTaken[static_cast<std::size_t> (column)] = false;
}

//==============================================================================
EditorWindow::EditorWindow (Plugin& plugin)
{
    if (! Native::canOpenWindows())
        throw HostError ("no display to open the editor window on");

    // createView returns a reference that already belongs to the caller, so owned() adopts it
    // without another addRef.
    plugView = owned (plugin.controller().createView (Vst::ViewType::kEditor));

    if (! plugView)
        throw HostError ("the controller gives no \"editor\" view");

    if (plugView->isPlatformTypeSupported (platformType()) != kResultTrue)
        throw HostError (std::string ("the editor view does not embed in a window of type ") + platformType());

    ViewRect rect {};
    if (plugView->getSize (&rect) != kResultOk || rect.getWidth() <= 0 || rect.getHeight() <= 0)
        throw HostError ("the editor view gives no size");

    native = std::make_unique<Native> (rect);
    frame = owned (new Frame (*native));
    // The frame is set before attached(), so the view can already ask for a resize or the run loop
    // while it attaches.
    plugView->setFrame (frame);

    if (plugView->attached (native->parentHandle(), platformType()) != kResultOk)
    {
        // A constructor that throws runs no destructor, so the view is parted from the frame here,
        // before the members are released.
        plugView->setFrame (nullptr);
        throw HostError ("the editor view refused to attach to the window");
    }
}

EditorWindow::~EditorWindow()
{
    // The view leaves its parent window while that still exists, then lets go of the frame, then
    // is released. The members go after this body, the window last.
    plugView->removed();
    plugView->setFrame (nullptr);
    plugView = nullptr;
}

FIDString EditorWindow::platformType() { return Native::platformType(); }
bool EditorWindow::canOpenWindows() { return Native::canOpenWindows(); }

void EditorWindow::runEventLoop (std::chrono::milliseconds duration) { native->runEventLoop (duration); }
void EditorWindow::runMessages (std::chrono::milliseconds duration) { Native::runMessages (duration); }
Image EditorWindow::capture() const { return native->capture(); }
ViewRect EditorWindow::size() const { return native->clientSize(); }

void EditorWindow::forceRepaint() { native->invalidateAll(); }

void EditorWindow::click (int x, int y) { native->click (x, y); }

ViewRect EditorWindow::resize (int width, int height)
{
    ViewRect rect { 0, 0, width, height };
    // The view may rewrite the rectangle in place. If it turns 500 by 300 into 600 by 300, then
    // 600 by 300 goes to the window, to onSize and to the caller.
    plugView->checkSizeConstraint (&rect);
    native->resizeClientArea (rect);
    plugView->onSize (&rect);
    return rect;
}

//==============================================================================
std::size_t countDifferentPixels (const Image& a, const Image& b)
{
    // With unequal sizes the larger picture's count is returned, so 2 by 2 against 3 by 2 gives 6.
    // The loop below relies on equal sizes to index both.
    if (a.width != b.width || a.height != b.height)
        return std::max (a.pixels.size(), b.pixels.size());

    std::size_t count = 0;
    for (std::size_t index = 0; index < a.pixels.size(); ++index)
        count += a.pixels[index] != b.pixels[index] ? 1 : 0;

    return count;
}

std::vector<std::uint8_t> encodePng (const Image& image)
{
    const auto bigEndian = [] (std::vector<std::uint8_t>& bytes, std::uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back (static_cast<unsigned char> (value >> shift));
    };

    // Each row: filter type 0 (none), then red, green and blue.
    std::vector<unsigned char> raw;
    // One filter byte and three colour bytes per pixel: a 2 by 2 picture takes 2 * (1 + 6) = 14
    // bytes.
    raw.reserve (static_cast<std::size_t> (image.height) * (1 + 3 * static_cast<std::size_t> (image.width)));

    for (int y = 0; y < image.height; ++y)
    {
        raw.push_back (0);
        for (int x = 0; x < image.width; ++x)
        {
            const auto pixel = image.at (x, y);
            // The casts keep the low eight bits, so 0x00112233 becomes 0x11, 0x22, 0x33.
            raw.insert (raw.end(), { static_cast<unsigned char> (pixel >> 16), static_cast<unsigned char> (pixel >> 8), static_cast<unsigned char> (pixel) });
        }
    }

    // Starts as the worst-case size; compress2 replaces it with the size really written, to which
    // the buffer is then cut.
    auto compressedSize = compressBound (static_cast<uLong> (raw.size()));
    std::vector<unsigned char> compressed (compressedSize);
    if (compress2 (compressed.data(), &compressedSize, raw.data(), static_cast<uLong> (raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw HostError ("could not compress the picture");
    compressed.resize (compressedSize);

    std::vector<std::uint8_t> file { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    const auto chunk = [&] (const char* type, const std::vector<unsigned char>& data)
    {
        bigEndian (file, static_cast<std::uint32_t> (data.size()));
        // The length counts the data alone, but the CRC covers type and data, so it starts after
        // the length field. It is kept as an offset because inserting may move the buffer.
        const auto start = file.size();
        file.insert (file.end(), type, type + 4);
        file.insert (file.end(), data.begin(), data.end());
        bigEndian (file, static_cast<std::uint32_t> (crc32 (0, file.data() + start, static_cast<uInt> (file.size() - start))));
    };

    std::vector<std::uint8_t> header;
    bigEndian (header, static_cast<std::uint32_t> (image.width));
    bigEndian (header, static_cast<std::uint32_t> (image.height));
    header.insert (header.end(), { 8, 2, 0, 0, 0 }); // 8 bits a channel, RGB, deflate, no filter choice, no interlace

    chunk ("IHDR", header);
    chunk ("IDAT", compressed);
    chunk ("IEND", {});
    return file;
}

} // namespace vst3host
