#pragma once

// Hand-built state blobs for the state, reliability and fuzzing tests.
#include <cstdint>
#include <optional>
#include <string>

namespace stateblobs
{
// "VC2!", the little-endian stored length (by default the text and its zero
// byte), the text, a zero byte.
inline std::string makeBlob (const std::string& xml, std::optional<std::uint32_t> storedLength = {})
{
    const auto length = storedLength.value_or ((std::uint32_t) xml.size() + 1);
    std::string blob = "VC2!";
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back ((char) ((length >> shift) & 0xff));
    blob += xml;
    blob.push_back ('\0');
    return blob;
}

inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

inline std::string param (const std::string& id, const std::string& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// All six parameters away from their defaults: input 3, carrier 300, beat 10,
// tone -12, mix 50, output -3.
inline std::string allSix()
{
    return param ("beat", "10.0") + param ("carrier", "300.0") + param ("input", "3.0") + param ("mix", "50.0")
           + param ("output", "-3.0") + param ("tone", "-12.0");
}

inline std::string document (const std::string& children, const std::string& prolog = {})
{
    return declaration + prolog + "<PARAMETERS>" + children + "</PARAMETERS>";
}

inline std::string repeat (const std::string& text, std::size_t times)
{
    std::string result;
    result.reserve (text.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// The six PARAM children inside `levels` nested elements under the root.
inline std::string nested (std::size_t levels)
{
    return document (repeat ("<N>", levels) + repeat ("</N>", levels) + allSix());
}

// The classic entity expansion: ten references per level, ten levels.
inline std::string billionLaughs()
{
    std::string dtd = "<!DOCTYPE PARAMETERS [<!ENTITY lol0 \"lol\">";
    for (int level = 1; level <= 9; ++level)
    {
        dtd += "<!ENTITY lol" + std::to_string (level) + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += "&lol" + std::to_string (level - 1) + ";";
        dtd += "\">";
    }
    dtd += "]>";
    return document (allSix() + "<X v=\"&lol9;\"/>", dtd);
}
} // namespace stateblobs
