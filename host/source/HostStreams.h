#pragma once

#include "public.sdk/source/common/memorystream.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/smartpointer.h"

#include <cstdint>
#include <vector>

namespace vst3host
{

/** The SDK's MemoryStream, which also tells its size through ISizeableStream as
    the big hosts' streams do (JUCE's client then reads the state in one go). */
class SizeableMemoryStream : public Steinberg::MemoryStream,
                             public Steinberg::ISizeableStream
{
public:
    SizeableMemoryStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return MemoryStream::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return MemoryStream::release(); }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;
};

/** Which kind of memory stream a host hands over. */
enum class StreamKind
{
    sizeable, ///< IBStream and ISizeableStream
    plain ///< IBStream only
};

/** A new, reference-counted memory stream holding a copy of the bytes, its
    cursor at the start. */
Steinberg::IPtr<Steinberg::MemoryStream> makeMemoryStream (const std::vector<std::uint8_t>& bytes = {},
                                                           StreamKind kind = StreamKind::sizeable);

/** Everything written to a memory stream so far. */
std::vector<std::uint8_t> streamContents (const Steinberg::MemoryStream& stream);

} // namespace vst3host
