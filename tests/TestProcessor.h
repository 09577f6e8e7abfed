#pragma once

#include "PluginProcessor.h"
#include "ToneReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

// The way the engine tests' processors compute their sines (see TestMain.cpp).
extern VectorPath testVectorPath;

// Sets a parameter the way the editor does (through its normalised value) and
// returns the value the parameter now holds, in its own unit.
inline float setParameter (TovrinAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (id));
    EXPECT_NE (parameter, nullptr) << id;
    if (parameter == nullptr)
        return 0.0f;

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return parameter->get();
}

// A parameter's ID as JUCE takes it.
inline juce::String parameterId (const ParameterInfo& info)
{
    return juce::String (std::string (info.id));
}

// Sets every parameter of the table to its value in `wanted` and returns the
// values they now hold.
inline TestSettings applySettings (TovrinAudioProcessor& processor, const TestSettings& wanted)
{
    TestSettings held;
    for (const auto& info : parameterTable)
        held.*info.setting = setParameter (processor, parameterId (info).toRawUTF8(), wanted.*info.setting);
    return held;
}

// The parameter values the audio thread reads, in the table's order: the
// parameter objects' own, which processBlock reads. (The tree's copies hear of
// a change the host makes in its process data only on the message thread, later.)
inline std::vector<float> parameterValues (TovrinAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto& info : parameterTable)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (parameterId (info)));
        EXPECT_NE (parameter, nullptr) << info.id;
        values.push_back (parameter != nullptr ? parameter->get() : std::numeric_limits<float>::quiet_NaN());
    }
    return values;
}

// The values of settings in the table's order, as parameterValues gives them.
inline std::vector<float> settingValues (const TestSettings& settings)
{
    std::vector<float> values;
    for (const auto& info : parameterTable)
        values.push_back (settings.*info.setting);
    return values;
}

// Compares two float sequences bit for bit (so that NaN equals NaN and -0 differs from +0).
inline ::testing::AssertionResult bitIdentical (const float* actual, const float* expected, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (std::memcmp (actual + i, expected + i, sizeof (float)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << ": got " << actual[i] << ", expected " << expected[i];

    return ::testing::AssertionSuccess();
}
