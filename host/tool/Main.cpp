// vst3host: a small VST 3 host for looking at what a module tells a host and
// for streaming audio through it.

#include "HostModule.h"
#include "Info.h"
#include "PresetFiles.h"
#include "Render.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{
const char* const usageText =
    "usage:\n"
    "  vst3host info BUNDLE\n"
    "      what a host sees: factory, classes, buses, units, programs, parameters\n"
    "  vst3host render BUNDLE OUT.wav [--in IN.wav | --seconds S] [--rate HZ] [--block N]\n"
    "                  [--preset FILE.vstpreset] [--set ID=VALUE ...] [--bypass]\n"
    "      streams audio (IN.wav, or S seconds of silence; 2 s by default) through the\n"
    "      plug-in at HZ (48000 by default, or the rate of IN.wav) in blocks of N frames\n"
    "      (512 by default) and writes a 32-bit float WAV file. --preset loads a VST 3\n"
    "      preset file first. --set takes the value in the parameter's own unit (dB, Hz,\n"
    "      %); ID is the parameter's ID (e.g. carrier), its title (e.g. \"Tone Level\")\n"
    "      or its number. --bypass switches the plug-in's bypass on.\n"
    "  vst3host preset save BUNDLE FILE.vstpreset [--set ID=VALUE ...]\n"
    "      writes a VST 3 preset file of a fresh instance with the values given (the\n"
    "      others at their defaults), after checking that it loads back.\n";

struct UsageError
{
    std::string message;
};

std::string takeValue (int argc, char** argv, int& index)
{
    const std::string option = argv[index];

    if (index + 1 >= argc)
        throw UsageError { option + " needs a value" };

    return argv[++index];
}

double takeNumber (int argc, char** argv, int& index)
{
    const std::string option = argv[index];
    const auto text = takeValue (argc, argv, index);

    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || ! std::isfinite (value))
        throw UsageError { option + " needs a number, not '" + text + "'" };

    return value;
}

std::pair<std::string, std::string> takeSetting (int argc, char** argv, int& index)
{
    const auto setting = takeValue (argc, argv, index);
    const auto equals = setting.find ('=');

    if (equals == std::string::npos || equals == 0 || equals + 1 == setting.size())
        throw UsageError { "--set needs ID=VALUE, not '" + setting + "'" };

    return { setting.substr (0, equals), setting.substr (equals + 1) };
}

vst3host::tool::RenderOptions parseRenderOptions (int argc, char** argv)
{
    vst3host::tool::RenderOptions options;
    std::vector<std::string> positional;

    for (int index = 2; index < argc; ++index)
    {
        const std::string argument = argv[index];

        if (argument == "--in")
        {
            options.inputPath = takeValue (argc, argv, index);
        }
        else if (argument == "--preset")
        {
            options.presetPath = takeValue (argc, argv, index);
        }
        else if (argument == "--seconds")
        {
            options.seconds = takeNumber (argc, argv, index);
        }
        else if (argument == "--rate")
        {
            options.sampleRate = takeNumber (argc, argv, index);
        }
        else if (argument == "--block")
        {
            const auto block = takeNumber (argc, argv, index);

            if (block != std::floor (block) || block < 1 || block > 65536)
                throw UsageError { "--block needs a whole number of frames from 1 to 65536" };

            options.blockSize = static_cast<int> (block);
        }
        else if (argument == "--set")
        {
            options.settings.push_back (takeSetting (argc, argv, index));
        }
        else if (argument == "--bypass")
        {
            options.bypass = true;
        }
        else if (argument.size() > 1 && argument[0] == '-')
        {
            throw UsageError { "unknown option '" + argument + "'" };
        }
        else
        {
            positional.push_back (argument);
        }
    }

    if (positional.size() != 2)
        throw UsageError { "render needs BUNDLE and OUT.wav" };

    options.bundlePath = positional[0];
    options.outputPath = positional[1];
    return options;
}

vst3host::tool::PresetSaveOptions parsePresetSaveOptions (int argc, char** argv)
{
    vst3host::tool::PresetSaveOptions options;
    std::vector<std::string> positional;

    for (int index = 3; index < argc; ++index)
    {
        const std::string argument = argv[index];

        if (argument == "--set")
            options.settings.push_back (takeSetting (argc, argv, index));
        else if (argument.size() > 1 && argument[0] == '-')
            throw UsageError { "unknown option '" + argument + "'" };
        else
            positional.push_back (argument);
    }

    if (positional.size() != 2)
        throw UsageError { "preset save needs BUNDLE and FILE.vstpreset" };

    options.bundlePath = positional[0];
    options.outputPath = positional[1];
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        if (argc < 2)
            throw UsageError { "no command given" };

        const std::string command = argv[1];

        if (command == "-h" || command == "--help" || command == "help")
        {
            std::cout << usageText;
            return 0;
        }

        if (command == "info")
        {
            if (argc != 3)
                throw UsageError { "info needs exactly one BUNDLE" };

            vst3host::tool::printInfo (argv[2], std::cout);
            return 0;
        }

        if (command == "render")
        {
            vst3host::tool::render (parseRenderOptions (argc, argv), std::cout);
            return 0;
        }

        if (command == "preset")
        {
            if (argc < 3 || std::string (argv[2]) != "save")
                throw UsageError { "preset needs the action save" };

            vst3host::tool::savePresetFile (parsePresetSaveOptions (argc, argv), std::cout);
            return 0;
        }

        throw UsageError { "unknown command '" + command + "'" };
    }
    catch (const UsageError& error)
    {
        std::cerr << "vst3host: " << error.message << "\n\n"
                  << usageText;
        return 2;
    }
    catch (const std::exception& error)
    {
        std::cerr << "vst3host: " << error.what() << "\n";
        return 1;
    }
}
