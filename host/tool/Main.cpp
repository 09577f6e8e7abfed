// vst3host: a small VST 3 host for looking at what a module tells a host and
// for streaming audio through it.

#include "Editor.h"
#include "FilePaths.h"
#include "HostModule.h"
#include "Info.h"
#include "PresetFiles.h"
#include "Render.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// Goes to standard output for the help command and to standard error after a UsageError. The
// parsers below do not read it, so a new option, default or limit has to be written here as well.
const char* const usageText =
    "usage:\n"
    "  vst3host info BUNDLE\n"
    "      what a host sees: factory, classes, buses, units, programs, parameters\n"
    "  vst3host render BUNDLE OUT.wav [--in IN.wav | --seconds S] [--rate HZ] [--block N]\n"
    "                  [--preset FILE.vstpreset] [--set ID=VALUE ...] [--bypass]\n"
    "                  [--sweep ID=FROM:TO:STEP]\n"
    "      streams audio (IN.wav, or S seconds of silence; 2 s by default) through the\n"
    "      plug-in at HZ (48000 by default, or the rate of IN.wav) in blocks of N frames\n"
    "      (512 by default) and writes a 32-bit float WAV file. --preset loads a VST 3\n"
    "      preset file first. --set takes the value in the parameter's own unit (dB, Hz,\n"
    "      %); ID is the parameter's ID (e.g. carrier), its title (e.g. \"Tone Level\")\n"
    "      or its number. --bypass switches the plug-in's bypass on. --sweep gives a\n"
    "      parameter a new value every block, FROM, FROM + STEP, ... up to TO, then holds\n"
    "      TO; the render must have a block for each value.\n"
    "  vst3host preset save BUNDLE FILE.vstpreset [--set ID=VALUE ...]\n"
    "      writes a VST 3 preset file of a fresh instance with the values given (the\n"
    "      others at their defaults), after checking that it loads back.\n"
    "  vst3host presets BUNDLE\n"
    "      lists the preset files (.vstpreset) a host finds for the plug-in, one a line:\n"
    "      the scope, then the full path, e.g.\n"
    "        Shared_Factory  /usr/share/vst3/presets/COMPANY/PLUGIN/Alpha 10 Hz.vstpreset\n"
    "      (\"no presets found\" if there are none). The folders are VST 3's preset\n"
    "      locations, in the order hosts scan them, for the factory's vendor COMPANY and\n"
    "      the audio effect's name PLUGIN (each of \\*?/:<>| as _); the files of a\n"
    "      folder come by name:\n"
    "        Windows: User            Documents\\VST3 Presets\\COMPANY\\PLUGIN\n"
    "                 User_Factory    AppData\\Roaming\\VST3 Presets\\COMPANY\\PLUGIN\n"
    "                 Shared_Factory  ProgramData\\VST3 Presets\\COMPANY\\PLUGIN\n"
    "        Linux:   User            ~/.vst3/presets/COMPANY/PLUGIN\n"
    "                 Shared_Factory  /usr/share/vst3/presets/COMPANY/PLUGIN\n"
    "                 Shared_Factory  /usr/local/share/vst3/presets/COMPANY/PLUGIN\n"
    "      (App_Factory, a host's own folder, is not listed.)\n"
    "  vst3host editor BUNDLE [--set ID=VALUE ...] [--screenshot FILE.png] [--seconds S]\n"
    "      opens the plug-in's editor in a window of its own (X11 on Linux, Win32 on\n"
    "      Windows) as a host does, with the values given, runs its event loop for S\n"
    "      seconds (1 by default) and writes a PNG picture of the window as the editor\n"
    "      painted it.\n";

// Thrown when the command line itself is wrong. It does not derive from std::exception, so the two
// handlers in run stay apart: this one leads to the usage text and exit code 2, the other to a
// message alone and exit code 1.
struct UsageError
{
    std::string message;
};

// The command line, every argument as UTF-8.
using Arguments = std::vector<std::string>;

// Moves index from the option to its value, so that the caller's loop then steps past both: with
// the option at 4 and the value at 5, the loop goes on at 6. The value is taken as it is, even if
// it starts with a dash, which lets negative numbers through.
std::string takeValue (const Arguments& arguments, std::size_t& index)
{
    const auto& option = arguments[index];

    if (index + 1 >= arguments.size())
        throw UsageError { option + " needs a value" };

    return arguments[++index];
}

double takeNumber (const Arguments& arguments, std::size_t& index)
{
    // Read before takeValue moves index; afterwards the same expression would name the value and
    // not the option.
    const auto option = arguments[index];
    const auto text = takeValue (arguments, index);

    // strtod reports a number out of range through errno but does not clear it on success, so an
    // old error would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    // The whole text must be used up: "48k" stops at the k and is refused. strtod also accepts
    // "nan" and "inf", which isfinite turns away.
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || ! std::isfinite (value))
        throw UsageError { option + " needs a number, not '" + text + "'" };

    return value;
}

// Splits at the first equals sign, so the value may contain more of them: "a=b=c" gives "a" and
// "b=c". Neither side may be empty. --sweep uses it too, which is why the message depends on the
// option.
std::pair<std::string, std::string> takeSetting (const Arguments& arguments, std::size_t& index)
{
    const auto option = arguments[index];
    const auto setting = takeValue (arguments, index);
    const auto equals = setting.find ('=');

    if (equals == std::string::npos || equals == 0 || equals + 1 == setting.size())
        throw UsageError { option + " needs ID=" + (option == "--sweep" ? "FROM:TO:STEP" : "VALUE") + ", not '" + setting + "'" };

    return { setting.substr (0, equals), setting.substr (equals + 1) };
}

// ID=FROM:TO:STEP, with FROM <= TO and STEP > 0.
vst3host::tool::Sweep takeSweep (const Arguments& arguments, std::size_t& index)
{
    const auto [name, range] = takeSetting (arguments, index);
    const auto firstColon = range.find (':');
    // Without a first colon this is npos as well, so the one test below covers both no colon and a
    // single one.
    const auto secondColon = firstColon == std::string::npos ? firstColon : range.find (':', firstColon + 1);
    // Built before the checks because each of the three below throws the same message.
    const auto usage = UsageError { "--sweep needs ID=FROM:TO:STEP with FROM <= TO and STEP > 0, not '" + name + "=" + range + "'" };

    if (secondColon == std::string::npos)
        throw usage;

    double numbers[3];
    // For "0:10:2.5" the colons are at 1 and 4, which gives "0", "10" and "2.5". A further colon
    // would stay in the third text, where strtod stops at it and the sweep is refused.
    const std::string texts[] = { range.substr (0, firstColon),
                                  range.substr (firstColon + 1, secondColon - firstColon - 1),
                                  range.substr (secondColon + 1) };

    for (int i = 0; i < 3; ++i)
    {
        char* end = nullptr;
        errno = 0;
        numbers[i] = std::strtod (texts[i].c_str(), &end);

        if (texts[i].empty() || end != texts[i].c_str() + texts[i].size() || errno != 0 || ! std::isfinite (numbers[i]))
            throw usage;
    }

    // FROM may equal TO. A STEP of zero or less is refused, as it would never lead from FROM up to
    // TO.
    if (! (numbers[0] <= numbers[1] && numbers[2] > 0))
        throw usage;

    return { name, numbers[0], numbers[1], numbers[2] };
}

vst3host::tool::RenderOptions parseRenderOptions (const Arguments& arguments)
{
    vst3host::tool::RenderOptions options;
    std::vector<std::string> positional;

    // Index 0 is the program and 1 the command, so the options begin at 2. Where a single-valued
    // option such as --rate is repeated, the last one counts.
    for (std::size_t index = 2; index < arguments.size(); ++index)
    {
        const auto& argument = arguments[index];

        if (argument == "--in")
        {
            options.inputPath = takeValue (arguments, index);
        }
        else if (argument == "--preset")
        {
            options.presetPath = takeValue (arguments, index);
        }
        else if (argument == "--seconds")
        {
            options.seconds = takeNumber (arguments, index);
        }
        else if (argument == "--rate")
        {
            options.sampleRate = takeNumber (arguments, index);
        }
        else if (argument == "--block")
        {
            const auto block = takeNumber (arguments, index);

            // Tested while still a double, so that the cast below is exact and within int: 512.5
            // fails the floor test, while "5.12e2" passes as 512.
            if (block != std::floor (block) || block < 1 || block > 65536)
                throw UsageError { "--block needs a whole number of frames from 1 to 65536" };

            options.blockSize = static_cast<int> (block);
        }
        else if (argument == "--set")
        {
            // Each --set is added in the order given, and a repeated ID is kept, not merged.
            options.settings.push_back (takeSetting (arguments, index));
        }
        else if (argument == "--bypass")
        {
            options.bypass = true;
        }
        else if (argument == "--sweep")
        {
            // Unlike the other options with one value, a second sweep is an error and does not
            // replace the first.
            if (options.sweep)
                throw UsageError { "--sweep can be given once" };

            options.sweep = takeSweep (arguments, index);
        }
        else if (argument.size() > 1 && argument[0] == '-')
        {
            // A lone "-" is one character long, so it does not come here but counts as a
            // positional argument.
            throw UsageError { "unknown option '" + argument + "'" };
        }
        else
        {
            positional.push_back (argument);
        }
    }

    // Counted after the loop, so paths and options may be mixed freely; only the order of the two
    // paths matters.
    if (positional.size() != 2)
        throw UsageError { "render needs BUNDLE and OUT.wav" };

    options.bundlePath = positional[0];
    options.outputPath = positional[1];
    return options;
}

vst3host::tool::PresetSaveOptions parsePresetSaveOptions (const Arguments& arguments)
{
    vst3host::tool::PresetSaveOptions options;
    std::vector<std::string> positional;

    // Starts at 3 because this command takes two words, "preset" and "save".
    for (std::size_t index = 3; index < arguments.size(); ++index)
    {
        const auto& argument = arguments[index];

        if (argument == "--set")
            options.settings.push_back (takeSetting (arguments, index));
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
// Leaves fields that were not given at the defaults of EditorOptions, so seconds stays 1.0 and
// there is no screenshot. The range of --seconds is not tested here but by showEditor.
vst3host::tool::EditorOptions parseEditorOptions (const Arguments& arguments)
{
    vst3host::tool::EditorOptions options;
    std::vector<std::string> positional;

    for (std::size_t index = 2; index < arguments.size(); ++index)
    {
        const auto& argument = arguments[index];

        if (argument == "--set")
            options.settings.push_back (takeSetting (arguments, index));
        else if (argument == "--screenshot")
            options.screenshotPath = takeValue (arguments, index);
        else if (argument == "--seconds")
            options.seconds = takeNumber (arguments, index);
        else if (argument.size() > 1 && argument[0] == '-')
            throw UsageError { "unknown option '" + argument + "'" };
        else
            positional.push_back (argument);
    }

    if (positional.size() != 1)
        throw UsageError { "editor needs exactly one BUNDLE" };

    options.bundlePath = positional[0];
    return options;
}

// Picks the command and returns the exit code: 0 when it is done, 1 for a std::exception and 2 for
// a UsageError. The options are parsed in full before the command's function is entered, so a
// malformed command line loads no module and writes no file.
int run (const Arguments& arguments)
{
    try
    {
        // The first argument is the program name, so a command needs at least two.
        if (arguments.size() < 2)
            throw UsageError { "no command given" };

        const auto& command = arguments[1];

        if (command == "-h" || command == "--help" || command == "help")
        {
            std::cout << usageText;
            return 0;
        }

        if (command == "info")
        {
            if (arguments.size() != 3)
                throw UsageError { "info needs exactly one BUNDLE" };

            vst3host::tool::printInfo (arguments[2], std::cout);
            return 0;
        }

        if (command == "render")
        {
            vst3host::tool::render (parseRenderOptions (arguments), std::cout);
            return 0;
        }

        if (command == "preset")
        {
            // The size is tested first, so arguments[2] is read only if it exists.
            if (arguments.size() < 3 || arguments[2] != "save")
                throw UsageError { "preset needs the action save" };

            vst3host::tool::savePresetFile (parsePresetSaveOptions (arguments), std::cout);
            return 0;
        }

        if (command == "presets")
        {
            if (arguments.size() != 3)
                throw UsageError { "presets needs exactly one BUNDLE" };

            vst3host::tool::listPresets (arguments[2], std::cout);
            return 0;
        }

        if (command == "editor")
        {
            vst3host::tool::showEditor (parseEditorOptions (arguments), std::cout);
            return 0;
        }

        throw UsageError { "unknown command '" + command + "'" };
    }
    catch (const UsageError& error)
    {
        // Errors go to standard error, which keeps them out of a report sent to a file or a pipe.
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
} // namespace

#if defined(_WIN32)
// The wide entry point (linked with -municode): the arguments arrive as UTF-16,
// whatever the ANSI code page, and are turned into UTF-8 once, here.
int wmain (int argc, wchar_t** argv)
{
    Arguments arguments;

    for (int index = 0; index < argc; ++index)
        arguments.push_back (vst3host::tool::toUtf8 (argv[index]));

    return run (arguments);
}
#else
int main (int argc, char** argv)
{
    // Copies all argc strings, the program name included, so the indices used in run and the
    // parsers match argv.
    return run (Arguments (argv, argv + argc));
}
#endif
