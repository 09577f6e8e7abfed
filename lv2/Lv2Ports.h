#pragma once

#include "Parameters.h"

#include <cstdint>

//==============================================================================
/** The LV2 plug-in's URI and ports: the one definition the plug-in, the Turtle
    generator, the tests and the bundle check read. Hosts save the URI and each
    port's index and symbol in their projects: none of them may ever change or
    move. */
namespace lv2port
{
inline constexpr const char* pluginUri = "https://tovrinstudios.com/plugins/sonavel-studio-fx";

/** An audio port: stereo in, stereo out. */
struct AudioPort
{
    uint32_t index;
    const char* symbol;
    const char* name;
    bool isInput;
};

inline constexpr uint32_t audioInLeft = 0;
inline constexpr uint32_t audioInRight = 1;
inline constexpr uint32_t audioOutLeft = 2;
inline constexpr uint32_t audioOutRight = 3;

inline constexpr AudioPort audioPorts[] = {
    { audioInLeft, "in_left", "Input Left", true },
    { audioInRight, "in_right", "Input Right", true },
    { audioOutLeft, "out_left", "Output Left", false },
    { audioOutRight, "out_right", "Output Right", false },
};

/** The first control: the parameters' controls follow, one a parameter, each
    with the parameter's ID as its symbol. */
inline constexpr uint32_t firstControl = 4;

/** How many parameters the first release had: their controls take the indices
    from firstControl on, in parameterTable's order, and enabled the next. */
inline constexpr int parametersOfTheFirstRelease = 6;

static_assert (numParameters >= parametersOfTheFirstRelease, "a parameter hosts have saved cannot go");

/** The bypass switch (lv2:enabled): 1 processes, 0 passes the input through. */
inline constexpr uint32_t enabled = firstControl + (uint32_t) parametersOfTheFirstRelease;

/** The control of parameterTable[parameter]. A parameter added after the first
    release takes the next free index after enabled, so that no index a host
    has saved moves. */
constexpr uint32_t control (int parameter) noexcept
{
    return parameter < parametersOfTheFirstRelease ? firstControl + (uint32_t) parameter
                                                   : enabled + 1 + (uint32_t) (parameter - parametersOfTheFirstRelease);
}

/** The parameter whose control the port is, or -1 (an audio port, enabled, or
    no port at all). */
constexpr int parameterAt (uint32_t port) noexcept
{
    for (int parameter = 0; parameter < numParameters; ++parameter)
        if (control (parameter) == port)
            return parameter;

    return -1;
}

inline constexpr uint32_t numPorts = firstControl + (uint32_t) numParameters + 1;
} // namespace lv2port
