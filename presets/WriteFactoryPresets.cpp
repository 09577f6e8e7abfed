// The factory presets' table, read once and handed to the build and the tests:
//
//   SonavelFactoryPresets TABLE list
//       prints every preset on a line of its own: its name, then "ID=value" for
//       every parameter, separated by tabs (the LV2 render comparison reads it);
//   SonavelFactoryPresets TABLE vst3 TOOL BUNDLE FOLDER
//       writes FOLDER/<name>.vstpreset for every preset with
//       `TOOL preset save BUNDLE FILE --set ID=value ...` from the built module,
//       so that the files hold the state of the plug-in they ship with, and
//       removes every other .vstpreset in FOLDER: a preset whose row left the
//       table leaves the build too.
//
// Exits with 1, saying why, on a table it cannot use or a preset the tool
// cannot write.

#include "FactoryPresetTable.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

[[noreturn]] void fail (const std::string& message)
{
    std::cerr << "SonavelFactoryPresets: " << message << "\n";
    std::exit (1);
}

int run (std::vector<std::string> arguments)
{
    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);
    pid_t child = 0;

    if (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;

    int status = 0;

    if (waitpid (child, &status, 0) != child)
        return -1;

    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

void writeVst3Presets (const std::vector<FactoryPreset>& presets, const std::string& tool, const std::string& bundle, const fs::path& folder)
{
    fs::create_directories (folder);
    std::set<fs::path> written;

    for (const auto& preset : presets)
    {
        const auto file = folder / (preset.name + ".vstpreset");
        std::vector<std::string> arguments { tool, "preset", "save", bundle, file.string() };

        for (int i = 0; i < numParameters; ++i)
        {
            arguments.push_back ("--set");
            arguments.push_back (std::string (parameterTable[i].id) + "=" + preset.text[i]);
        }

        if (run (arguments) != 0)
            fail ("the preset \"" + preset.name + "\" could not be written to " + file.string());

        written.insert (file);
    }

    for (const auto& entry : fs::directory_iterator (folder))
        if (entry.path().extension() == ".vstpreset" && written.count (entry.path()) == 0)
            fs::remove (entry.path());
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> arguments (argv + 1, argv + argc);

    if (arguments.size() < 2 || ! ((arguments[1] == "list" && arguments.size() == 2) || (arguments[1] == "vst3" && arguments.size() == 5)))
        fail ("usage: SonavelFactoryPresets TABLE list | SonavelFactoryPresets TABLE vst3 TOOL BUNDLE FOLDER");

    try
    {
        const auto presets = readFactoryPresets (arguments[0]);

        if (arguments[1] == "vst3")
        {
            writeVst3Presets (presets, arguments[2], arguments[3], arguments[4]);
            return 0;
        }

        for (const auto& preset : presets)
        {
            std::cout << preset.name;

            for (int i = 0; i < numParameters; ++i)
                std::cout << '\t' << parameterTable[i].id << '=' << preset.text[i];

            std::cout << '\n';
        }
    }
    catch (const std::exception& error)
    {
        fail (error.what());
    }

    return 0;
}
