// Buses, arrangements and sample sizes, as a host negotiates them.

#include "HostTestSupport.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>

namespace hosttest
{
namespace
{
using namespace Steinberg;
namespace SpeakerArr = Vst::SpeakerArr;

// Checks the plug-in from the host's side through the VST 3 interfaces: which buses it lists,
// which speaker arrangements it accepts, which sample size it processes, and what it reports and
// renders for silent input. The two case structs feed value-parameterised suites, so a new case is
// one more row in a table. The negotiation tests each make their own plug-in, while the tests that
// render run a stereo session and compare its output with a freshly constructed ToneReference.
struct BusCase
{
    // Becomes the suffix of the generated test's name, so it must be unique in the table and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    Vst::MediaType type;
    Vst::BusDirection direction;
    std::vector<const char*> busNames; ///< empty: no bus of this kind
};

class HostBuses : public ::testing::TestWithParam<BusCase>
{
};

TEST_P (HostBuses, ListsTheBuses)
{
    const auto& expected = GetParam();
    const auto plugin = makePlugin();
    const auto buses = plugin->buses (expected.type, expected.direction);

    // Has to be fatal, because the loop indexes busNames by the position in the plug-in's list.
    ASSERT_EQ (buses.size(), expected.busNames.size());

    for (std::size_t index = 0; index < buses.size(); ++index)
    {
        const auto& bus = buses[index];
        EXPECT_EQ (bus.name, expected.busNames[index]);
        EXPECT_EQ (bus.mediaType, expected.type);
        EXPECT_EQ (bus.direction, expected.direction);
        EXPECT_EQ (bus.channelCount, 2);
        EXPECT_EQ (bus.busType, Vst::kMain);
        // Masks out the one flag, so other flags on the bus do not matter here.
        EXPECT_EQ (bus.flags & Vst::BusInfo::kDefaultActive, Vst::BusInfo::kDefaultActive) << "enabled by default";

        // Starts as 0, which is not stereo, so a call that reports success without writing the
        // result still fails. Only the audio cases get here: the event cases expect no buses, and
        // their loop body does not run.
        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (plugin->processor().getBusArrangement (expected.direction, static_cast<int32> (index), arrangement), kResultTrue);
        EXPECT_EQ (arrangement, SpeakerArr::kStereo);
    }

    // Asking past the last bus is refused.
    Vst::BusInfo info {};
    // The size is the first invalid index: 1 for the audio cases, 0 for the event cases, where
    // even the first bus must be refused.
    EXPECT_NE (plugin->component().getBusInfo (expected.type, expected.direction, static_cast<int32> (buses.size()), info), kResultOk);
}

INSTANTIATE_TEST_SUITE_P (
    Kinds,
    HostBuses,
    ::testing::Values (BusCase { "AudioInput", Vst::kAudio, Vst::kInput, { "Input" } },
                       BusCase { "AudioOutput", Vst::kAudio, Vst::kOutput, { "Output" } },
                       BusCase { "EventInput", Vst::kEvent, Vst::kInput, {} },
                       BusCase { "EventOutput", Vst::kEvent, Vst::kOutput, {} }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
struct ArrangementCase
{
    // The test name's suffix, under the same naming rules as in BusCase.
    const char* name;
    Vst::SpeakerArrangement input, output;
    bool accepted;
};

class HostBusArrangements : public ::testing::TestWithParam<ArrangementCase>
{
};

TEST_P (HostBusArrangements, AcceptsOnlyStereoInAndOut)
{
    const auto& proposal = GetParam();
    // A new instance for each proposal, so no row depends on what an earlier one left behind.
    const auto plugin = makePlugin();

    Vst::SpeakerArrangement inputs[] = { proposal.input };
    Vst::SpeakerArrangement outputs[] = { proposal.output };

    // A refusal must be exactly kResultFalse; another error code fails the test too.
    EXPECT_EQ (plugin->processor().setBusArrangements (inputs, 1, outputs, 1),
               proposal.accepted ? kResultTrue : kResultFalse);

    // Whatever was proposed, the buses stay stereo.
    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (plugin->processor().getBusArrangement (direction, 0, arrangement), kResultTrue);
        EXPECT_EQ (arrangement, SpeakerArr::kStereo) << (direction == Vst::kInput ? "input" : "output");

        // The channel count in the bus info is a separate query from the arrangement, and the two
        // must agree after a refusal as well.
        const auto buses = plugin->buses (Vst::kAudio, direction);
        ASSERT_EQ (buses.size(), 1u);
        EXPECT_EQ (buses[0].channelCount, 2);
    }
}

// The rows with stereo on one side show that each side is checked by itself.
// NoInputChannelsStereoOut still proposes one input bus, but with an arrangement of no speakers.
INSTANTIATE_TEST_SUITE_P (
    Proposals,
    HostBusArrangements,
    ::testing::Values (ArrangementCase { "StereoInStereoOut", SpeakerArr::kStereo, SpeakerArr::kStereo, true },
                       ArrangementCase { "MonoInMonoOut", SpeakerArr::kMono, SpeakerArr::kMono, false },
                       ArrangementCase { "MonoInStereoOut", SpeakerArr::kMono, SpeakerArr::kStereo, false },
                       ArrangementCase { "StereoInMonoOut", SpeakerArr::kStereo, SpeakerArr::kMono, false },
                       ArrangementCase { "SurroundInStereoOut", SpeakerArr::k51, SpeakerArr::kStereo, false },
                       ArrangementCase { "StereoInSurroundOut", SpeakerArr::kStereo, SpeakerArr::k51, false },
                       ArrangementCase { "SurroundInSurroundOut", SpeakerArr::k51, SpeakerArr::k51, false },
                       ArrangementCase { "NoInputChannelsStereoOut", SpeakerArr::kEmpty, SpeakerArr::kStereo, false }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (HostBusArrangementsAfterRefusal, StereoIsStillAcceptedAndProcesses)
{
    // A refused proposal does not spoil the next one: the host can still settle on stereo.
    StereoSession session (48000.0, 64);
    // VST 3 lets a host change arrangements only while the component is inactive, so processing
    // stops before the proposal.
    session.plugin().stopProcessing();

    Vst::SpeakerArrangement mono[] = { SpeakerArr::kMono };
    EXPECT_EQ (session.plugin().processor().setBusArrangements (mono, 1, mono, 1), kResultFalse);

    // Uses the session's original rate and block size, which the 48 kHz reference below relies on.
    session.plugin().startStereoProcessing (48000.0, 64);
    session.run (64);

    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    ToneReference reference (48000.0);
    reference.process ({}, left.data(), right.data(), left.size());
    EXPECT_TRUE (sameSamples (session.out[0], left));
    EXPECT_TRUE (sameSamples (session.out[1], right));
}

//==============================================================================
TEST (HostSampleSizes, ThirtyTwoBitOnly)
{
    const auto plugin = makePlugin();

    EXPECT_EQ (plugin->processor().canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (plugin->processor().canProcessSampleSize (Vst::kSample64), kResultFalse);

    // Differs from setup32 only in the sample size, so the refusal can have no other cause. The
    // second call also shows that a refused setup does not block a valid one.
    Vst::ProcessSetup setup64 { Vst::kRealtime, Vst::kSample64, 512, 48000.0 };
    EXPECT_EQ (plugin->processor().setupProcessing (setup64), kResultFalse);

    Vst::ProcessSetup setup32 { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
    EXPECT_EQ (plugin->processor().setupProcessing (setup32), kResultTrue);
}

TEST (HostSampleSizes, NoLatencyAndAnInfiniteTail)
{
    StereoSession session (48000.0, 256);

    EXPECT_EQ (session.plugin().processor().getLatencySamples(), 0u);
    // An infinite tail tells the host to keep processing after its input has ended; with a finite
    // one it could cut the tones off.
    EXPECT_EQ (session.plugin().processor().getTailSamples(), Vst::kInfiniteTail);
}

TEST (HostSilence, SilentInputStillCarriesTheTones)
{
    // A host that marks its input silent (an empty track, a pause between
    // clips) must still get the tones back, flagged as sound.
    StereoSession session (48000.0, 256);
    // One bit per channel, so 0b11 marks both left and right as silent.
    session.buffers().setInputSilenceFlags (0b11);

    for (int block = 0; block < 4; ++block)
    {
        session.run (256);
        // A set bit would let the host treat that channel as silent and drop the tones.
        EXPECT_EQ (session.buffers().data().outputs[0].silenceFlags, 0u) << "block " << block;
    }

    // Four blocks of 256 make 1024 samples, compared as one stretch so that a jump at a block
    // boundary shows up.
    std::vector<float> left (1024, 0.0f), right (1024, 0.0f);
    ToneReference reference (48000.0);
    reference.process ({}, left.data(), right.data(), left.size());
    EXPECT_TRUE (sameSamples (session.out[0], left));
    EXPECT_TRUE (sameSamples (session.out[1], right));
    // Without this level check, the comparisons would also pass if the session and the reference
    // were both silent.
    EXPECT_GT (*std::max_element (session.out[0].begin(), session.out[0].end()), 0.06f);
}

} // namespace
} // namespace hosttest
