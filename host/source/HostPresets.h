#pragma once

#include "HostPlugin.h"

#include <cstdint>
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

/** A whole file's bytes; throws HostError if it cannot be read or is larger
    than maxBytes. */
std::vector<std::uint8_t> readFileBytes (const std::string& path, std::size_t maxBytes);

} // namespace vst3host
