/*
 * Checks what the processor tells a host apart from its sound: name, MIDI, tail, latency,
 * programs, buses and the layouts it accepts, and that the plug-in's entry point creates this
 * processor. Tests build their own processor, so a layout or program change in one cannot reach
 * another.
 */
#include "TestProcessor.h"

#include <limits>

using Set = juce::AudioChannelSet;

TEST (Shell, HostFacingAnswers)
{
    TovrinAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Sonavel Studio FX");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // An infinite tail asks the host to keep processing after the input has fallen silent.
    EXPECT_EQ (processor.getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Neither call may have an effect: 3 is beyond the single program, and the new name must be
    // dropped, so program 0 stays current and nameless.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (5), "");
}

TEST (Shell, OneStereoInputAndOneStereoOutputBus)
{
    TovrinAudioProcessor processor;

    // The counts are asserted first because getBus returns null for a missing bus, and the
    // pointers are used unchecked below.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);

    auto* input = processor.getBus (true, 0);
    auto* output = processor.getBus (false, 0);
    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (input->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (output->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (input->isEnabledByDefault());
    EXPECT_TRUE (output->isEnabledByDefault());
}

struct LayoutCase
{
    const char* name;
    Set input;
    Set output;
    bool accepted;

    friend void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class BusLayouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (BusLayouts, OnlyStereoInAndStereoOutIsAccepted)
{
    const auto& c = GetParam();
    TovrinAudioProcessor processor;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.outputBuses.add (c.output);

    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    EXPECT_EQ (processor.setBusesLayout (layout), c.accepted);
    // Holds for accepted and refused cases alike: the only accepted layout is stereo, and a
    // refused one must leave the bus as it was.
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
}

// A disabled bus is an empty channel set, so the last two rows show that a host can't switch off
// either side.
INSTANTIATE_TEST_SUITE_P (
    Table,
    BusLayouts,
    ::testing::Values (
        LayoutCase { "StereoStereo", Set::stereo(), Set::stereo(), true },
        LayoutCase { "MonoMono", Set::mono(), Set::mono(), false },
        LayoutCase { "MonoStereo", Set::mono(), Set::stereo(), false },
        LayoutCase { "StereoMono", Set::stereo(), Set::mono(), false },
        LayoutCase { "SurroundIn", Set::create5point1(), Set::stereo(), false },
        LayoutCase { "SurroundOut", Set::stereo(), Set::create5point1(), false },
        LayoutCase { "InputDisabled", Set::disabled(), Set::stereo(), false },
        LayoutCase { "OutputDisabled", Set::stereo(), Set::disabled(), false }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (Shell, CreatePluginFilterMakesTheProcessor)
{
    // The factory returns a raw pointer that the caller owns, so the unique_ptr takes it at once
    // and frees it even if the assertion below ends the test.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (dynamic_cast<TovrinAudioProcessor*> (processor.get()), nullptr);
    EXPECT_EQ (processor->getName(), "Sonavel Studio FX");
}
