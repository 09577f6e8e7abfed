#pragma once

#include "HostPresets.h"
#include "Settings.h"

#include <ostream>
#include <string>

namespace vst3host::tool
{

struct PresetSaveOptions
{
    std::string bundlePath, outputPath;
    SettingTexts settings; ///< --set ID=VALUE, in order
};

/** `vst3host preset save`: a fresh instance, the settings given to its
    controller, its component and controller states written as a VST 3 preset
    file with the SDK's PresetFile. The file is then loaded into a second fresh
    instance, which must hold the same value for every parameter. Throws
    vst3host::HostError on failure, leaving no file behind (and any file already
    at the path untouched). Reports what it did on `out`. */
void savePresetFile (const PresetSaveOptions& options, std::ostream& out);

/** Reads and checks a .vstpreset file; throws vst3host::HostError saying
    "cannot load the preset '<path>': " and what is wrong. */
Preset readPresetFile (const std::string& path);

/** Loads a preset read from `path` into an instance (see vst3host::loadPreset);
    errors name the file as readPresetFile's do. */
void loadPresetFile (Plugin& plugin, const Preset& preset, const std::string& path);

/** `vst3host presets BUNDLE`: the preset files a host finds for the module's
    plug-in (vst3host::presetFolders, vst3host::findPresetFiles), one a line, its
    scope padded to 16 characters and then its full path, in the order hosts scan
    them; "no presets found" when there are none. */
void listPresets (const std::string& bundlePath, std::ostream& out);

} // namespace vst3host::tool
