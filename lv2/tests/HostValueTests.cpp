// The LV2 ports settle a value on the parameters' steps exactly as the JUCE
// module's VST 3 parameters do: lv2/HostValue.h against the processor's own
// juce::AudioParameterFloat objects, value by value.

#include "HostValue.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Every step of the range and a few beyond it, the points a quarter and half a
// step either side of each step, the floats next to them, and extremes.
std::vector<float> valuesToTry (const ParameterInfo& info)
{
    std::vector<float> values;
    const double step = info.step;
    const long steps = std::lround (((double) info.maximum - info.minimum) / step);

    for (long k = -5; k <= steps + 5; ++k)
        for (double offset : { 0.0, -0.25, 0.25, -0.5, 0.5 })
        {
            const float v = (float) (info.minimum + ((double) k + offset) * step);
            values.push_back (v);
            values.push_back (std::nextafter (v, -INFINITY));
            values.push_back (std::nextafter (v, INFINITY));
        }

    for (float v : { 0.0f, -0.0f, 1e-40f, -1e-40f, 1e30f, -1e30f, std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), INFINITY, -INFINITY })
        values.push_back (v);

    return values;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

TEST (Lv2HostValue, SettlesAsTheVst3ParametersDo)
{
    TovrinAudioProcessor processor;

    for (const auto& info : parameterTable)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (juce::String (info.id.data(), info.id.size())));
        ASSERT_NE (parameter, nullptr);
        int checked = 0, differing = 0;

        for (float v : valuesToTry (info))
        {
            // What a VST 3 host's value goes through: the normalised value the
            // parameter reports for v, handed back to it as the host does.
            const float normalised = parameter->convertTo0to1 (v);
            static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (normalised);
            const float held = parameter->get();
            ++checked;

            if (! sameBits (sonavel::hostvalue::normalised (info, v), normalised) || ! sameBits (sonavel::hostvalue::settle (info, v), held))
                if (++differing <= 5)
                    ADD_FAILURE() << info.id << " = " << v << ": " << sonavel::hostvalue::settle (info, v) << " instead of " << held
                                  << " (normalised " << sonavel::hostvalue::normalised (info, v) << " instead of " << normalised << ")";
        }

        EXPECT_EQ (differing, 0) << info.id << ": " << differing << " of " << checked << " values differ";
        EXPECT_GT (checked, 1000) << info.id;
    }
}
} // namespace
