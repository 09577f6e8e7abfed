/*
 * Turns the raw bytes of a version resource into a VersionResource, and prints one as text.
 * parseVersionResource first has Reader::node build the whole tree of nodes, recursing into
 * children, then walks that tree by key to collect the fixed numbers, strings and translations.
 * Nodes keep byte offsets instead of copies of their values, so the second pass goes back to the
 * same bytes through the same Reader. A length that does not fit ends in a std::runtime_error.
 */
#include "VersionResource.h"

#include <cstdio>
#include <stdexcept>

namespace hosttest
{

namespace
{
/** One node of the resource: WORD length, WORD value length, WORD type (1 text,
    0 binary), a NUL-terminated UTF-16 key, the value and the children, each
    starting on a 32-bit boundary. */
struct Node
{
    // Offsets count from the start of the whole resource, not from the parent node, and each end
    // is one past the last byte.
    std::size_t begin = 0, end = 0;
    std::uint16_t valueLength = 0, type = 0;
    std::u16string key;
    std::size_t valueBegin = 0, valueEnd = 0;
    std::vector<Node> children;
};

class Reader
{
public:
    explicit Reader (const std::vector<std::uint8_t>& data) : bytes (data) {}

    std::uint16_t word (std::size_t offset) const
    {
        // need takes the end of the read, so a word at byte size - 2 still passes. The other reads
        // all go through word and share this check.
        need (offset + 2);
        return static_cast<std::uint16_t> (bytes[offset] | (bytes[offset + 1] << 8));
    }

    std::uint32_t dword (std::size_t offset) const
    {
        // Low word first: the bytes BD 04 EF FE give the words 0x04BD and 0xFEEF, hence
        // 0xFEEF04BD.
        return static_cast<std::uint32_t> (word (offset)) | (static_cast<std::uint32_t> (word (offset + 2)) << 16);
    }

    std::u16string text (std::size_t begin, std::size_t end) const
    {
        std::u16string result;

        for (auto offset = begin; offset + 2 <= end; offset += 2)
        {
            const auto c = static_cast<char16_t> (word (offset));

            if (c == 0)
                break;

            result += c;
        }

        return result;
    }

    Node node (std::size_t begin, std::size_t limit) const
    {
        Node result;
        result.begin = begin;
        const auto length = word (begin);
        result.valueLength = word (begin + 2);
        result.type = word (begin + 4);
        result.end = begin + length;

        // Six bytes are the three header words. A shorter length must be refused: a child of
        // length 0 would end where it began, and the loop over children would never advance. The
        // limit keeps a child inside its parent.
        if (length < 6 || result.end > limit)
            throw std::runtime_error ("a node at byte " + std::to_string (begin) + " has a bad length");

        auto offset = begin + 6;

        for (;; offset += 2)
        {
            if (offset + 2 > result.end)
                throw std::runtime_error ("a key at byte " + std::to_string (begin) + " is not terminated");

            const auto c = static_cast<char16_t> (word (offset));

            if (c == 0)
                break;

            result.key += c;
        }

        // Skips the terminator, then pads. With the 15-character key VS_VERSION_INFO at byte 0,
        // the key ends at 6 + 30 + 2 = 38 and the value begins at 40.
        offset = align (offset + 2);
        result.valueBegin = offset;
        // Text values give their length in UTF-16 units, binary ones in bytes: a type 1 length of
        // 6 covers 12 bytes.
        result.valueEnd = offset + (result.type == 1 ? 2u * result.valueLength : result.valueLength);

        // A node without a value may end right after its key, before the aligned valueBegin, so
        // the check applies only when there is a value.
        if (result.valueLength > 0 && result.valueEnd > result.end)
            throw std::runtime_error ("the value of '" + toUtf8 (result.key) + "' runs past its node");

        if (result.valueLength == 0)
            result.valueEnd = result.valueBegin;

        // A child's length need not include the padding after it, so its end is rounded up to find
        // the next one: after a child ending at byte 150, the next begins at 152.
        for (offset = align (result.valueEnd); offset < result.end;)
        {
            result.children.push_back (node (offset, result.end));
            offset = align (result.children.back().end);
        }

        return result;
    }

private:
    const std::vector<std::uint8_t>& bytes;

    static std::size_t align (std::size_t offset) { return (offset + 3) & ~std::size_t { 3 }; }

    void need (std::size_t end) const
    {
        if (end > bytes.size())
            throw std::runtime_error ("the version resource ends early");
    }
};
} // namespace

VersionResource parseVersionResource (const std::vector<std::uint8_t>& bytes)
{
    const Reader reader (bytes);
    const auto root = reader.node (0, bytes.size());

    VersionResource resource;
    resource.key = root.key;

    // A VS_FIXEDFILEINFO is 13 dwords, 52 bytes; indices 0 to 10 are kept and the last two, the
    // file date, are not. A shorter value leaves fixed empty instead of throwing.
    if (root.valueEnd - root.valueBegin >= 52)
    {
        VersionResource::Fixed fixed;
        const auto at = [&] (int index)
        { return reader.dword (root.valueBegin + 4 * static_cast<std::size_t> (index)); };
        fixed.signature = at (0);
        fixed.structVersion = at (1);
        fixed.fileVersionMS = at (2);
        fixed.fileVersionLS = at (3);
        fixed.productVersionMS = at (4);
        fixed.productVersionLS = at (5);
        fixed.fileFlagsMask = at (6);
        fixed.fileFlags = at (7);
        fixed.fileOS = at (8);
        fixed.fileType = at (9);
        fixed.fileSubtype = at (10);
        resource.fixed = fixed;
    }

    for (const auto& block : root.children)
    {
        if (block.key == u"StringFileInfo")
        {
            for (const auto& table : block.children)
            {
                VersionResource::StringTable strings;
                strings.key = table.key;

                for (const auto& entry : table.children)
                    strings.strings.emplace_back (entry.key, reader.text (entry.valueBegin, entry.valueEnd));

                resource.stringTables.push_back (strings);
            }
        }
        else if (block.key == u"VarFileInfo")
        {
            for (const auto& var : block.children)
            {
                // An unknown entry here throws, while an unknown block at the top level is only
                // recorded in otherBlocks.
                if (var.key != u"Translation")
                    throw std::runtime_error ("VarFileInfo holds '" + toUtf8 (var.key) + "'");

                for (auto offset = var.valueBegin; offset + 4 <= var.valueEnd; offset += 4)
                    resource.translations.emplace_back (reader.word (offset), reader.word (offset + 2));
            }
        }
        else
        {
            resource.otherBlocks.push_back (block.key);
        }
    }

    return resource;
}

std::string toUtf8 (const std::u16string& text)
{
    std::string result;

    for (const auto c : text)
    {
        if (c < 0x80)
        {
            result += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            // The low six bits go to the second byte: U+00E9 becomes 0xC3 0xA9.
            result += static_cast<char> (0xc0 | (c >> 6));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            // Surrogates are passed through one by one: the strings here are ASCII.
            result += static_cast<char> (0xe0 | (c >> 12));
            result += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    return result;
}

std::string describe (const VersionResource& resource)
{
    std::string text = toUtf8 (resource.key) + "\n";
    // Wide enough for the longest entry below, 157 characters with each number at its widest.
    char line[200];

    if (resource.fixed)
    {
        const auto& f = *resource.fixed;
        std::snprintf (line,
                       sizeof (line),
                       "FILEVERSION %u,%u,%u,%u\nPRODUCTVERSION %u,%u,%u,%u\nFILEFLAGS 0x%x\nFILEOS 0x%x\nFILETYPE 0x%x\nFILESUBTYPE 0x%x\n",
                       f.fileVersionMS >> 16,
                       f.fileVersionMS & 0xffff,
                       f.fileVersionLS >> 16,
                       f.fileVersionLS & 0xffff,
                       f.productVersionMS >> 16,
                       f.productVersionMS & 0xffff,
                       f.productVersionLS >> 16,
                       f.productVersionLS & 0xffff,
                       f.fileFlags,
                       f.fileOS,
                       f.fileType,
                       f.fileSubtype);
        text += line;
    }

    for (const auto& table : resource.stringTables)
    {
        text += "StringFileInfo / \"" + toUtf8 (table.key) + "\"\n";

        for (const auto& [name, value] : table.strings)
            text += "    " + toUtf8 (name) + " = \"" + toUtf8 (value) + "\"\n";
    }

    for (const auto& [language, codePage] : resource.translations)
    {
        std::snprintf (line, sizeof (line), "VarFileInfo / Translation 0x%x, %u\n", language, codePage);
        text += line;
    }

    for (const auto& block : resource.otherBlocks)
        text += "other block \"" + toUtf8 (block) + "\"\n";

    return text;
}

} // namespace hosttest
