/*
 * Converts text between the UTF-16 of VST 3 and the UTF-8 used by the host, and turns class
 * identifiers and result codes into readable text. The functions keep no state. Reads from
 * fixed-size arrays are bounded by a length the caller gives, and writes to a String128 are cut to
 * fit.
 */
#include "HostStrings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vst3host
{

// Stops at the terminator or after maxLength units, whichever comes first, so an array filled to
// the end without a terminator is fine.
std::string toUtf8 (const Steinberg::Vst::TChar* text, std::size_t maxLength)
{
    std::string result;

    for (std::size_t i = 0; i < maxLength && text[i] != 0; ++i)
    {
        auto codePoint = static_cast<char32_t> (static_cast<char16_t> (text[i]));

        // The bound on i + 1 keeps the look-ahead inside the array when a high surrogate is the
        // last unit.
        if (codePoint >= 0xd800 && codePoint < 0xdc00 && i + 1 < maxLength)
        {
            const auto low = static_cast<char32_t> (static_cast<char16_t> (text[i + 1]));

            if (low >= 0xdc00 && low < 0xe000)
            {
                // Each half contributes ten bits: 0xd83d and 0xde00 give 0x10000 + 0xf400 + 0x200
                // = 0x1f600. The extra increment then skips the low half.
                codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            }
        }

        if (codePoint < 0x80)
        {
            result += static_cast<char> (codePoint);
        }
        else if (codePoint < 0x800)
        {
            result += static_cast<char> (0xc0 | (codePoint >> 6));
            result += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            // Splits the value into 4, 6 and 6 bits: 0x20ac becomes e2 82 ac.
            result += static_cast<char> (0xe0 | (codePoint >> 12));
            result += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            result += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else
        {
            result += static_cast<char> (0xf0 | (codePoint >> 18));
            result += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
            result += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            result += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
    }

    return result;
}

std::u16string toUtf16 (const std::string& text)
{
    std::u16string result;
    std::size_t i = 0;

    while (i < text.size())
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        // This default stands when the byte matches none of the lead patterns below, such as a
        // stray continuation byte: it becomes one replacement character and decoding resumes at
        // the next byte.
        char32_t codePoint = 0xfffd;
        std::size_t length = 1;

        if (lead < 0x80)
        {
            codePoint = lead;
        }
        else if ((lead >> 5) == 0x6)
        {
            length = 2;
            codePoint = lead & 0x1f;
        }
        else if ((lead >> 4) == 0xe)
        {
            length = 3;
            codePoint = lead & 0x0f;
        }
        else if ((lead >> 3) == 0x1e)
        {
            length = 4;
            codePoint = lead & 0x07;
        }

        if (length > 1)
        {
            if (i + length > text.size())
            {
                // A sequence cut off by the end of the text becomes a single replacement
                // character, and the shortened length ends the loop.
                codePoint = 0xfffd;
                length = text.size() - i;
            }
            else
            {
                // Appends six bits per following byte: c3 a9 starts with 3 and gives (3 << 6) |
                // 0x29 = 0xe9.
                for (std::size_t k = 1; k < length; ++k)
                    codePoint = (codePoint << 6) | (static_cast<unsigned char> (text[i + k]) & 0x3f);
            }
        }

        if (codePoint >= 0x10000)
        {
            // The reverse of the joining in toUtf8: 0x1f600 leaves 0xf600, which splits into
            // 0xd83d and 0xde00.
            codePoint -= 0x10000;
            result += static_cast<char16_t> (0xd800 + (codePoint >> 10));
            result += static_cast<char16_t> (0xdc00 + (codePoint & 0x3ff));
        }
        else
        {
            result += static_cast<char16_t> (codePoint);
        }

        i += length;
    }

    return result;
}

void copyToString128 (const std::string& text, Steinberg::Vst::String128 destination)
{
    const auto wide = toUtf16 (text);
    // A String128 has 128 units, so at most 127 are copied and the last place stays free for the
    // terminator.
    const auto length = std::min<std::size_t> (wide.size(), 127);

    for (std::size_t i = 0; i < length; ++i)
        destination[i] = static_cast<Steinberg::Vst::TChar> (wide[i]);

    destination[length] = 0;
}

std::string fromCharArray (const char* text, std::size_t capacity)
{
    // strnlen stops at capacity, so a field with no terminator is read only to its end.
    return std::string (text, strnlen (text, capacity));
}

std::string toHex (const Steinberg::TUID id)
{
    std::string result;
    char byte[3];

    for (int i = 0; i < 16; ++i)
    {
        // The cast to unsigned char prevents sign extension: a negative char would print as
        // FFFFFF8F and be cut to FF in this three-byte buffer, instead of giving 8F.
        std::snprintf (byte, sizeof (byte), "%02X", static_cast<unsigned char> (id[i]));
        result += byte;
    }

    return result;
}

std::string resultName (Steinberg::tresult result)
{
    using namespace Steinberg;

    switch (result)
    {
        // kResultTrue has the same value as kResultOk, so it is reported under this name too.
        case kResultOk:
            return "kResultOk";
        case kResultFalse:
            return "kResultFalse";
        case kNoInterface:
            return "kNoInterface";
        case kInvalidArgument:
            return "kInvalidArgument";
        case kNotImplemented:
            return "kNotImplemented";
        case kInternalError:
            return "kInternalError";
        case kNotInitialized:
            return "kNotInitialized";
        case kOutOfMemory:
            return "kOutOfMemory";
        default:
            return "tresult " + std::to_string (result);
    }
}

} // namespace vst3host
