#pragma once

#include <iterator>
#include <string_view>

//==============================================================================
/** The values of the six parameters, in their own units, as the tone engine
    takes them for a block. */
struct ToneSettings
{
    float input; // dB
    float carrier; // Hz
    float beat; // Hz
    float tone; // dB
    float mix; // %
    float output; // dB
};

/** One parameter as hosts see it. The ID is what hosts save in projects and
    presets, and with the name, range, step, order and unit it must never change. */
struct ParameterInfo
{
    std::string_view id;
    std::string_view name;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
    std::string_view unit;
    float ToneSettings::*setting;
};

/** The parameters, in the order hosts list them: everything the plug-in, its
    tests, its presets and its guide know of them comes from here. */
// clang-format off
inline constexpr ParameterInfo parameterTable[] = {
    { "input",   "Input",               -24.0f,   24.0f, 0.1f,    0.0f, "dB", &ToneSettings::input },
    { "carrier", "Carrier",              20.0f, 1000.0f, 0.1f,  220.0f, "Hz", &ToneSettings::carrier },
    { "beat",    "Binaural Difference",   0.5f,   40.0f, 0.1f,    8.0f, "Hz", &ToneSettings::beat },
    { "tone",    "Tone Level",          -60.0f,    0.0f, 0.1f,  -24.0f, "dB", &ToneSettings::tone },
    { "mix",     "Wet Mix",               0.0f,  100.0f, 0.1f,  100.0f, "%",  &ToneSettings::mix },
    { "output",  "Output",              -24.0f,   12.0f, 0.1f,    0.0f, "dB", &ToneSettings::output },
};
// clang-format on

inline constexpr int numParameters = (int) std::size (parameterTable);

/** The entry of the parameter that sets the given value. */
constexpr const ParameterInfo& parameterInfo (float ToneSettings::*setting) noexcept
{
    for (const auto& info : parameterTable)
        if (info.setting == setting)
            return info;

    return parameterTable[0];
}

/** Every parameter at its default. */
constexpr ToneSettings defaultToneSettings() noexcept
{
    ToneSettings settings {};

    for (const auto& info : parameterTable)
        settings.*info.setting = info.defaultValue;

    return settings;
}
