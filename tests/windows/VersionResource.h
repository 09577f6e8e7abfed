#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hosttest
{

/** A Windows version resource (VS_VERSIONINFO), read from its raw bytes: the
    fixed numbers, every string table of StringFileInfo with its strings in file
    order, and the language/code-page pairs of VarFileInfo's Translation. */
struct VersionResource
{
    struct Fixed
    {
        std::uint32_t signature = 0, structVersion = 0;
        std::uint32_t fileVersionMS = 0, fileVersionLS = 0, productVersionMS = 0, productVersionLS = 0;
        std::uint32_t fileFlagsMask = 0, fileFlags = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
    };

    struct StringTable
    {
        std::u16string key; ///< language and code page in hex, e.g. "040904E4"
        std::vector<std::pair<std::u16string, std::u16string>> strings;
    };

    std::u16string key; ///< "VS_VERSION_INFO"
    std::optional<Fixed> fixed;
    std::vector<StringTable> stringTables;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
    std::vector<std::u16string> otherBlocks; ///< children other than StringFileInfo and VarFileInfo
};

/** Throws std::runtime_error if the bytes are not a well-formed version resource. */
VersionResource parseVersionResource (const std::vector<std::uint8_t>& bytes);

std::string toUtf8 (const std::u16string& text);

/** The resource as text, one line per entry, in the layout of a .rc file. */
std::string describe (const VersionResource& resource);

} // namespace hosttest
