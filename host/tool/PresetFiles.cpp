#include "PresetFiles.h"

#include "OutputFiles.h"

#include <iomanip>

namespace vst3host::tool
{

using namespace Steinberg;

namespace
{
// A component state runs to a few hundred bytes; anything near this is not one of ours.
constexpr std::size_t maxPresetFileSize = 64 * 1024 * 1024;

HostError presetError (const std::string& path, const std::string& reason)
{
    return HostError ("cannot load the preset '" + path + "': " + reason);
}
} // namespace

Preset readPresetFile (const std::string& path)
{
    const auto bytes = readFileBytes (path, maxPresetFileSize);

    try
    {
        return readPreset (bytes);
    }
    catch (const HostError& error)
    {
        throw presetError (path, error.what());
    }
}

void loadPresetFile (Plugin& plugin, const Preset& preset, const std::string& path)
{
    try
    {
        loadPreset (plugin, preset);
    }
    catch (const HostError& error)
    {
        throw presetError (path, error.what());
    }
}

void savePresetFile (const PresetSaveOptions& options, std::ostream& out)
{
    checkFolderIsWritable (options.outputPath);

    Module module (options.bundlePath);
    auto host = owned (new vst3host::HostContext());
    std::vector<std::uint8_t> file;
    std::vector<std::pair<ParameterInfo, Vst::ParamValue>> saved;

    {
        Plugin plugin (module, host);
        const auto parameters = plugin.parameters();

        // The settings reach the component through the controller, as a
        // musician's edits in the plug-in's editor do.
        for (const auto& setting : resolveSettings (plugin, parameters, options.settings))
            plugin.controller().setParamNormalized (setting.id, setting.normalised);

        file = savePreset (plugin);

        for (const auto& parameter : parameters)
            saved.emplace_back (parameter, plugin.controller().getParamNormalized (parameter.id));
    }

    // The file must bring every value back in a fresh instance: a plug-in whose
    // component does not keep what its controller was given would otherwise
    // leave a preset of default values.
    Plugin fresh (module, host);

    try
    {
        loadPreset (fresh, readPreset (file));
    }
    catch (const HostError& error)
    {
        throw HostError ("the preset made for '" + options.outputPath + "' does not load into a fresh instance: " + error.what());
    }

    std::vector<std::string> values;

    for (const auto& [parameter, normalised] : saved)
    {
        const auto expected = describeValue (fresh, parameter, normalised);
        const auto loaded = describeValue (fresh, parameter);

        if (loaded != expected)
            throw HostError ("the preset does not bring back \"" + parameter.title + "\": the instance held " + expected
                             + ", a fresh one loads " + loaded);

        values.push_back (loaded);
    }

    writeWholeFile (options.outputPath, file);

    const auto preset = readPreset (file);
    out << "Wrote " << options.outputPath << ": " << file.size() << " bytes, class " << preset.classId << ", component state "
        << preset.componentState.size() << " bytes, controller state " << (preset.controllerState ? preset.controllerState->size() : 0)
        << " bytes\n";

    for (const auto& value : values)
        out << "  " << value << "\n";
}

void listPresets (const std::string& bundlePath, std::ostream& out)
{
    const Module module (bundlePath);
    const auto presets = findPresetFiles (presetFolders (readPresetOwner (module.factory())));

    for (const auto& preset : presets)
        out << std::left << std::setw (16) << presetScopeName (preset.scope) << preset.path.u8string() << "\n";

    if (presets.empty())
        out << "no presets found\n";
}

} // namespace vst3host::tool
