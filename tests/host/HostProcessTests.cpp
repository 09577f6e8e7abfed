// Audio through IAudioProcessor::process, compared bit for bit with a reference
// written from the formulas.

#include "HostTestSupport.h"

#include "SampleRateCases.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace hosttest
{
namespace
{
using namespace Steinberg;

/** The reference for frames [from, to) of a session's input, processed with the
    given settings, continuing the reference's phases. */
std::array<std::vector<float>, 2> expectedBlock (ToneReference& reference,
                                                 const StereoSession& session,
                                                 const TestSettings& settings,
                                                 std::size_t from,
                                                 std::size_t to)
{
    // The block begins as a copy of the session's input and is overwritten in place, so session.in
    // stays intact for other ranges.
    std::array<std::vector<float>, 2> block;

    // The range must lie within the input recorded so far; to may equal the recorded size but not
    // exceed it.
    for (std::size_t channel = 0; channel < 2; ++channel)
        block[channel].assign (session.in[channel].begin() + static_cast<std::ptrdiff_t> (from),
                               session.in[channel].begin() + static_cast<std::ptrdiff_t> (to));

    // The reference carries its phases from one call to the next. Callers therefore ask for ranges
    // in stream order and leave out stretches in which the plug-in's tones stand still. With equal
    // settings, 0 to 256 followed by 256 to 640 ends at the same phases as one pass over 640
    // frames.
    reference.process (settings, block[0].data(), block[1].data(), to - from);
    return block;
}

// The expected stream is put together piece by piece, because settings can change between blocks
// while the comparison at the end covers the whole stream. Pieces must be appended in the order in
// which they were played.
void append (std::array<std::vector<float>, 2>& all, const std::array<std::vector<float>, 2>& block)
{
    for (std::size_t channel = 0; channel < 2; ++channel)
        all[channel].insert (all[channel].end(), block[channel].begin(), block[channel].end());
}

// Compares the whole recorded output, not the last block alone. EXPECT rather than ASSERT lets one
// run report both channels, which shows whether one tone or both are off.
void expectSameStereo (const StereoSession& session, const std::array<std::vector<float>, 2>& expected)
{
    EXPECT_TRUE (sameSamples (session.out[0], expected[0])) << "left";
    EXPECT_TRUE (sameSamples (session.out[1], expected[1])) << "right";
}

//==============================================================================
struct ToneCase
{
    // Becomes the last part of the test's name, so it has to be unique within the suite and
    // limited to letters, digits and underscores.
    const char* name;
    // Fields a case does not set keep the defaults of TestSettings.
    TestSettings settings;
    double sampleRate;
    Signal input;
};

class HostToneOutput : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P (HostToneOutput, MatchesTheReference)
{
    const auto& tone = GetParam();
    // 512 is the largest block announced to the plug-in; the blocks below use it fully twice and
    // then fall short of it with 300 frames.
    StereoSession session (tone.sampleRate, 512, tone.input);

    // The settings arrive with the first block, as host automation does.
    vst3host::ParameterChanges changes;
    addSettings (changes, tone.settings);
    // The later calls pass no changes, so they also check that the settings persist from block to
    // block.
    session.run (512, &changes);
    session.run (512);
    session.run (300);

    // The reference handles the 512 + 512 + 300 = 1324 frames in a single pass while the plug-in
    // got them in three blocks. A phase or gain that jumped at a block boundary would show up as a
    // mismatch.
    ToneReference reference (tone.sampleRate);
    std::array<std::vector<float>, 2> expected;
    append (expected, expectedBlock (reference, session, tone.settings, 0, session.in[0].size()));
    expectSameStereo (session, expected);

    for (const auto& channel : session.out)
    {
        for (const auto sample : channel)
        {
            // A NaN compares false with everything, so ASSERT_LE would fail on it. Such a sample
            // is left to the bitwise comparison above; infinities still reach the check.
            if (! std::isnan (sample))
            {
                // This bound holds independently of the reference. ASSERT ends the test at the
                // first sample over full scale instead of reporting hundreds of them.
                ASSERT_LE (std::abs (sample), 1.0f);
            }
        }
    }
}

// Builds settings inside an expression: it starts from the defaults and lets the callback change
// the few fields that matter, so a case in the list below names just what differs.
TestSettings with (std::function<void (TestSettings&)> change)
{
    TestSettings settings;
    change (settings);
    return settings;
}

// The left tone lies half the beat below the carrier: 630.3 - 0.6 / 2 = 630 Hz, and 44100 / 630 =
// 70 steps per cycle. Likewise 551.25 Hz at 22050 gives 40 steps, and 945 Hz at 88200 completes 3
// cycles in 280 steps. A 20 Hz carrier with a 40 Hz beat brings the lower tone to 20 - 20 = 0 Hz.
// The minimum and maximum cases walk parameterTable through its member pointers, so they follow
// the table when it changes.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    HostToneOutput,
    ::testing::Values (
        ToneCase { "DefaultsOnSilenceAt48k", {}, 48000.0, Signal::silence },
        ToneCase { "DefaultsOnNoiseAt44k1", {}, 44100.0, Signal::noise },
        ToneCase { "MixZeroPassesTheGainedInput", with ([] (auto& s)
                                                        { s.mix = 0.0f; s.input = 6.0f; s.output = -3.0f; }),
                   48000.0,
                   Signal::noise },
        ToneCase { "LowCarrierWideBeatClampsTheLowerTone", with ([] (auto& s)
                                                                 { s.carrier = 20.0f; s.beat = 40.0f; s.tone = 0.0f; }),
                   48000.0,
                   Signal::silence },
        ToneCase { "HalfHertzBeatAround1k", with ([] (auto& s)
                                                  { s.carrier = 1000.0f; s.beat = 0.5f; s.tone = -6.0f; }),
                   48000.0,
                   Signal::silence },
        ToneCase { "InputPlus24dBLimitsAFullScaleSine", with ([] (auto& s)
                                                              { s.input = 24.0f; }),
                   48000.0,
                   Signal::fullScaleSine },
        ToneCase { "OutputPlus12dBLimitsLoudTones", with ([] (auto& s)
                                                          { s.tone = 0.0f; s.output = 12.0f; s.mix = 50.0f; }),
                   96000.0,
                   Signal::noise },
        ToneCase { "QuietTonesAtMinus60dB", with ([] (auto& s)
                                                  { s.tone = -60.0f; s.mix = 37.5f; }),
                   44100.0,
                   Signal::silence },
        ToneCase { "AllAtTheirMinimum", with ([] (auto& s)
                                              { for (const auto& row : parameterTable) s.*row.setting = row.minimum; }),
                   48000.0,
                   Signal::noise },
        ToneCase { "AllAtTheirMaximum", with ([] (auto& s)
                                              { for (const auto& row : parameterTable) s.*row.setting = row.maximum; }),
                   48000.0,
                   Signal::noise },
        // The left phase lands exactly on 2 pi every 70, 40 and 280 steps.
        ToneCase { "LeftPhaseHits2PiAt44k1", with ([] (auto& s)
                                                   { s.carrier = 630.3f; s.beat = 0.6f; }),
                   44100.0,
                   Signal::silence },
        ToneCase { "LeftPhaseHits2PiAt22k05", with ([] (auto& s)
                                                    { s.carrier = 551.5f; s.beat = 0.5f; }),
                   22050.0,
                   Signal::silence },
        ToneCase { "LeftPhaseHits2PiAt88k2", with ([] (auto& s)
                                                   { s.carrier = 945.3f; s.beat = 0.6f; }),
                   88200.0,
                   Signal::silence }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (HostToneOutputFacts, DefaultPairIs216And224HzAtTheDefaultLevel)
{
    // Facts about the default pair that do not depend on the reference: it starts
    // at phase 0, its peak is 10^(-24/20), and the left tone completes 216 cycles
    // in one second at 48 kHz, the right one 224.
    StereoSession session (48000.0, 480);

    // 100 blocks of 480 frames are 48000 frames, exactly one second, so the number of cycles
    // equals the frequency in hertz.
    for (int block = 0; block < 100; ++block)
        session.run (480);

    // -24 / 20 = -1.2, and 10^-1.2 is about 0.0631.
    const auto peak = static_cast<float> (std::pow (10.0, -1.2));

    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        const auto& samples = session.out[channel];
        EXPECT_EQ (samples[0], 0.0f);

        float highest = 0.0f;
        int upwardCrossings = 0;

        for (std::size_t i = 0; i < samples.size(); ++i)
        {
            highest = std::max (highest, std::abs (samples[i]));

            // The index check keeps samples[i - 1] inside the vector. Testing strictly below zero
            // and then at or above it counts a crossing once, even when a sample lands on zero
            // itself.
            if (i > 0 && samples[i - 1] < 0.0f && samples[i] >= 0.0f)
                ++upwardCrossings;
        }

        // A sample does land on the crest: at 216 Hz the phase moves 9/2000 of a cycle per frame
        // and at 224 Hz 7/1500, and both sequences pass through a quarter cycle. The tolerance
        // therefore has to absorb rounding, not a peak missed between samples.
        EXPECT_NEAR (highest, peak, 1.0e-6f);
        // A sine starting at 0 and rising crosses upward once per cycle after the first.
        EXPECT_EQ (upwardCrossings, channel == 0 ? 215 : 223) << (channel == 0 ? "left" : "right");
    }
}

//==============================================================================
struct QueueCase
{
    const char* name;
    std::vector<std::pair<int32, float>> carrierPoints; ///< (sample offset, Hz)
    std::vector<std::pair<int32, float>> mixPoints; ///< (sample offset, %)
    // Written out for each case instead of being derived from the points, so the test does not
    // repeat the rule it checks. A parameter without points is expected at its default, which for
    // the mix is 100 %.
    float expectedCarrier, expectedMix;
};

class HostParameterQueues : public ::testing::TestWithParam<QueueCase>
{
};

TEST_P (HostParameterQueues, OnlyTheLastPointCountsFromTheStartOfTheBlock)
{
    const auto& queueCase = GetParam();
    StereoSession session (48000.0, 256, Signal::noise);

    // Running the defaults first puts the change in mid-stream, where the tones have nonzero
    // phases. A change that reset the phases would then be noticed.
    session.run (256); // defaults

    vst3host::ParameterChanges changes;

    // Parameter queues carry normalised values, so hertz and percent are converted with the range
    // of the parameter's own row.
    for (const auto& [offset, hertz] : queueCase.carrierPoints)
        changes.add (parameterNumber ("carrier"), offset, normalisedValue (parameterRow ("carrier"), hertz));

    for (const auto& [offset, percent] : queueCase.mixPoints)
        changes.add (parameterNumber ("mix"), offset, normalisedValue (parameterRow ("mix"), percent));

    session.run (256, &changes);
    session.run (128); // no changes: the values stay

    TestSettings changed;
    changed.carrier = queueCase.expectedCarrier;
    changed.mix = queueCase.expectedMix;

    ToneReference reference (48000.0);
    std::array<std::vector<float>, 2> expected;
    append (expected, expectedBlock (reference, session, {}, 0, 256));
    // The new values count from frame 256, the start of the block that carried the points,
    // whatever their offsets were. The range runs to 256 + 256 + 128 = 640 and so includes the
    // block without changes.
    append (expected, expectedBlock (reference, session, changed, 256, 640));
    expectSameStereo (session, expected);
}

// A point at offset 255, the last frame of the block, still acts on the whole block. In the
// out-of-order case the expected 612.5 Hz belongs to the latest offset, 200, and not to the 800 Hz
// point at offset 100 that was added last.
INSTANTIATE_TEST_SUITE_P (
    Queues,
    HostParameterQueues,
    ::testing::Values (
        QueueCase { "OnePointAtTheStart", { { 0, 440.0f } }, {}, 440.0f, 100.0f },
        QueueCase { "OnePointLateInTheBlock", { { 255, 440.0f } }, {}, 440.0f, 100.0f },
        QueueCase { "ThreePointsLastWins", { { 0, 300.0f }, { 64, 500.0f }, { 200, 612.5f } }, {}, 612.5f, 100.0f },
        QueueCase { "PointsAddedOutOfOrder", { { 200, 612.5f }, { 0, 300.0f }, { 100, 800.0f } }, {}, 612.5f, 100.0f },
        QueueCase { "TwoParametersEachWithSeveralPoints", { { 10, 150.0f }, { 20, 975.5f } }, { { 0, 10.0f }, { 128, 42.5f }, { 250, 63.2f } }, 975.5f, 63.2f }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
struct BlockSizeCase
{
    const char* name;
    // The size given to the plug-in at setup; no entry of blocks may exceed it.
    int maxBlock;
    // Frames per process call, in order. Zero is allowed and stands for a call without samples.
    std::vector<int> blocks;
};

class HostBlockSizes : public ::testing::TestWithParam<BlockSizeCase>
{
};

// The reference is computed in one pass, so it has no notion of blocks. Cases with different
// splits are thereby held to the same formula-based stream.
TEST_P (HostBlockSizes, AnySplitGivesTheSameStream)
{
    const auto& sizes = GetParam();
    StereoSession session (44100.0, sizes.maxBlock, Signal::noise);

    TestSettings settings;
    settings.carrier = 333.3f;
    settings.beat = 12.5f;
    settings.tone = -3.0f;

    vst3host::ParameterChanges changes;
    addSettings (changes, settings);
    // The settings go out with the first call whatever its size. In the case that begins with an
    // empty block they arrive without samples and must still hold for the 100 frames that follow.
    bool first = true;

    for (const auto frames : sizes.blocks)
    {
        session.run (frames, first ? &changes : nullptr);
        first = false;
    }

    ToneReference reference (44100.0);
    std::array<std::vector<float>, 2> expected;
    append (expected, expectedBlock (reference, session, settings, 0, session.in[0].size()));
    expectSameStereo (session, expected);
    // The expected stream takes its length from the recorded input, so a session that dropped
    // frames from both input and output would still match. Adding up the case's own block sizes
    // rules that out.
    EXPECT_EQ (session.out[0].size(), static_cast<std::size_t> (std::accumulate (sizes.blocks.begin(), sizes.blocks.end(), 0)));
}

// The sizes cover one frame at a time, growing blocks, full blocks around a single frame, empty
// calls and sizes just below the maximum. The growing case, for example, adds up to 270 frames.
INSTANTIATE_TEST_SUITE_P (
    Splits,
    HostBlockSizes,
    ::testing::Values (BlockSizeCase { "SingleFrames", 16, std::vector<int> (300, 1) },
                       BlockSizeCase { "GrowingBlocks", 64, { 1, 2, 3, 5, 8, 13, 21, 34, 55, 64, 64 } },
                       BlockSizeCase { "FullThenOneThenRest", 512, { 512, 1, 511, 512 } },
                       BlockSizeCase { "EmptyBlocksBetween", 128, { 0, 100, 0, 128, 0, 0, 27 } },
                       BlockSizeCase { "OddSizesBelowTheMaximum", 1000, { 999, 7, 1000, 333, 1 } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
TEST (HostParameterFlush, ChangesWithoutAudioTakeEffectAtTheNextBlock)
{
    StereoSession session (48000.0, 256, Signal::noise);
    // Audio before the flush moves the phases away from zero; otherwise a flush that reset them
    // would go unnoticed.
    session.run (200);

    TestSettings changed;
    changed.carrier = 500.0f;
    changed.tone = -12.0f;

    vst3host::ParameterChanges changes;
    // Two points for the carrier share offset 0. The later one, 500 Hz, has to win, and 450 Hz
    // must not be heard.
    changes.add (parameterNumber ("carrier"), 0, normalisedValue (parameterRow ("carrier"), 450.0f));
    changes.add (parameterNumber ("carrier"), 0, normalisedValue (parameterRow ("carrier"), changed.carrier));
    changes.add (parameterNumber ("tone"), 0, normalisedValue (parameterRow ("tone"), changed.tone));

    // No samples, no buses: only the parameter changes.
    EXPECT_EQ (session.buffers().flushParameters (session.plugin().processor(), &changes), kResultOk);

    session.run (256);

    // The flush neither advanced the tones nor produced audio.
    ToneReference reference (48000.0);
    std::array<std::vector<float>, 2> expected;
    append (expected, expectedBlock (reference, session, {}, 0, 200));
    // The new settings start at frame 200, directly after the audio played before the flush, with
    // the phases reached there. The stream ends at 200 + 256 = 456.
    append (expected, expectedBlock (reference, session, changed, 200, 456));
    expectSameStereo (session, expected);
}

//==============================================================================
TEST (HostBypass, OutputEqualsInputAndTheTonesWait)
{
    StereoSession session (48000.0, 256, Signal::noise);
    TestSettings settings;
    settings.carrier = 700.0f;
    settings.input = 3.0f;

    vst3host::ParameterChanges start;
    addSettings (start, settings);
    // The first 256 frames are processed normally, so the tones are in mid-cycle when bypass
    // begins.
    session.run (256, &start);

    vst3host::ParameterChanges bypassOn;
    bypassOn.add (bypassNumber, 0, 1.0);
    // Bypass holds for the whole block that switches it on, and for the next one, which brings no
    // changes.
    session.run (256, &bypassOn);
    session.run (100);

    // A change to a tone parameter while bypassed takes effect once bypass ends.
    vst3host::ParameterChanges whileBypassed;
    whileBypassed.add (parameterNumber ("tone"), 0, normalisedValue (parameterRow ("tone"), -9.0f));
    session.run (50, &whileBypassed);

    vst3host::ParameterChanges bypassOff;
    bypassOff.add (bypassNumber, 0, 0.0);
    // Switching bypass off also counts from the first frame of its block, frame 662 of the stream.
    session.run (256, &bypassOff);

    // Bypassed frames are the input, bit for bit.
    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        // The bypassed stretch is 256 + 100 + 50 = 406 frames long and runs from frame 256 to
        // frame 662.
        const std::vector<float> bypassedOut (session.out[channel].begin() + 256, session.out[channel].begin() + 662);
        const std::vector<float> bypassedIn (session.in[channel].begin() + 256, session.in[channel].begin() + 662);
        EXPECT_TRUE (sameSamples (bypassedOut, bypassedIn)) << "channel " << channel;
    }

    // Afterwards the tones continue from where they stopped.
    ToneReference reference (48000.0);
    std::array<std::vector<float>, 2> expected;
    append (expected, expectedBlock (reference, session, settings, 0, 256));

    // The input is copied in without calling the reference. Its phases therefore stay where frame
    // 256 left them, just as the plug-in's tones are expected to wait.
    for (std::size_t channel = 0; channel < 2; ++channel)
        expected[channel].insert (expected[channel].end(), session.in[channel].begin() + 256, session.in[channel].begin() + 662);

    auto afterwards = settings;
    afterwards.tone = -9.0f;
    // The reference resumes at frame 662 with the phases of frame 256, now with the tone level
    // that was sent during bypass.
    append (expected, expectedBlock (reference, session, afterwards, 662, 918));
    expectSameStereo (session, expected);

    // Bypass was switched through the processor's parameter changes; the controller, which a host
    // asks for the current value, has to show the same state.
    EXPECT_EQ (session.plugin().controller().getParamNormalized (bypassNumber), 0.0);
}

//==============================================================================
TEST (HostProcessingLifecycle, StoppingAndRestartingProcessingKeepsThePhases)
{
    StereoSession session (48000.0, 256, Signal::noise);
    session.run (256);
    // An odd block length stops the tones at an arbitrary point, so a restart at phase zero could
    // not pass by coincidence.
    session.run (77);

    // The component stays active here. Toggling processing alone must leave the phases untouched,
    // unlike the deactivation and activation in the next test.
    ASSERT_EQ (session.plugin().processor().setProcessing (false), kResultOk);
    ASSERT_EQ (session.plugin().processor().setProcessing (true), kResultOk);
    session.run (256);

    ToneReference reference (48000.0);
    std::array<std::vector<float>, 2> expected;
    // One reference pass over 256 + 77 + 256 = 589 frames, with no restart in between.
    append (expected, expectedBlock (reference, session, {}, 0, 589));
    expectSameStereo (session, expected);
}

struct RestartCase
{
    const char* name;
    double firstRate, secondRate;
    // Must be at least 200, the length of the block played after the restart.
    int secondMaxBlock;
};

class HostProcessingRestart : public ::testing::TestWithParam<RestartCase>
{
};

TEST_P (HostProcessingRestart, NewSetupAndActivationRestartTheTonesAtPhaseZero)
{
    const auto& restart = GetParam();
    StereoSession session (restart.firstRate, 256, Signal::noise);

    TestSettings settings;
    settings.carrier = 431.7f;
    vst3host::ParameterChanges changes;
    addSettings (changes, settings);
    session.run (256, &changes);
    session.run (101);

    auto& component = session.plugin().component();
    auto& processor = session.plugin().processor();
    // VST 3 accepts a new setup only while the component is inactive, so the calls run down in the
    // order processing, active, then setup, and come back up in reverse. Changing the order would
    // test a sequence that hosts are not allowed to use.
    ASSERT_EQ (processor.setProcessing (false), kResultOk);
    ASSERT_EQ (component.setActive (false), kResultOk);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, restart.secondMaxBlock, restart.secondRate };
    ASSERT_EQ (processor.setupProcessing (setup), kResultOk);
    ASSERT_EQ (component.setActive (true), kResultOk);
    ASSERT_EQ (processor.setProcessing (true), kResultOk);

    // The process context and the session each hold their own copy of the rate. Both have to
    // follow the new setup, or the blocks below would be described with the old one.
    session.buffers().context().sampleRate = restart.secondRate;
    session.sampleRate = restart.secondRate;
    session.run (200);

    ToneReference reference (restart.firstRate);
    std::array<std::vector<float>, 2> expected;
    append (expected, expectedBlock (reference, session, settings, 0, 357));

    // The parameter values survive; the phases and the rate do not.
    reference.restart (restart.secondRate);
    // The reference gets the same settings as before although no parameter was sent again after
    // the restart. The range is 256 + 101 = 357 to 557.
    append (expected, expectedBlock (reference, session, settings, 357, 557));
    expectSameStereo (session, expected);
}

// The case with an unchanged setup shows that the activation itself restarts the tones, not a
// difference in rate.
INSTANTIATE_TEST_SUITE_P (Setups,
                          HostProcessingRestart,
                          ::testing::Values (RestartCase { "SameSetup", 48000.0, 48000.0, 256 },
                                             RestartCase { "NewRate", 48000.0, 44100.0, 256 },
                                             RestartCase { "NewRateAndBlockSize", 44100.0, 96000.0, 200 }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

// The rates and the verdict on each come from a shared table, so a new rate is added there and not
// here.
class HostSetupRate : public ::testing::TestWithParam<SampleRateCase>
{
};

TEST_P (HostSetupRate, RatesOutsideWhatHostsUseAreRefusedAndChangeNothing)
{
    const auto& rateCase = GetParam();
    StereoSession session (48000.0, 256);

    // The highest tones, which the lowest rates must still hold.
    TestSettings highest;
    highest.carrier = parameterRow ("carrier").maximum;
    highest.beat = parameterRow ("beat").maximum;
    vst3host::ParameterChanges changes;
    addSettings (changes, highest);
    // These 100 frames at the accepted rate give the phases something to lose, which makes the
    // restart below observable.
    session.run (100, &changes);

    auto& component = session.plugin().component();
    auto& processor = session.plugin().processor();
    ASSERT_EQ (processor.setProcessing (false), kResultOk);
    ASSERT_EQ (component.setActive (false), kResultOk);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, rateCase.rate };
    // Refusal is reported as kResultFalse, and the calls after it must still succeed: a refused
    // setup may not leave the plug-in unable to run.
    EXPECT_EQ (processor.setupProcessing (setup), rateCase.supported ? kResultOk : kResultFalse);
    ASSERT_EQ (component.setActive (true), kResultOk);
    ASSERT_EQ (processor.setProcessing (true), kResultOk);

    // A refused rate leaves the last accepted setup in place: activating again
    // restarts the tones at phase 0 at that rate.
    const auto runningRate = rateCase.supported ? rateCase.rate : 48000.0;
    session.buffers().context().sampleRate = runningRate;
    session.sampleRate = runningRate;
    // The highest carrier and beat were sent once, before the setup attempt, and must survive it
    // whether the rate was accepted or not.
    session.run (256);

    ToneReference reference (48000.0);
    std::array<std::vector<float>, 2> expected;
    append (expected, expectedBlock (reference, session, highest, 0, 100));
    reference.restart (runningRate);
    append (expected, expectedBlock (reference, session, highest, 100, 356));
    expectSameStereo (session, expected);
}

INSTANTIATE_TEST_SUITE_P (Rates, HostSetupRate, ::testing::ValuesIn (sampleRateCases), [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (HostProcessingBuses, BothAudioBusesMustBeActiveForOutput)
{
    // A host that leaves the output bus inactive gets no processed audio in it;
    // with both active, the tones arrive. (Checks that our host activates both.)
    StereoSession session (48000.0, 64);
    session.run (64);

    // The reference works in place on zeros, so these buffers turn into the bare default tones.
    std::vector<float> left (64, 0.0f), right (64, 0.0f);
    ToneReference reference (48000.0);
    reference.process ({}, left.data(), right.data(), 64);
    EXPECT_TRUE (sameSamples (session.out[0], left));
    EXPECT_TRUE (sameSamples (session.out[1], right));

    // This instance is set up by hand, step by step, because the point is to leave out one
    // activation that a normal start would include.
    auto plugin = makePlugin();
    Vst::SpeakerArrangement stereo[] = { Vst::SpeakerArr::kStereo };
    ASSERT_EQ (plugin->processor().setBusArrangements (stereo, 1, stereo, 1), kResultTrue);
    // The input bus alone is activated; the output bus stays inactive on purpose.
    ASSERT_EQ (plugin->component().activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue);
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 64, 48000.0 };
    ASSERT_EQ (plugin->processor().setupProcessing (setup), kResultOk);
    ASSERT_EQ (plugin->component().setActive (true), kResultOk);

    vst3host::ProcessBuffers buffers (2, 2, 64, 48000.0);
    // The marker 0.25 is neither silence nor a level the default tones reach, as they peak near
    // 0.063. Output that was cleared and output that was left alone can thus be told apart.
    std::fill_n (buffers.output (0), 64, 0.25f);
    std::fill_n (buffers.output (1), 64, 0.25f);
    // An inactive output bus is not an error: the call still has to succeed.
    EXPECT_EQ (buffers.process (plugin->processor(), 64), kResultOk);

    // JUCE's client writes only into buses the host has activated.
    const std::vector<float> untouched (64, 0.25f);
    EXPECT_TRUE (sameSamples (std::vector<float> (buffers.output (0), buffers.output (0) + 64), untouched));
    EXPECT_TRUE (sameSamples (std::vector<float> (buffers.output (1), buffers.output (1) + 64), untouched));
    // The activation above was made by hand, so it is undone by hand before the plug-in goes away.
    ASSERT_EQ (plugin->component().setActive (false), kResultOk);
}

} // namespace
} // namespace hosttest
