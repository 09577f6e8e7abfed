#pragma once

// Hand-built state blobs for the state, reliability and fuzzing tests.
#include "ToneReference.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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

// The values allParams() stores, away from every default and on the 0.1 steps.
inline const TestSettings storedSettings { 3.0f, 300.0f, 10.0f, -12.0f, 50.0f, -3.0f };

// A value as text with one decimal place.
inline std::string valueText (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", (double) value);
    return text;
}

// The parameters of the table in the byte order of their IDs, as a save writes them.
inline std::vector<const ParameterInfo*> entriesInIdOrder()
{
    std::vector<const ParameterInfo*> entries;
    for (const auto& info : parameterTable)
        entries.push_back (&info);
    std::sort (entries.begin(), entries.end(), [] (auto* a, auto* b)
               { return a->id < b->id; });
    return entries;
}

// A PARAM child for each parameter in the byte order of the IDs, with the text
// textOf (entry) gives as its value; none for an entry it gives no text for.
template <typename TextOf>
std::string paramsInIdOrder (TextOf textOf)
{
    std::string children;
    for (const auto* info : entriesInIdOrder())
        if (const std::optional<std::string> text = textOf (*info))
            children += param (std::string (info->id), *text);
    return children;
}

// Every parameter with its value in storedSettings; the text of the value
// `replaced` sets, when given, is `replacement` instead.
inline std::string allParams (float ToneSettings::*replaced = nullptr, const std::string& replacement = {})
{
    return paramsInIdOrder ([&] (const ParameterInfo& info)
                            { return info.setting == replaced ? replacement : valueText (storedSettings.*info.setting); });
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

// The PARAM children of allParams() inside `levels` nested elements under the root.
inline std::string nested (std::size_t levels)
{
    return document (repeat ("<N>", levels) + repeat ("</N>", levels) + allParams());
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
    return document (allParams() + "<X v=\"&lol9;\"/>", dtd);
}
} // namespace stateblobs
