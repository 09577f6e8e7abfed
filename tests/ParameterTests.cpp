#include "TestProcessor.h"

struct ParameterCase
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* label;
    const char* defaultText;
};

// In layout order, which is also the order hosts and the editor list them.
const ParameterCase expectedParameters[] = {
    { "input", "Input", -24.0f, 24.0f, 0.0f, " dB", "0.0" },
    { "carrier", "Carrier", 20.0f, 1000.0f, 220.0f, " Hz", "220.0" },
    { "beat", "Binaural Difference", 0.5f, 40.0f, 8.0f, " Hz", "8.0" },
    { "tone", "Tone Level", -60.0f, 0.0f, -24.0f, " dB", "-24.0" },
    { "mix", "Wet Mix", 0.0f, 100.0f, 100.0f, " %", "100.0" },
    { "output", "Output", -24.0f, 12.0f, 0.0f, " dB", "0.0" },
};

TEST (Parameters, LayoutIsExactlyTheSixInOrder)
{
    TovrinAudioProcessor processor;
    const auto& all = processor.getParameters();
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
        EXPECT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), expected.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), expected.defaultText);
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (processor.parameters.getRawParameterValue (expected.id)->load(), expected.defaultValue);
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

TEST_P (ParameterClamping, ValuesAreClampedToTheRangeAndSnappedToTheStep)
{
    const auto& c = GetParam();
    TovrinAudioProcessor processor;
    EXPECT_FLOAT_EQ (setParameter (processor, c.id, c.requested), c.held);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.held);
}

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

    EXPECT_EQ (carrier->getText (carrier->getValueForText ("432.14"), 100), "432.1");
    EXPECT_EQ (carrier->getText (carrier->getValueForText ("20"), 100), "20.0");
    EXPECT_EQ (carrier->getText (1.0f, 100), "1000.0");
}
