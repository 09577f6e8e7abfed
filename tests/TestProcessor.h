#pragma once

#include "../source/PluginProcessor.h"
#include "ToneReference.h"

#include <gtest/gtest.h>

#include <cstring>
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

inline TestSettings applySettings (TovrinAudioProcessor& processor, const TestSettings& wanted)
{
    TestSettings held;
    held.input = setParameter (processor, "input", wanted.input);
    held.carrier = setParameter (processor, "carrier", wanted.carrier);
    held.beat = setParameter (processor, "beat", wanted.beat);
    held.tone = setParameter (processor, "tone", wanted.tone);
    held.mix = setParameter (processor, "mix", wanted.mix);
    held.output = setParameter (processor, "output", wanted.output);
    return held;
}

// The six parameter values in layout order: input, carrier, beat, tone, mix, output.
inline std::vector<float> parameterValues (TovrinAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* id : { "input", "carrier", "beat", "tone", "mix", "output" })
        values.push_back (processor.parameters.getRawParameterValue (id)->load());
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
