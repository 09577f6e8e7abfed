#include "StateTextCheck.h"

#include <juce_core/juce_core.h>

#include <set>
#include <string_view>
#include <vector>

namespace
{
// True if the bytes up to the first zero byte (or the end) are well-formed UTF-8
// as the Unicode standard defines it: no overlong forms (C0, C1, E0 80-9F,
// F0 80-8F), no UTF-16 surrogates (ED A0-BF), nothing above U+10FFFF (F4 90-BF,
// F5-FF) and no sequence cut short. JUCE's own check lets the overlong and
// surrogate forms through; its parser then reads them, and the tree writes them
// back as bytes that are not UTF-8 at all.
bool isWellFormedUtf8 (const unsigned char* bytes, int size)
{
    for (int i = 0; i < size && bytes[i] != 0;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The length of the sequence, and the range its second byte must lie in.
        int length = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        else
            return false;

        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
        else if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;

        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (int k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }

    return true;
}
} // namespace

bool isStateTextSafeToParse (const void* data, int sizeInBytes)
{
    constexpr int maxTextBytes = 64 * 1024;
    constexpr int maxDepth = 64;

    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356) // "VC2!"
        return true; // getXmlFromBinary refuses it

    const auto* blob = static_cast<const char*> (data);
    const auto textBytes = juce::jmin (sizeInBytes - 8, (int) juce::ByteOrder::littleEndianInt (blob + 4));

    if (textBytes <= 0)
        return true; // getXmlFromBinary refuses it

    // Text that is not UTF-8 is refused too: the parser steps back over
    // continuation bytes, so after a stray one it rereads text it had already
    // passed, and what it decodes from other malformed forms does not save back.
    if (textBytes > maxTextBytes || ! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (blob + 8), textBytes))
        return false;

    // The characters as getXmlFromBinary and the parser decode them (an overlong
    // UTF-8 form of '<' is a '<' to them), up to the first zero character. Not
    // through String::toUTF32, which overruns its buffer on malformed UTF-8.
    const auto decoded = juce::String::fromUTF8 (blob + 8, textBytes);
    std::vector<juce::juce_wchar> characters;
    characters.reserve ((size_t) textBytes);

    for (auto p = decoded.getCharPointer(); ! p.isEmpty();)
        characters.push_back (p.getAndAdvance());

    const std::basic_string_view<juce::juce_wchar> text (characters.data(), characters.size());
    const auto npos = text.npos;

    auto startsWith = [&text] (size_t at, const char* prefix)
    {
        for (; *prefix != 0; ++prefix, ++at)
            if (at >= text.size() || text[at] != (juce::juce_wchar) *prefix)
                return false;

        return true;
    };

    auto find = [&text] (size_t from, const char* terminator) -> size_t
    {
        for (auto at = from; at < text.size(); ++at)
        {
            size_t k = 0;
            while (terminator[k] != 0 && at + k < text.size() && text[at + k] == (juce::juce_wchar) terminator[k])
                ++k;

            if (terminator[k] == 0)
                return at + k;
        }

        return text.npos;
    };

    auto isSpace = [] (juce::juce_wchar c)
    { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    auto isNameChar = [] (juce::juce_wchar c)
    { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.'; };

    // Past a character reference at `at` (its '&'), or npos if it is not one of ours.
    auto skipReference = [&] (size_t at) -> size_t
    {
        for (auto* name : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            if (startsWith (at, name))
                return at + std::char_traits<char>::length (name);

        const bool hex = startsWith (at, "&#x");
        const size_t first = at + (hex ? 3 : 2), maxDigits = hex ? 8 : 12;

        if (! hex && ! startsWith (at, "&#"))
            return npos;

        size_t end = first;
        while (end < text.size() && end - first < maxDigits && (juce::CharacterFunctions::isDigit (text[end]) || (hex && juce::CharacterFunctions::getHexDigitValue (text[end]) >= 0)))
            ++end;

        return end > first && end < text.size() && text[end] == ';' ? end + 1 : npos;
    };

    auto skipSpace = [&] (size_t at)
    {
        while (at < text.size() && isSpace (text[at]))
            ++at;

        return at;
    };

    int depth = 0;
    size_t i = 0;

    while (i < text.size())
    {
        if (text[i] == '&')
            i = skipReference (i);
        else if (text[i] != '<')
            ++i;
        else if (startsWith (i, "<!--"))
            i = find (i + 4, "-->");
        else if (startsWith (i, "<?"))
            i = depth > 0 ? npos : find (i + 2, "?>"); // inside an element, text after one hangs the parser
        else if (startsWith (i, "<![CDATA["))
            i = find (i + 9, "]]>");
        else if (startsWith (i, "</"))
            i = --depth < 0 ? npos : find (i + 2, ">");
        else
        {
            // An element: "<name", attributes, then ">" or "/>".
            if (++depth > maxDepth || ! (i + 1 < text.size() && isNameChar (text[i + 1])))
                return false;

            for (++i; i < text.size() && isNameChar (text[i]);)
                ++i;

            std::set<std::basic_string_view<juce::juce_wchar>> attributeNames;

            for (;;)
            {
                i = skipSpace (i);

                if (startsWith (i, "/>"))
                {
                    --depth;
                    i += 2;
                    break;
                }

                if (startsWith (i, ">"))
                {
                    ++i;
                    break;
                }

                if (i >= text.size() || ! isNameChar (text[i]))
                    return false;

                const auto nameStart = i;
                while (i < text.size() && isNameChar (text[i]))
                    ++i;

                // A repeated name: the tree would keep both, its save only one.
                if (! attributeNames.insert (text.substr (nameStart, i - nameStart)).second)
                    return false;

                i = skipSpace (i);
                if (! startsWith (i, "="))
                    return false;

                i = skipSpace (i + 1);
                if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
                    return false;

                const auto quote = text[i++];
                while (i < text.size() && text[i] != quote)
                    if ((i = text[i] == '&' ? skipReference (i) : i + 1) == npos)
                        return false;

                if (i++ >= text.size())
                    return false;
            }
        }

        if (i == npos)
            return false;
    }

    return true;
}
