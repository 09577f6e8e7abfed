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

bool isRefusal (tresult result)
{
    return result == kResultFalse || result == kInvalidArgument;
}

//==============================================================================
struct QueryCase
{
    const char* name;
    std::function<tresult (vst3host::Plugin&)> ask;
};

class HostOutOfRangeQuery : public ::testing::TestWithParam<QueryCase>
{
};

TEST_P (HostOutOfRangeQuery, IsRefusedWithAnErrorResult)
{
    const auto plugin = makePlugin();
    const auto stateBefore = plugin->getState();

    tresult result = kResultOk;
    EXPECT_NO_THROW (result = GetParam().ask (*plugin));
    EXPECT_TRUE (isRefusal (result)) << "answered " << result;

    // The instance carries on as before.
    EXPECT_EQ (plugin->getState(), stateBefore);
    EXPECT_EQ (plugin->parameters().size(), 7u);
}

constexpr auto int32Min = std::numeric_limits<int32>::min();
constexpr auto int32Max = std::numeric_limits<int32>::max();

tresult parameterInfo (vst3host::Plugin& plugin, int32 index)
{
    Vst::ParameterInfo info {};
    return plugin.controller().getParameterInfo (index, info);
}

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

tresult busInfo (vst3host::Plugin& plugin, Vst::MediaType type, Vst::BusDirection direction, int32 index)
{
    Vst::BusInfo info {};
    return plugin.component().getBusInfo (type, direction, index, info);
}

Vst::ProgramListID programListId (IPtr<Vst::IUnitInfo> units)
{
    Vst::ProgramListInfo info {};
    units->getProgramListInfo (0, info);
    return info.id;
}

constexpr Vst::ParamID unknownId = 0x7654321;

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
                        Vst::String128 text {};
                        return p.controller().getParamStringByValue (unknownId, 0.5, text);
                    } },
        QueryCase { "ValueOfTextOfUnknownId", [] (auto& p)
                    {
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
struct NonFiniteCase
{
    const char* name;
    double value;
};

class HostNonFiniteValue : public ::testing::TestWithParam<NonFiniteCase>
{
};

ToneSettings settingsForNonFiniteTests()
{
    ToneSettings settings;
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
    StereoSession session (48000.0, 128, Signal::noise);

    vst3host::ParameterChanges first;
    addSettings (first, settings);
    session.run (128, &first);
    const auto stateBefore = session.plugin().getState();

    vst3host::ParameterChanges hostile;
    for (const auto& row : parameterTable())
    {
        hostile.add (parameterNumber (row.id), 0, 0.25);
        hostile.add (parameterNumber (row.id), 64, GetParam().value);
    }
    hostile.add (bypassNumber, 0, GetParam().value);
    session.run (128, &hostile);
    session.run (128);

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
    ASSERT_EQ (buffers.flushParameters (plugin->processor(), &changes), kResultOk);

    const auto stateBefore = plugin->getState();

    for (const auto& row : parameterTable())
    {
        const auto id = parameterNumber (row.id);
        const auto before = plugin->controller().getParamNormalized (id);

        EXPECT_TRUE (isRefusal (plugin->controller().setParamNormalized (id, GetParam().value))) << row.id;
        EXPECT_EQ (plugin->controller().getParamNormalized (id), before) << row.id;
    }

    EXPECT_TRUE (isRefusal (plugin->controller().setParamNormalized (bypassNumber, GetParam().value)));
    EXPECT_EQ (plugin->controller().getParamNormalized (bypassNumber), 0.0);
    EXPECT_EQ (plugin->getState(), stateBefore);
}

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
