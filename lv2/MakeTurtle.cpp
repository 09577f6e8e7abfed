// Writes the LV2 bundle's Turtle files from the parameter table and the factory
// presets' table, at build time:
//
//   SonavelLv2Turtle OUT_DIR LIBRARY_FILE_NAME PRESETS_CSV MINOR MICRO
//
// manifest.ttl (the plug-in, its version and its presets), sonavel-studio-fx.ttl
// (class, version, ports, names, ranges, defaults, units, steps) and presets.ttl
// (one pset:Preset a row of the table). MINOR and MICRO are the LV2 version
// (lv2/CMakeLists.txt computes them from the product's), written in both the
// manifest and the plug-in's file. Exits with 1, saying why, on a table it
// cannot use or on a version LV2 takes for a development one.

#include "FactoryPresetTable.h"
#include "Lv2Ports.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void fail (const std::string& message)
{
    std::cerr << "SonavelLv2Turtle: " << message << "\n";
    std::exit (1);
}

// A Turtle decimal that reads back as the same float: the shortest of 6 to 9
// significant digits that does, always with a decimal point.
std::string decimal (float value)
{
    char text[64] = {};

    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, (double) value);

        if (std::strtof (text, nullptr) == value)
            break;
    }

    std::string result (text);

    if (result.find_first_of (".e") == std::string::npos)
        result += ".0";

    return result;
}

std::string unitFor (std::string_view unit)
{
    if (unit == "dB")
        return "units:db";
    if (unit == "Hz")
        return "units:hz";
    if (unit == "%")
        return "units:pc";

    fail ("no LV2 unit for \"" + std::string (unit) + "\"");
}

// Lower case, spaces to hyphens: "Delta 2 Hz" -> "delta-2-hz".
std::string slug (const std::string& name)
{
    std::string result;

    for (char c : name)
        result += (c == ' ') ? '-' : (char) std::tolower ((unsigned char) c);

    return result;
}

std::string quoted (const std::string& text)
{
    std::string result = "\"";

    for (char c : text)
    {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }

    return result + "\"";
}

const char* const prefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

std::string presetUri (const FactoryPreset& preset)
{
    return std::string (lv2port::pluginUri) + "/presets/" + slug (preset.name);
}

// The LV2 version: a minor version above 0, both numbers even (LV2 calls any
// other a development version, which hosts do not show by default).
struct Version
{
    long minor = 0, micro = 0;
};

Version readVersion (const std::string& minorText, const std::string& microText)
{
    const auto number = [] (const std::string& text)
    {
        char* end = nullptr;
        const long value = std::strtol (text.c_str(), &end, 10);
        return (end == text.c_str() || *end != '\0' || value < 0) ? -1L : value;
    };

    const Version version { number (minorText), number (microText) };

    if (version.minor <= 0 || version.micro < 0 || version.minor % 2 != 0 || version.micro % 2 != 0)
        fail ("version " + minorText + "." + microText + " is not a release version (an even minor version above 0, an even micro version)");

    return version;
}

void writeVersion (std::ostream& out, const Version& version)
{
    out << "    lv2:minorVersion " << version.minor << " ;\n"
        << "    lv2:microVersion " << version.micro << " ;\n";
}

void writeManifest (std::ostream& out, const std::string& library, const std::vector<FactoryPreset>& presets, const Version& version)
{
    out << prefixes;
    out << "<" << lv2port::pluginUri << ">\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary <" << library << "> ;\n";
    writeVersion (out, version);
    out << "    rdfs:seeAlso <sonavel-studio-fx.ttl> .\n";

    for (const auto& preset : presets)
        out << "\n<" << presetUri (preset) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << lv2port::pluginUri << "> ;\n"
            << "    rdfs:label " << quoted (preset.name) << " ;\n"
            << "    rdfs:seeAlso <presets.ttl> .\n";
}

// The plug-in's class is lv2:MixerPlugin: it mixes a tone pair into its input.
// Hosts file it among effects (Ardour) or utilities (Carla); a generator class
// would have it filed as a synth (Carla).
void writePlugin (std::ostream& out, const Version& version)
{
    out << prefixes;
    out << "<" << lv2port::pluginUri << ">\n"
        << "    a lv2:Plugin , lv2:MixerPlugin , doap:Project ;\n"
        << "    doap:name \"Sonavel Studio FX\" ;\n"
        << "    doap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "    doap:maintainer [\n"
        << "        foaf:name \"Tovrin Studios\"\n"
        << "    ] ;\n"
        << "    rdfs:comment \"Adds a binaural tone pair to a stereo signal: carrier - beat/2 on the left, "
           "carrier + beat/2 on the right.\" ;\n";
    writeVersion (out, version);
    out << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    lv2:port [\n";

    for (const auto& port : lv2port::audioPorts)
        out << "        a lv2:AudioPort , " << (port.isInput ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
            << "        lv2:index " << port.index << " ;\n"
            << "        lv2:symbol \"" << port.symbol << "\" ;\n"
            << "        lv2:name \"" << port.name << "\"\n"
            << "    ] , [\n";

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& info = parameterTable[i];
        const long steps = std::lround (((double) info.maximum - info.minimum) / info.step) + 1;

        out << "        a lv2:InputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << lv2port::control (i) << " ;\n"
            << "        lv2:symbol " << quoted (std::string (info.id)) << " ;\n"
            << "        lv2:name " << quoted (std::string (info.name)) << " ;\n"
            << "        lv2:default " << decimal (info.defaultValue) << " ;\n"
            << "        lv2:minimum " << decimal (info.minimum) << " ;\n"
            << "        lv2:maximum " << decimal (info.maximum) << " ;\n"
            << "        units:unit " << unitFor (info.unit) << " ;\n"
            << "        pprops:rangeSteps " << steps << "\n"
            << "    ] , [\n";
    }

    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << lv2port::enabled << " ;\n"
        << "        lv2:symbol \"enabled\" ;\n"
        << "        lv2:name \"Enabled\" ;\n"
        << "        lv2:designation lv2:enabled ;\n"
        << "        lv2:portProperty lv2:toggled ;\n"
        << "        lv2:default 1.0 ;\n"
        << "        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum 1.0\n"
        << "    ] .\n";
}

void writePresets (std::ostream& out, const std::vector<FactoryPreset>& presets)
{
    out << prefixes;

    for (const auto& preset : presets)
    {
        out << "<" << presetUri (preset) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << lv2port::pluginUri << "> ;\n"
            << "    rdfs:label " << quoted (preset.name) << " ;\n"
            << "    lv2:port";

        for (int i = 0; i < numParameters; ++i)
            out << (i == 0 ? " [\n" : " , [\n") << "        lv2:symbol " << quoted (std::string (parameterTable[i].id))
                << " ;\n"
                << "        pset:value " << decimal (preset.settings.*parameterTable[i].setting) << "\n"
                << "    ]";

        out << " .\n\n";
    }
}

std::ofstream create (const std::string& path)
{
    std::ofstream file (path, std::ios::binary);

    if (! file)
        fail ("cannot write " + path);

    return file;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 6)
        fail ("usage: SonavelLv2Turtle OUT_DIR LIBRARY_FILE_NAME PRESETS_CSV MINOR MICRO");

    const std::string dir = argv[1];
    std::vector<FactoryPreset> presets;

    try
    {
        presets = readFactoryPresets (argv[3]);
    }
    catch (const FactoryPresetTableError& error)
    {
        fail (error.what());
    }

    const auto version = readVersion (argv[4], argv[5]);

    auto manifest = create (dir + "/manifest.ttl");
    writeManifest (manifest, argv[2], presets, version);
    auto plugin = create (dir + "/sonavel-studio-fx.ttl");
    writePlugin (plugin, version);
    auto presetFile = create (dir + "/presets.ttl");
    writePresets (presetFile, presets);

    for (auto* file : { &manifest, &plugin, &presetFile })
        if (! file->flush())
            fail ("cannot write the Turtle files in " + dir);

    return 0;
}
