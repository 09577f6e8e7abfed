#pragma once

#include "HostPlugin.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vst3host
{

/** What a VST 3 preset file (.vstpreset) holds for a host: the class of the
    component it was saved from, the component's state and, when the file has
    one, the controller's own state. */
struct Preset
{
    std::string classId; ///< as the file spells it: 32 hexadecimal digits
    std::vector<std::uint8_t> componentState;
    std::optional<std::vector<std::uint8_t>> controllerState;
};

/** The class identifier as a preset file spells it (the SDK's FUID::toString). */
std::string presetClassId (const Steinberg::TUID id);

/** A preset file of the instance's current state, written by the SDK's
    PresetFile: the component's state and the controller's state as their
    getState give them (the controller's chunk is empty when it keeps no state of
    its own), under the component's class identifier. Throws HostError if the
    plug-in gives no component state. */
std::vector<std::uint8_t> savePreset (const Plugin& plugin);

/** Reads a preset file's header and chunk list with the SDK's PresetFile and
    checks them before anything reaches a plug-in: "VST3" at the start, a class
    identifier of 32 hexadecimal digits, a chunk list inside the file that ends
    where the file does, every chunk inside the data between the header and the
    list, the chunks back to back as PresetFile writes them (a chunk whose size
    or offset was changed leaves a gap or an overlap), each kind at most once,
    and a component state. Throws HostError saying what is wrong. */
Preset readPreset (const std::vector<std::uint8_t>& file);

/** Loads a preset into an instance as a host does: its class must be the
    instance's; the component's state goes to the component (setState) and to
    the controller (setComponentState), the controller's own state to the
    controller (setState). Throws HostError if the preset is for another class,
    if the plug-in refuses a state, or if the component ignores its state (it
    holds the same state as before while the preset's differs). */
void loadPreset (Plugin& plugin, const Preset& preset);

//==============================================================================
/** The kinds of folder VST 3's preset locations give, in the order hosts scan
    them. App_Factory, a host's own folder, is left to each host. */
enum class PresetScope
{
    user, ///< the user's own presets: where a host saves them
    userFactory, ///< factory presets installed for one user
    sharedFactory ///< factory presets installed for every user
};

/** The scope's name as VST 3's table writes it: User, User_Factory, Shared_Factory. */
std::string presetScopeName (PresetScope scope);

/** A preset folder, or a preset file in one, and its scope. */
struct PresetLocation
{
    PresetScope scope;
    std::filesystem::path path;
};

/** The names a host files a plug-in's presets under: the factory's vendor and
    the name of its audio effect class (the first, if there are several). Throws
    HostError if the factory has no audio effect class. */
struct PresetOwner
{
    std::string company, pluginName;
};

PresetOwner readPresetOwner (Steinberg::IPluginFactory& factory);

/** A company or plug-in name as a folder name: each of \ * ? / : < > | becomes _. */
std::string presetFolderName (const std::string& name);

/** The folders a host scans for the plug-in's presets on this system, in the
    order of VST 3's table, each ending in COMPANY/PLUGIN-NAME:
    - Windows: FOLDERID_Documents (User), FOLDERID_RoamingAppData (User_Factory)
      and FOLDERID_ProgramData (Shared_Factory), each with "VST3 Presets" below
      it; a known folder the system does not give is left out;
    - Linux: $HOME/.vst3/presets (User; without HOME, the home folder of the
      user's account), /usr/share/vst3/presets and /usr/local/share/vst3/presets
      (Shared_Factory). */
std::vector<PresetLocation> presetFolders (const PresetOwner& owner);

/** The .vstpreset files in the folders: folder by folder in the order given,
    by name within a folder. A folder that does not exist holds none. */
std::vector<PresetLocation> findPresetFiles (const std::vector<PresetLocation>& folders);

/** A whole file's bytes; throws HostError if it cannot be read or is larger
    than maxBytes. */
std::vector<std::uint8_t> readFileBytes (const std::string& path, std::size_t maxBytes);

} // namespace vst3host
