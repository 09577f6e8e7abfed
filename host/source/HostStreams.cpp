/*
 * Adds a size interface to the SDK's memory stream and converts between such streams and byte
 * vectors. Either kind of stream is handled through a MemoryStream pointer, so the choice shows
 * only when a plug-in asks for ISizeableStream.
 */
#include "HostStreams.h"

#include <cstring>

namespace vst3host
{

Steinberg::tresult PLUGIN_API SizeableMemoryStream::queryInterface (const Steinberg::TUID iid, void** object)
{
    if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::ISizeableStream::iid))
    {
        // The caller receives its own reference. The cast matters because ISizeableStream is a
        // second base class, whose address within the object differs from that of MemoryStream.
        addRef();
        *object = static_cast<Steinberg::ISizeableStream*> (this);
        return Steinberg::kResultOk;
    }

    return MemoryStream::queryInterface (iid, object);
}

Steinberg::tresult PLUGIN_API SizeableMemoryStream::getStreamSize (Steinberg::int64& streamSize)
{
    streamSize = getSize();
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API SizeableMemoryStream::setStreamSize (Steinberg::int64 streamSize)
{
    if (streamSize < 0)
        return Steinberg::kInvalidArgument;

    setSize (static_cast<Steinberg::TSize> (streamSize));
    return Steinberg::kResultOk;
}

Steinberg::IPtr<Steinberg::MemoryStream> makeMemoryStream (const std::vector<std::uint8_t>& bytes, StreamKind kind)
{
    // Both constructors start with a reference count of one, which the IPtr takes over.
    Steinberg::IPtr<Steinberg::MemoryStream> stream (kind == StreamKind::sizeable
                                                         ? new SizeableMemoryStream()
                                                         : new Steinberg::MemoryStream(),
                                                     false);

    if (! bytes.empty())
    {
        Steinberg::int32 written = 0;
        stream->write (const_cast<std::uint8_t*> (bytes.data()), static_cast<Steinberg::int32> (bytes.size()), &written);
        // Writing leaves the cursor behind the last byte, so without this a reader would find the
        // stream at its end. An empty stream needs no rewind.
        stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    }

    return stream;
}

// Copies from the stream's memory directly, so the cursor neither affects the result nor moves.
std::vector<std::uint8_t> streamContents (const Steinberg::MemoryStream& stream)
{
    const auto* data = reinterpret_cast<const std::uint8_t*> (stream.getData());
    const auto size = static_cast<std::size_t> (stream.getSize());

    if (data == nullptr || size == 0)
        return {};

    return std::vector<std::uint8_t> (data, data + size);
}

} // namespace vst3host
