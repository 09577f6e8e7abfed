// What a careless or hostile host may do: ask for things that are not there and
// send values that are not numbers. The module answers with an error result or
// ignores the value; nothing throws or crashes, no parameter becomes NaN.

#include "HostTestSupport.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <cmath>
#include <functional>
#include <limits>

namespace hosttest
{
namespace
{
using namespace Steinberg;

// Only these two codes count as a refusal. Success does not, and neither do other error codes such
// as kNotImplemented or kInternalError, so a new error path in the module has to answer with one
// of the two.
bool isRefusal (tresult result)
{
    return result == kResultFalse || result == kInvalidArgument;
}

//==============================================================================
struct QueryCase
{
    // Becomes the end of the test's name, so it must be unique in the suite and hold only letters
    // and digits.
    const char* name;
    // Makes one bad call on a fresh instance and returns the module's answer unchanged.
    std::function<tresult (vst3host::Plugin&)> ask;
};

class HostOutOfRangeQuery : public ::testing::TestWithParam<QueryCase>
{
};

// Each case gets an instance of its own. The state is saved before the question and compared after
// it, so a call that is refused but still changes something fails as well.
TEST_P (HostOutOfRangeQuery, IsRefusedWithAnErrorResult)
{
    const auto plugin = makePlugin();
    const auto stateBefore = plugin->getState();

    // Starts as a success, so a call that throws leaves a value that fails the refusal check too.
    tresult result = kResultOk;
    EXPECT_NO_THROW (result = GetParam().ask (*plugin));
    EXPECT_TRUE (isRefusal (result)) << "answered " << result;

    // The instance carries on as before.
    EXPECT_EQ (plugin->getState(), stateBefore);
    // The list is read again to show that the controller still answers ordinary questions after
    // the bad one.
    EXPECT_EQ (plugin->parameters().size(), std::size (parameterTable) + 1) << "the table's and bypass";
}

// The extremes catch index checks that do arithmetic first: adding one to the largest value or
// negating the smallest overflows an int32. A check of the upper bound alone would let the
// negative ones through.
constexpr auto int32Min = std::numeric_limits<int32>::min();
constexpr auto int32Max = std::numeric_limits<int32>::max();

// This helper and the three like it below throw away the filled structure, since only the result
// code is under test.
tresult parameterInfo (vst3host::Plugin& plugin, int32 index)
{
    Vst::ParameterInfo info {};
    return plugin.controller().getParameterInfo (index, info);
}

// The pointer is used without a check, so the caller must have got the interface. Taken as an
// IPtr, it holds a reference for the length of the call.
tresult unitInfo (IPtr<Vst::IUnitInfo> units, int32 index)
{
    Vst::UnitInfo info {};
    return units->getUnitInfo (index, info);
}

tresult programListInfo (IPtr<Vst::IUnitInfo> units, int32 index)
{
    Vst::ProgramListInfo info {};
    return units->getProgramListInfo (index, info);
}

// Type and direction are passed on as they are, so a case can ask for a media type that does not
// exist.
tresult busInfo (vst3host::Plugin& plugin, Vst::MediaType type, Vst::BusDirection direction, int32 index)
{
    Vst::BusInfo info {};
    return plugin.component().getBusInfo (type, direction, index, info);
}

// The id of the module's first program list. The cases with a bad program index need a real list
// id, or they would be refused for the list and say nothing about the index.
Vst::ProgramListID programListId (IPtr<Vst::IUnitInfo> units)
{
    Vst::ProgramListInfo info {};
    units->getProgramListInfo (0, info);
    return info.id;
}

// Must differ from each parameter's number. Its top bit is clear, as in the real numbers, so it
// cannot be told apart by that bit.
constexpr Vst::ParamID unknownId = 0x7654321;

// Each case has one thing wrong and the rest valid, so that a refusal can only come from that one
// thing. The lambdas take auto&, which makes p a dependent name; hence the "template" before
// controllerAs and componentAs.
INSTANTIATE_TEST_SUITE_P (
    Queries,
    HostOutOfRangeQuery,
    ::testing::Values (
        // IEditController
        QueryCase { "ParameterInfoPastTheLast", [] (auto& p)
                    { return parameterInfo (p, p.controller().getParameterCount()); } },
        QueryCase { "ParameterInfoMinusOne", [] (auto& p)
                    { return parameterInfo (p, -1); } },
        QueryCase { "ParameterInfoInt32Min", [] (auto& p)
                    { return parameterInfo (p, int32Min); } },
        QueryCase { "ParameterInfoInt32Max", [] (auto& p)
                    { return parameterInfo (p, int32Max); } },
        QueryCase { "ValueTextOfUnknownId", [] (auto& p)
                    {
                        // The value 0.5 lies within the normalised range, so the id is the only
                        // reason to refuse.
                        Vst::String128 text {};
                        return p.controller().getParamStringByValue (unknownId, 0.5, text);
                    } },
        QueryCase { "ValueOfTextOfUnknownId", [] (auto& p)
                    {
                        // TChar is a 16-bit character, so the text is spelled out as an array with
                        // its closing zero. "1" reads as a number, which leaves the id as the only
                        // fault.
                        Vst::TChar text[] = { '1', 0 };
                        Vst::ParamValue value = 0;
                        return p.controller().getParamValueByString (unknownId, text, value);
                    } },
        QueryCase { "SetUnknownId", [] (auto& p)
                    { return p.controller().setParamNormalized (unknownId, 0.5); } },
        // IUnitInfo, on the controller and on the component
        QueryCase { "UnitPastTheLast", [] (auto& p)
                    { auto u = p.template controllerAs<Vst::IUnitInfo>(); return unitInfo (u, u->getUnitCount()); } },
        QueryCase { "UnitMinusOne", [] (auto& p)
                    { return unitInfo (p.template controllerAs<Vst::IUnitInfo>(), -1); } },
        QueryCase { "UnitInt32Min", [] (auto& p)
                    { return unitInfo (p.template controllerAs<Vst::IUnitInfo>(), int32Min); } },
        QueryCase { "ComponentUnitInt32Min", [] (auto& p)
                    { return unitInfo (p.template componentAs<Vst::IUnitInfo>(), int32Min); } },
        QueryCase { "ProgramListPastTheLast", [] (auto& p)
                    { auto u = p.template controllerAs<Vst::IUnitInfo>(); return programListInfo (u, u->getProgramListCount()); } },
        QueryCase { "ProgramListMinusOne", [] (auto& p)
                    { return programListInfo (p.template controllerAs<Vst::IUnitInfo>(), -1); } },
        QueryCase { "ProgramNamePastTheLast", [] (auto& p)
                    {
                        // Index 1 is the first one past the end, since the list is expected to
                        // hold a single program. If the module gets more programs, this index has
                        // to move with them.
                        auto u = p.template controllerAs<Vst::IUnitInfo>();
                        Vst::String128 name {};
                        return u->getProgramName (programListId (u), 1, name);
                    } },
        QueryCase { "ProgramNameMinusOne", [] (auto& p)
                    {
                        auto u = p.template controllerAs<Vst::IUnitInfo>();
                        Vst::String128 name {};
                        return u->getProgramName (programListId (u), -1, name);
                    } },
        QueryCase { "ProgramNameOfUnknownList", [] (auto& p)
                    {
                        // Program index 0 would do for a real list; here the list id is what must
                        // be refused.
                        Vst::String128 name {};
                        return p.template controllerAs<Vst::IUnitInfo>()->getProgramName (12345, 0, name);
                    } },
        // IComponent and IAudioProcessor
        QueryCase { "AudioInputBusPastTheLast", [] (auto& p)
                    { return busInfo (p, Vst::kAudio, Vst::kInput, 1); } },
        QueryCase { "AudioOutputBusMinusOne", [] (auto& p)
                    { return busInfo (p, Vst::kAudio, Vst::kOutput, -1); } },
        QueryCase { "EventBusWhereThereIsNone", [] (auto& p)
                    { return busInfo (p, Vst::kEvent, Vst::kInput, 0); } },
        QueryCase { "BusOfUnknownMediaType", [] (auto& p)
                    { return busInfo (p, 7, Vst::kInput, 0); } },
        QueryCase { "ActivateBusPastTheLast", [] (auto& p)
                    { return p.component().activateBus (Vst::kAudio, Vst::kOutput, 1, true); } },
        QueryCase { "ActivateBusInt32Min", [] (auto& p)
                    { return p.component().activateBus (Vst::kAudio, Vst::kInput, int32Min, true); } },
        QueryCase { "ArrangementOfBusPastTheLast", [] (auto& p)
                    {
                        // Bus 1 is one past the only output bus; the value set here is just
                        // somewhere for the call to write.
                        Vst::SpeakerArrangement arrangement = 0;
                        return p.processor().getBusArrangement (Vst::kOutput, 1, arrangement);
                    } },
        QueryCase { "ArrangementOfBusMinusOne", [] (auto& p)
                    {
                        Vst::SpeakerArrangement arrangement = 0;
                        return p.processor().getBusArrangement (Vst::kInput, -1, arrangement);
                    } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
// Audio calls that break the VST 3 rules: each is refused before a sample is
// read or written, and the instance plays on as if it had never been made.
struct ProcessMisuseCase
{
    const char* name;
    bool deactivatedFirst; // the host stops processing and deactivates the component first
    // Gets a call that is valid in every field and breaks what the case is about.
    std::function<void (Vst::ProcessData&)> spoil;
};

class HostProcessMisuse : public ::testing::TestWithParam<ProcessMisuseCase>
{
};

// The block size given to the setup. The cases derive their frame counts from it, so the two
// cannot drift apart.
constexpr int announcedBlock = 64;

// Runs in three steps: make a valid call and spoil it, check that it is refused with the outputs
// unwritten, then play one proper block and compare it with a reference that never saw the bad
// call.
TEST_P (HostProcessMisuse, IsRefusedAndLeavesTheOutputsAndTheTonesAlone)
{
    const auto& misuse = GetParam();
    const auto plugin = makePlugin();
    plugin->startStereoProcessing (48000.0, announcedBlock);
    auto& component = plugin->component();
    auto& processor = plugin->processor();

    // VST 3 wants processing stopped before the component is deactivated; the restart further down
    // goes in the opposite order.
    if (misuse.deactivatedFirst)
    {
        ASSERT_EQ (processor.setProcessing (false), kResultOk);
        ASSERT_EQ (component.setActive (false), kResultOk);
    }

    // Buffers four times the announced block, so that a block too long for the
    // setup still lies inside them; the outputs hold a marker the plug-in must leave.
    constexpr std::size_t room = 4 * announcedBlock;
    // Far outside the range of audio samples and different from the inputs of 0.25 and -0.25, so
    // silence, a tone or a copied input would each show up as a change.
    constexpr float marker = -12345.0f;
    std::array<std::vector<float>, 2> in { std::vector<float> (room, 0.25f), std::vector<float> (room, -0.25f) };
    std::array<std::vector<float>, 2> out { std::vector<float> (room, marker), std::vector<float> (room, marker) };
    // These point into the vectors above, which must not be resized from here on.
    float* inputs[] = { in[0].data(), in[1].data() };
    float* outputs[] = { out[0].data(), out[1].data() };

    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = outputBus.numChannels = 2;
    inputBus.channelBuffers32 = inputs;
    outputBus.channelBuffers32 = outputs;

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = announcedBlock;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    // Comes last, so that nothing set above can repair the field it has broken.
    misuse.spoil (data);

    tresult result = kResultOk;
    EXPECT_NO_THROW (result = processor.process (data));
    EXPECT_TRUE (isRefusal (result)) << "answered " << result;

    // Covers all 256 samples, not just the 64 of the announced block, so a write past the block is
    // found as well.
    const std::vector<float> untouched (room, marker);
    EXPECT_TRUE (sameSamples (out[0], untouched)) << "left";
    EXPECT_TRUE (sameSamples (out[1], untouched)) << "right";

    // The tones start at phase 0 in the next block, as if the call had not been made.
    if (misuse.deactivatedFirst)
    {
        ASSERT_EQ (component.setActive (true), kResultOk);
        ASSERT_EQ (processor.setProcessing (true), kResultOk);
    }

    // New buffers, since the ones above hold the marker and their bus structures belong to the
    // spoiled call.
    vst3host::ProcessBuffers buffers (2, 2, announcedBlock, 48000.0);
    ASSERT_EQ (buffers.process (processor, announcedBlock), kResultOk);

    std::vector<float> left (announcedBlock, 0.0f), right (announcedBlock, 0.0f);
    // A new reference starts at phase 0. Had the refused call moved the tones on by even one
    // sample, the block would differ. It is given zeros as input and the default settings.
    ToneReference reference (48000.0);
    reference.process ({}, left.data(), right.data(), announcedBlock);
    EXPECT_TRUE (sameSamples (std::vector<float> (buffers.output (0), buffers.output (0) + announcedBlock), left));
    EXPECT_TRUE (sameSamples (std::vector<float> (buffers.output (1), buffers.output (1) + announcedBlock), right));
    plugin->stopProcessing();
}

// Frame counts of 65 and 256 both exceed the announced 64, yet fit the 256 samples of room, so a
// module that failed to refuse them would write over the marker and not over foreign memory. The
// activation case spoils nothing: its data is valid and only the component's state is wrong.
INSTANTIATE_TEST_SUITE_P (
    Calls,
    HostProcessMisuse,
    ::testing::Values (
        ProcessMisuseCase { "OneFrameMoreThanTheSetupAnnounced", false, [] (auto& d)
                            { d.numSamples = announcedBlock + 1; } },
        ProcessMisuseCase { "FourTimesTheFramesTheSetupAnnounced", false, [] (auto& d)
                            { d.numSamples = 4 * announcedBlock; } },
        ProcessMisuseCase { "NegativeFrameCount", false, [] (auto& d)
                            { d.numSamples = -1; } },
        ProcessMisuseCase { "Int32MinFrames", false, [] (auto& d)
                            { d.numSamples = int32Min; } },
        ProcessMisuseCase { "AudioBeforeActivation", true, [] (auto&) {} },
        ProcessMisuseCase { "NullInputBuses", false, [] (auto& d)
                            { d.inputs = nullptr; } },
        ProcessMisuseCase { "NullOutputBuses", false, [] (auto& d)
                            { d.outputs = nullptr; } },
        ProcessMisuseCase { "NegativeBusCount", false, [] (auto& d)
                            { d.numOutputs = -1; } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
struct NonFiniteCase
{
    // Used as the end of the test's name, like the names of the other cases.
    const char* name;
    double value;
};

class HostNonFiniteValue : public ::testing::TestWithParam<NonFiniteCase>
{
};

// Shared by both tests below. Input and output keep what TestSettings gives them.
TestSettings settingsForNonFiniteTests()
{
    TestSettings settings;
    settings.carrier = 330.0f;
    settings.beat = 6.5f;
    settings.tone = -12.0f;
    settings.mix = 80.0f;
    return settings;
}

// In a parameter queue, as the last point of every parameter and the bypass: the
// parameters keep their values, the audio goes on as the reference computes it
// from the settings before, and the state saved afterwards is the one before.
TEST_P (HostNonFiniteValue, InTheProcessQueuesIsIgnored)
{
    const auto settings = settingsForNonFiniteTests();
    // Three blocks of 128 samples follow: the first brings the settings, the second the bad
    // values, the third nothing, so that a value taken up late would be heard too.
    StereoSession session (48000.0, 128, Signal::noise);

    vst3host::ParameterChanges first;
    addSettings (first, settings);
    session.run (128, &first);
    // Saved only after the first block, when the settings have arrived; a state from before it
    // would not contain them.
    const auto stateBefore = session.plugin().getState();

    vst3host::ParameterChanges hostile;
    for (const auto& row : parameterTable)
    {
        // A valid point at the start of the block, then the bad one at sample 64. The bad value is
        // the queue's last, and the checks below expect the whole queue to leave no trace, the
        // 0.25 included.
        hostile.add (parameterNumber (row.id), 0, 0.25);
        hostile.add (parameterNumber (row.id), 64, GetParam().value);
    }
    // Bypass is not a row of the table, so it gets its point separately.
    hostile.add (bypassNumber, 0, GetParam().value);
    session.run (128, &hostile);
    session.run (128);

    // Copies, because the reference works in place and overwrites the input it is given. It runs
    // over the whole session with the first settings alone.
    std::array<std::vector<float>, 2> expected { session.in[0], session.in[1] };
    ToneReference reference (48000.0);
    reference.process (settings, expected[0].data(), expected[1].data(), expected[0].size());

    EXPECT_TRUE (sameSamples (session.out[0], expected[0]));
    EXPECT_TRUE (sameSamples (session.out[1], expected[1]));
    EXPECT_EQ (session.plugin().getState(), stateBefore);
}

// Through the controller, as an editor or a host's automation lane would: the
// call is refused, the controller and the processor keep their values.
TEST_P (HostNonFiniteValue, ThroughTheControllerIsRefused)
{
    const auto plugin = makePlugin();
    vst3host::ParameterChanges changes;
    addSettings (changes, settingsForNonFiniteTests());
    vst3host::ProcessBuffers buffers (2, 2, 64, 48000.0);
    // Hands the settings to the processor without audio. It must succeed, or the comparison below
    // would be made with a state that lacks them.
    ASSERT_EQ (buffers.flushParameters (plugin->processor(), &changes), kResultOk);

    const auto stateBefore = plugin->getState();

    for (const auto& row : parameterTable)
    {
        const auto id = parameterNumber (row.id);
        // Read for each parameter just before the bad call. The comparison afterwards also rules
        // out NaN, which is not equal even to itself.
        const auto before = plugin->controller().getParamNormalized (id);

        EXPECT_TRUE (isRefusal (plugin->controller().setParamNormalized (id, GetParam().value))) << row.id;
        EXPECT_EQ (plugin->controller().getParamNormalized (id), before) << row.id;
    }

    EXPECT_TRUE (isRefusal (plugin->controller().setParamNormalized (bypassNumber, GetParam().value)));
    // Bypass was not touched before, so it must still stand at off.
    EXPECT_EQ (plugin->controller().getParamNormalized (bypassNumber), 0.0);
    // The values above are the controller's; the saved state shows that nothing reached the
    // processor either.
    EXPECT_EQ (plugin->getState(), stateBefore);
}

// NaN and infinity need different checks: comparisons with NaN are false, so a plain range test
// can let it through, while an infinity passes a test for NaN alone. The negated NaN differs in
// its sign bit.
INSTANTIATE_TEST_SUITE_P (
    Values,
    HostNonFiniteValue,
    ::testing::Values (NonFiniteCase { "QuietNaN", std::numeric_limits<double>::quiet_NaN() },
                       NonFiniteCase { "NegativeNaN", -std::numeric_limits<double>::quiet_NaN() },
                       NonFiniteCase { "PlusInfinity", std::numeric_limits<double>::infinity() },
                       NonFiniteCase { "MinusInfinity", -std::numeric_limits<double>::infinity() }),
    [] (const auto& info)
    { return std::string (info.param.name); });
} // namespace
} // namespace hosttest
