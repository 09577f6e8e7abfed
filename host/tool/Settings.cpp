/*
 * Turns the name and value texts of the options into parameter IDs and normalised values, and
 * turns such values back into readable text. Each name is matched against the plug-in's parameter
 * list, then its value is checked against the displayed range, if there is one, and converted by
 * the plug-in itself. Nothing here changes the plug-in: callers apply the returned settings, in
 * the order given.
 */
#include "Settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace vst3host::tool
{

using namespace Steinberg;

namespace
{
// Accepts a text only if all of it is one finite number: "12dB" stops the parse early, "1e999"
// sets errno, and "nan" and "inf" fail the last test.
std::optional<double> parseNumber (const std::string& text)
{
    // For an empty text strtod stops at the start, which is also the end, so the test below would
    // take it for 0.
    if (text.empty())
        return std::nullopt;

    // strtod sets errno on overflow but does not clear it on success, so an older error must be
    // wiped first.
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    if (end != text.c_str() + text.size() || errno != 0 || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::string lowerCase (std::string text)
{
    // The character goes in as unsigned char because std::tolower is undefined for negative
    // values, which bytes of UTF-8 text can be.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c)
                    { return static_cast<char> (std::tolower (c)); });
    return text;
}

/** JUCE-built plug-ins number their parameters by the Java-style hash of their
    string ID with the top bit cleared, so the ID a developer knows finds them. */
Vst::ParamID numberForStringId (const std::string& id)
{
    // Unsigned arithmetic wraps at 32 bits, as the hash requires. "ab" gives 97 * 31 + 98 = 3105.
    uint32 hash = 0;

    for (const auto c : id)
        hash = hash * 31u + static_cast<unsigned char> (c);

    return hash & 0x7fffffffu;
}

// Tries the name as a number, then as a string ID, then as a title, and the first match wins. The
// result refers into the given list, which must outlive it.
const ParameterInfo& findParameter (const std::vector<ParameterInfo>& parameters, const std::string& name)
{
    // A parameter number, decimal or hexadecimal (0x...).
    if (! name.empty() && std::isdigit (static_cast<unsigned char> (name.front())))
    {
        errno = 0;
        char* end = nullptr;
        const auto number = std::strtoull (name.c_str(), &end, 0);

        // A name that only begins with digits, or a number no parameter has, falls through to the
        // ID and title searches.
        if (end == name.c_str() + name.size() && errno == 0)
            for (const auto& parameter : parameters)
                if (parameter.id == number)
                    return parameter;
    }

    for (const auto& parameter : parameters)
        if (parameter.id == numberForStringId (name))
            return parameter;

    for (const auto& parameter : parameters)
        if (lowerCase (parameter.title) == lowerCase (name))
            return parameter;

    std::string known;

    for (const auto& parameter : parameters)
        known += (known.empty() ? "\"" : ", \"") + parameter.title + "\"";

    throw HostError ("the plug-in has no parameter '" + name + "' (its parameters: " + known + ")");
}
} // namespace

std::vector<Setting> resolveSettings (const Plugin& plugin, const std::vector<ParameterInfo>& parameters, const SettingTexts& texts)
{
    std::vector<Setting> settings;

    for (const auto& [name, valueText] : texts)
    {
        const auto& parameter = findParameter (parameters, name);
        // Without a displayed range the text goes straight to the plug-in, so it need not be a
        // number.
        const auto range = plugin.displayedRange (parameter.id);

        if (range)
        {
            const auto value = parseNumber (valueText);

            if (! value)
                throw HostError ("--set " + name + "=" + valueText + ": the value is not a number");

            // The ends are sorted because a range may run downwards as the normalised value rises.
            const auto low = std::min (range->first, range->second);
            const auto high = std::max (range->first, range->second);

            if (*value < low || *value > high)
                throw HostError ("--set " + name + "=" + valueText + ": \"" + parameter.title + "\" goes from "
                                 + plugin.textForValue (parameter.id, 0.0) + " to " + plugin.textForValue (parameter.id, 1.0)
                                 + parameter.units);
        }

        // The plug-in converts the original text; the number parsed above serves only for the
        // range check.
        const auto normalised = plugin.valueForText (parameter.id, valueText);

        if (! normalised)
            throw HostError ("--set " + name + "=" + valueText + ": the plug-in does not accept this value for \"" + parameter.title + "\"");

        settings.push_back ({ parameter.id, *normalised });
    }

    return settings;
}

std::string describeValue (const Plugin& plugin, const ParameterInfo& parameter, Vst::ParamValue normalised)
{
    return parameter.title + " = " + plugin.textForValue (parameter.id, normalised) + parameter.units;
}

std::string describeValue (const Plugin& plugin, const ParameterInfo& parameter)
{
    return describeValue (plugin, parameter, plugin.controller().getParamNormalized (parameter.id));
}

} // namespace vst3host::tool
