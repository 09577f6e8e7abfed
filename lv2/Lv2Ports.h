#pragma once

#include "../source/Parameters.h"

#include <cstdint>

//==============================================================================
/** The LV2 plug-in's URI and port indices, shared by the plug-in, the Turtle
    generator and the tests. The URI and the ports' order and symbols must never
    change: hosts save them in projects. */
namespace lv2port
{
inline constexpr const char* pluginUri = "https://tovrinstudios.com/plugins/sonavel-studio-fx";

inline constexpr uint32_t audioInLeft = 0;
inline constexpr uint32_t audioInRight = 1;
inline constexpr uint32_t audioOutLeft = 2;
inline constexpr uint32_t audioOutRight = 3;

/** The controls, one a parameter in parameterTable's order, symbols its IDs. */
inline constexpr uint32_t firstControl = 4;

/** The bypass switch (lv2:enabled): 1 processes, 0 passes the input through. */
inline constexpr uint32_t enabled = firstControl + (uint32_t) numParameters;

inline constexpr uint32_t numPorts = enabled + 1;
} // namespace lv2port
