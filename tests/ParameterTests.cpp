/*
 * Pins down the plug-in's float parameters as a host sees them: identity, range, step, default,
 * text and clamping. Hand-written rows are compared both with the parameter objects a processor
 * builds and with the shared parameterTable, so a change to either that would upset saved projects
 * fails here. The remaining tests look up, set or parse values on a processor of their own.
 */
#include "TestProcessor.h"

struct ParameterCase
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    // Includes the space between number and unit; the table's unit has none, so the table test
    // adds it before comparing.
    const char* label;
    const char* defaultText;
    float ToneSettings::*setting; // the value the engine and the tests' model take it as
};

// In layout order, which is also the order hosts and the editor list them.
const ParameterCase expectedParameters[] = {
    { "input", "Input", -24.0f, 24.0f, 0.0f, " dB", "0.0", &ToneSettings::input },
    { "carrier", "Carrier", 20.0f, 1000.0f, 220.0f, " Hz", "220.0", &ToneSettings::carrier },
    { "beat", "Binaural Difference", 0.5f, 40.0f, 8.0f, " Hz", "8.0", &ToneSettings::beat },
    { "tone", "Tone Level", -60.0f, 0.0f, -24.0f, " dB", "-24.0", &ToneSettings::tone },
    { "mix", "Wet Mix", 0.0f, 100.0f, 100.0f, " %", "100.0", &ToneSettings::mix },
    { "output", "Output", -24.0f, 12.0f, 0.0f, " dB", "0.0", &ToneSettings::output },
};

TEST (Parameters, LayoutIsExactlyTheSixInOrder)
{
    TovrinAudioProcessor processor;
    const auto& all = processor.getParameters();
    // Has to stop the test on failure: the loop below indexes expectedParameters by the
    // processor's count, and a longer list would read past its end.
    ASSERT_EQ (all.size(), (int) std::size (expectedParameters));
    EXPECT_TRUE (processor.getParameterTree().getSubgroups (false).isEmpty());

    for (int i = 0; i < all.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        auto* p = dynamic_cast<juce::AudioParameterFloat*> (all[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->paramID, expected.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getLabel(), expected.label);
        EXPECT_EQ (p->range.start, expected.minimum);
        EXPECT_EQ (p->range.end, expected.maximum);
        EXPECT_EQ (p->range.interval, 0.1f);
        EXPECT_EQ (p->range.skew, 1.0f);
        EXPECT_FALSE (p->range.symmetricSkew);
        EXPECT_EQ (p->get(), expected.defaultValue);
        // getDefaultValue is normalised, so it is mapped back to real units: tone's -24 in -60 to
        // 0 is 0.6, which must give -24 again.
        EXPECT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), expected.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), expected.defaultText);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (processor.parameters.getRawParameterValue (expected.id)->load(), expected.defaultValue);
    }
}

TEST (Parameters, TableIsTheLayoutHostsSaved)
{
    // The one table the plug-in, its tests, presets and guide read, against the
    // parameters as hosts have them in their projects.
    ASSERT_EQ (numParameters, (int) std::size (expectedParameters));
    const auto defaults = defaultToneSettings();
    const TestSettings model;

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& info = parameterTable[i];
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (info.id, expected.id);
        EXPECT_EQ (info.name, expected.name);
        EXPECT_EQ (info.minimum, expected.minimum);
        EXPECT_EQ (info.maximum, expected.maximum);
        EXPECT_EQ (info.step, 0.1f);
        EXPECT_EQ (info.defaultValue, expected.defaultValue);
        EXPECT_EQ (" " + std::string (info.unit), expected.label);
        EXPECT_TRUE (info.setting == expected.setting);
        // Looks the row up by its member and compares addresses, not contents: if two rows named
        // the same member, the lookup would give the same answer for both and one would fail.
        EXPECT_EQ (&parameterInfo (info.setting), &info) << "each entry sets a value of its own";
        EXPECT_EQ (defaults.*info.setting, expected.defaultValue);
        EXPECT_EQ (model.*info.setting, expected.defaultValue) << "the tests' settings start elsewhere";
    }
}

TEST (Parameters, IdsAreCaseSensitive)
{
    TovrinAudioProcessor processor;
    EXPECT_EQ (processor.parameters.getParameter ("Input"), nullptr);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("CARRIER"), nullptr);
}

struct ClampCase
{
    const char* id;
    float requested;
    float held;

    friend void PrintTo (const ClampCase& c, std::ostream* os) { *os << c.id << " " << c.requested; }
};

class ParameterClamping : public ::testing::TestWithParam<ClampCase>
{
};

// Steps count from the minimum: beat 12.34 lies 118.4 steps of 0.1 above 0.5, which rounds to 118
// and is held as 12.3. That sum may miss the literal by a few float ulps, hence EXPECT_FLOAT_EQ.
TEST_P (ParameterClamping, ValuesAreClampedToTheRangeAndSnappedToTheStep)
{
    const auto& c = GetParam();
    TovrinAudioProcessor processor;
    EXPECT_FLOAT_EQ (setParameter (processor, c.id, c.requested), c.held);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.held);
}

// A request of 24 is kept by input but stops at 12 for output, as limits are per parameter. The
// index in the test name separates rows with the same id, since googletest needs unique names.
INSTANTIATE_TEST_SUITE_P (
    Table,
    ParameterClamping,
    ::testing::Values (
        ClampCase { "beat", 0.1f, 0.5f },
        ClampCase { "beat", 55.0f, 40.0f },
        ClampCase { "beat", 12.34f, 12.3f },
        ClampCase { "carrier", 220.04f, 220.0f },
        ClampCase { "carrier", 5000.0f, 1000.0f },
        ClampCase { "output", 24.0f, 12.0f },
        ClampCase { "input", 24.0f, 24.0f },
        ClampCase { "tone", 6.0f, 0.0f },
        ClampCase { "mix", -5.0f, 0.0f }),
    [] (const auto& info)
    { return std::string (info.param.id) + "_" + std::to_string (info.index); });

TEST (Parameters, TextIsShownWithOneDecimalAndParsedBack)
{
    TovrinAudioProcessor processor;
    auto* carrier = processor.parameters.getParameter ("carrier");

    // The two calls meet at a normalised value: "432.14" becomes about 0.4205 of the range from 20
    // to 1000, and getText turns that back into Hz.
    EXPECT_EQ (carrier->getText (carrier->getValueForText ("432.14"), 100), "432.1");
    EXPECT_EQ (carrier->getText (carrier->getValueForText ("20"), 100), "20.0");
    // Here 1.0f is the normalised top of the range, not 1 Hz.
    EXPECT_EQ (carrier->getText (1.0f, 100), "1000.0");
}
