#pragma once

#include "HostPlugin.h"

#include <string>
#include <utility>
#include <vector>

namespace vst3host::tool
{

/** The --set options as given: ID (or title, or number) and the value's text. */
using SettingTexts = std::vector<std::pair<std::string, std::string>>;

/** One parameter value for the plug-in, as a host sends it. */
struct Setting
{
    Steinberg::Vst::ParamID id;
    Steinberg::Vst::ParamValue normalised;
};

/** The settings as the normalised values the plug-in's controller gives for
    the texts, which are in the parameter's own unit (dB, Hz, %). A parameter is
    found by its ID (JUCE numbers parameters by their string ID's hash), its
    title or its number. Throws HostError naming the option if the parameter is
    unknown, the value not a number or outside the parameter's range, or the
    controller refuses it. */
std::vector<Setting> resolveSettings (const Plugin& plugin,
                                      const std::vector<ParameterInfo>& parameters,
                                      const SettingTexts& texts);

/** "Carrier = 440.0 Hz": the parameter's title, the controller's text for the
    normalised value and the parameter's units. */
std::string describeValue (const Plugin& plugin, const ParameterInfo& parameter, Steinberg::Vst::ParamValue normalised);

/** The same for the value the controller holds now. */
std::string describeValue (const Plugin& plugin, const ParameterInfo& parameter);

} // namespace vst3host::tool
