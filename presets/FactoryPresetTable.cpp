/*
 * Parses comma-separated text into presets that hold a value for every parameter, or throws at the
 * first row that breaks a rule. The path overload opens the file and passes the stream to the
 * other, which does the parsing. There the first row that is neither blank nor a # line maps
 * columns to parameters, and later rows are read through that map. Nothing is returned from a
 * partly good table.
 */
#include "FactoryPresetTable.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace
{
// Empty fields are kept: "a,,b" gives "a", "" and "b", and a trailing comma adds a last empty
// field. Quotes have no special meaning, so a field cannot contain a comma.
std::vector<std::string> split (const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;

    for (auto comma = line.find (','); comma != std::string::npos; comma = line.find (',', start))
    {
        fields.push_back (line.substr (start, comma - start));
        start = comma + 1;
    }

    fields.push_back (line.substr (start));
    return fields;
}

// Letters, digits, spaces, dots, hyphens and underscores, starting with a letter
// or digit and not ending in a space or dot: a file name Windows, macOS and
// Linux all take as it is.
bool isPortableFileName (const std::string& name)
{
    // The empty test must come first, as front() and back() need a character. The casts keep
    // negative char values out of isalnum, where they are undefined.
    if (name.empty() || ! std::isalnum ((unsigned char) name.front()) || name.back() == ' ' || name.back() == '.')
        return false;

    for (const char c : name)
        if (! (std::isalnum ((unsigned char) c) || c == ' ' || c == '.' || c == '-' || c == '_'))
            return false;

    return true;
}

// A number the parameter takes as it is: inside its range and a whole number of
// its steps from its minimum (within float rounding of the text).
bool isOnTheParametersSteps (const ParameterInfo& info, const std::string& text, float& value)
{
    // strtof would skip leading white space, and empty text would pass the end check below.
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return false;

    char* end = nullptr;
    value = std::strtof (text.c_str(), &end);

    if (end != text.c_str() + text.size() || ! std::isfinite (value) || value < info.minimum || value > info.maximum)
        return false;

    // With a minimum of 20 and a step of 0.1, "20.3" gives about 2.99999 steps and passes, while
    // "20.35" gives about 3.5 and is refused.
    const double steps = ((double) value - info.minimum) / info.step;
    return std::fabs (steps - std::round (steps)) < 1e-3;
}
} // namespace

std::vector<FactoryPreset> readFactoryPresets (std::istream& table, const std::string& tableName)
{
    // Always throws, so the code after each check can rely on what was checked.
    const auto fail = [&tableName] (const std::string& what)
    { throw FactoryPresetTableError (tableName + ": " + what); };

    std::vector<int> columnParameter; // the parameter each column after the name sets
    std::vector<FactoryPreset> presets;

    for (std::string line; std::getline (table, line);)
    {
        // getline removes only the line feed; a carriage return left by CRLF endings would become
        // part of the last field.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        if (line.find_first_not_of (" \t") == std::string::npos || line[line.find_first_not_of (" \t")] == '#')
            continue;

        const auto fields = split (line);

        if (columnParameter.empty())
        {
            bool given[numParameters] = {};

            for (std::size_t column = 1; column < fields.size(); ++column)
            {
                int index = 0;

                while (index < numParameters && parameterTable[index].id != fields[column])
                    ++index;

                // The bound is tested first, so given is not read past its end.
                if (index == numParameters || given[index])
                    fail ("column \"" + fields[column] + "\" is not a parameter ID, or is given twice");

                given[index] = true;
                columnParameter.push_back (index);
            }

            // The IDs are known and distinct by now, so the right count means each parameter has
            // one column, in any order.
            if (fields[0] != "name" || columnParameter.size() != (std::size_t) numParameters)
                fail ("the first row must be \"name\" and the " + std::to_string (numParameters) + " parameter IDs, not \"" + line + "\"");

            continue;
        }

        if (fields.size() != columnParameter.size() + 1)
            fail ("\"" + line + "\" does not have one value for every parameter");

        FactoryPreset preset { fields[0], {}, {} };

        if (! isPortableFileName (preset.name))
            fail ("\"" + preset.name + "\" does not make a file name on every system");

        for (const auto& other : presets)
            if (other.name == preset.name)
                fail ("two presets are named \"" + preset.name + "\"");

        for (std::size_t column = 1; column < fields.size(); ++column)
        {
            const auto index = columnParameter[column - 1];
            const auto& info = parameterTable[index];
            float value = 0.0f;

            if (! isOnTheParametersSteps (info, fields[column], value))
                fail (preset.name + ": " + std::string (info.id) + " = \"" + fields[column] + "\" is not a value of the parameter's range and steps");

            preset.settings.*info.setting = value;
            // Stored by parameter, not by column, and spelled as in the table.
            preset.text[index] = fields[column];
        }

        presets.push_back (preset);
    }

    if (presets.empty())
        fail ("no presets");

    return presets;
}

std::vector<FactoryPreset> readFactoryPresets (const std::string& path)
{
    std::ifstream table (path);

    if (! table)
        throw FactoryPresetTableError ("cannot read " + path);

    return readFactoryPresets (table, path);
}
