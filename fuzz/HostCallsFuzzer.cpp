// libFuzzer target: a host, as careless or hostile as it likes. The input is a
// sequence of VST 3 calls on one instance of the loaded module: bus
// arrangements, setupProcessing with odd rates and block sizes, setActive and
// setProcessing in any order, process with any sample count, any buses and any
// parameter queues (NaN, infinities, values outside 0...1, negative or
// past-the-end offsets, unsorted points, unknown ids), getState and setState
// with any bytes, and the controller's, component's and units' queries with any
// index or id.
//
// Invariants: no crash, hang, leak or sanitizer report; every output sample of
// an accepted process call with a stereo bus each way is finite unless its input
// sample was not; every state the component writes restores into a fresh
// instance, which then writes the same state again.
#include "HostPlugin.h"
#include "HostStreams.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

using namespace Steinberg;

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "host calls fuzzer: invariant violated: %s\n", what);
        std::abort();
    }
}

struct Host
{
    vst3host::Module module { SONAVEL_VST3_MODULE };
    IPtr<vst3host::HostContext> context = owned (new vst3host::HostContext());
    std::vector<Vst::ParamID> ids; ///< the module's parameters, bypass included

    // One instance that lives as long as the module, as in a host with a project
    // open: JUCE's message thread then starts once, not with every input.
    std::unique_ptr<vst3host::Plugin> resident;
};

Host* host = nullptr;

//==============================================================================
/** A queue that hands the plug-in its points exactly as the input gives them:
    unsorted, with any offset and any value. */
class RawQueue final : public Vst::IParamValueQueue
{
public:
    struct Point
    {
        int32 offset;
        Vst::ParamValue value;
    };

    Vst::ParamID id = 0;
    std::vector<Point> points;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kInvalidArgument;

        sampleOffset = points[(std::size_t) index].offset;
        value = points[(std::size_t) index].value;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class RawChanges final : public Vst::IParameterChanges
{
public:
    std::vector<RawQueue> queues;

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(std::size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

//==============================================================================
double anyValue (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange (0, 7))
    {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return -std::numeric_limits<double>::quiet_NaN();
        case 2:
            return std::numeric_limits<double>::infinity();
        case 3:
            return -std::numeric_limits<double>::infinity();
        case 4:
            return in.ConsumeFloatingPoint<double>(); // anything, outside 0...1 too
        default:
            return in.ConsumeProbability<double>();
    }
}

float anySample (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange (0, 9))
    {
        case 9:
            return std::numeric_limits<float>::quiet_NaN();
        case 8:
            return std::numeric_limits<float>::infinity();
        case 7:
            return -std::numeric_limits<float>::infinity();
        case 6:
            return in.ConsumeFloatingPoint<float>();
        case 5:
            return std::numeric_limits<float>::denorm_min();
        default:
            return in.ConsumeFloatingPointInRange (-1.5f, 1.5f);
    }
}

int32 anyIndex (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange (0, 3))
    {
        case 0:
            return in.ConsumeIntegral<int32>();
        case 1:
            return -in.ConsumeIntegralInRange<int32> (1, 3);
        default:
            return in.ConsumeIntegralInRange<int32> (0, 9);
    }
}

Vst::ParamID anyId (FuzzedDataProvider& in)
{
    if (! host->ids.empty() && in.ConsumeBool())
        return host->ids[in.ConsumeIntegralInRange<std::size_t> (0, host->ids.size() - 1)];

    return in.ConsumeIntegral<Vst::ParamID>();
}

Vst::SpeakerArrangement anyArrangement (FuzzedDataProvider& in)
{
    static constexpr Vst::SpeakerArrangement common[] = {
        Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, Vst::SpeakerArr::kEmpty, Vst::SpeakerArr::k51, Vst::SpeakerArr::k71Cine
    };

    if (in.ConsumeBool())
        return common[in.ConsumeIntegralInRange<std::size_t> (0, std::size (common) - 1)];

    return in.ConsumeIntegral<Vst::SpeakerArrangement>();
}

//==============================================================================
struct Session
{
    vst3host::Plugin plugin { host->module, host->context };
    FuzzedDataProvider& in;
    int32 sampleSize = Vst::kSample32;

    explicit Session (FuzzedDataProvider& input) : in (input) {}

    void setBusArrangements()
    {
        std::array<Vst::SpeakerArrangement, 2> inputs { anyArrangement (in), anyArrangement (in) };
        std::array<Vst::SpeakerArrangement, 2> outputs { anyArrangement (in), anyArrangement (in) };
        plugin.processor().setBusArrangements (inputs.data(),
                                               in.ConsumeIntegralInRange (-1, 2),
                                               outputs.data(),
                                               in.ConsumeIntegralInRange (-1, 2));
    }

    void setupProcessing()
    {
        static constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 8000.0, 22050.0, 1.0, 0.0, -48000.0 };

        Vst::ProcessSetup setup {};
        setup.processMode = in.ConsumeIntegralInRange (0, 3);
        setup.symbolicSampleSize = in.ConsumeBool() ? Vst::kSample32 : in.ConsumeIntegralInRange (0, 2);

        switch (in.ConsumeIntegralInRange (0, 3))
        {
            case 0:
                setup.sampleRate = in.ConsumeFloatingPointInRange (1.0, 1.0e6);
                break;
            case 1:
                setup.sampleRate = anyValue (in);
                break;
            default:
                setup.sampleRate = rates[in.ConsumeIntegralInRange<std::size_t> (0, std::size (rates) - 1)];
        }

        // Up to 65536 frames: larger blocks only measure how much memory the
        // machine has.
        setup.maxSamplesPerBlock = in.ConsumeBool() ? in.ConsumeIntegralInRange (-2, 65536)
                                                    : in.ConsumeIntegralInRange (1, 1024);

        if (plugin.processor().setupProcessing (setup) == kResultOk)
            sampleSize = setup.symbolicSampleSize;
    }

    void process()
    {
        // Where the input says nothing more (a consumed value of zero), the host
        // does what hosts usually do: full blocks on one stereo bus each way.
        const auto numSamples = in.ConsumeBool() ? anyIndex (in) : 512 - in.ConsumeIntegralInRange (0, 512);
        const auto frames = (std::size_t) std::max (0, std::min (numSamples, 65536));

        // Up to two buses each way, up to three channels each; a missing
        // channel pointer now and then.
        const bool oddBuses = in.ConsumeBool();
        const auto numInputs = oddBuses ? in.ConsumeIntegralInRange (0, 2) : 1;
        const auto numOutputs = oddBuses ? in.ConsumeIntegralInRange (0, 2) : 1;
        std::array<std::array<std::vector<float>, 3>, 2> inputSamples, outputSamples;
        std::array<std::array<std::vector<double>, 3>, 2> inputDoubles, outputDoubles;
        std::array<std::array<float*, 3>, 2> inputPointers {}, outputPointers {};
        std::array<std::array<double*, 3>, 2> inputDoublePointers {}, outputDoublePointers {};
        std::array<Vst::AudioBusBuffers, 2> inputBuses {}, outputBuses {};
        const bool doubles = sampleSize == Vst::kSample64;

        for (int direction = 0; direction < 2; ++direction)
        {
            const auto count = direction == 0 ? numInputs : numOutputs;

            for (int bus = 0; bus < count; ++bus)
            {
                auto& buffers = direction == 0 ? inputBuses[(std::size_t) bus] : outputBuses[(std::size_t) bus];
                buffers.numChannels = oddBuses ? in.ConsumeIntegralInRange (0, 3) : 2;

                for (int channel = 0; channel < buffers.numChannels; ++channel)
                {
                    auto& samples = (direction == 0 ? inputSamples : outputSamples)[(std::size_t) bus][(std::size_t) channel];
                    auto& wide = (direction == 0 ? inputDoubles : outputDoubles)[(std::size_t) bus][(std::size_t) channel];
                    samples.assign (frames, 0.0f);
                    wide.assign (frames, 0.0);

                    if (direction == 0)
                    {
                        const auto fill = anySample (in);
                        for (std::size_t i = 0; i < frames; ++i)
                            samples[i] = in.remaining_bytes() > 0 && in.ConsumeBool() ? anySample (in) : fill * (float) (i % 7) / 7.0f;
                        for (std::size_t i = 0; i < frames; ++i)
                            wide[i] = samples[i];
                    }

                    const bool missing = oddBuses && in.ConsumeIntegralInRange (0, 15) == 0;
                    (direction == 0 ? inputPointers : outputPointers)[(std::size_t) bus][(std::size_t) channel] = missing ? nullptr : samples.data();
                    (direction == 0 ? inputDoublePointers : outputDoublePointers)[(std::size_t) bus][(std::size_t) channel] = missing ? nullptr : wide.data();
                }

                buffers.channelBuffers32 = (direction == 0 ? inputPointers : outputPointers)[(std::size_t) bus].data();
                if (doubles)
                    buffers.channelBuffers64 = (direction == 0 ? inputDoublePointers : outputDoublePointers)[(std::size_t) bus].data();
            }
        }

        RawChanges changes;
        changes.queues.resize (in.ConsumeIntegralInRange<std::size_t> (0, 4));

        for (auto& queue : changes.queues)
        {
            queue.id = anyId (in);
            queue.points.resize (in.ConsumeIntegralInRange<std::size_t> (0, 3));

            for (auto& point : queue.points)
                point = { in.ConsumeBool() ? in.ConsumeIntegralInRange (0, numSamples > 0 ? numSamples - 1 : 0) : in.ConsumeIntegral<int32>(),
                          anyValue (in) };
        }

        Vst::ProcessContext context {};
        context.sampleRate = 48000.0;
        context.state = in.ConsumeBool() ? Vst::ProcessContext::kPlaying : 0;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = numSamples;
        data.numInputs = numInputs;
        data.numOutputs = numOutputs;
        data.inputs = numInputs > 0 ? inputBuses.data() : nullptr;
        data.outputs = numOutputs > 0 ? outputBuses.data() : nullptr;
        data.inputParameterChanges = &changes;
        data.processContext = in.ConsumeBool() ? &context : nullptr;

        if (plugin.processor().process (data) != kResultOk)
            return;

        // The plug-in's own path: one stereo bus each way, all channels there.
        const auto stereo = [] (const Vst::AudioBusBuffers& bus)
        { return bus.numChannels == 2 && bus.channelBuffers32[0] != nullptr && bus.channelBuffers32[1] != nullptr; };

        if (doubles || numInputs < 1 || numOutputs < 1 || ! stereo (inputBuses[0]) || ! stereo (outputBuses[0]))
            return;

        for (std::size_t channel = 0; channel < 2; ++channel)
            for (std::size_t i = 0; i < frames; ++i)
                check (std::isfinite (outputSamples[0][channel][i]) || ! std::isfinite (inputSamples[0][channel][i]),
                       "a non-finite output sample from a finite input sample");
    }

    void getStateRestores()
    {
        const auto saved = plugin.getState();
        vst3host::Plugin fresh (host->module, host->context);
        check (fresh.setState (saved) == kResultOk, "the plug-in refused a state it wrote itself");
        check (fresh.getState() == saved, "a restored state saved differently");
    }

    void setState()
    {
        auto bytes = in.ConsumeBytes<std::uint8_t> (in.ConsumeIntegralInRange<std::size_t> (0, 512));

        if (in.ConsumeBool())
        {
            // The component's own state with the input's bytes somewhere in it.
            auto own = plugin.getState();
            const auto at = in.ConsumeIntegralInRange<std::size_t> (0, own.size());
            own.insert (own.begin() + (std::ptrdiff_t) at, bytes.begin(), bytes.end());
            if (in.ConsumeBool() && ! own.empty())
                own.erase (own.begin() + (std::ptrdiff_t) in.ConsumeIntegralInRange<std::size_t> (0, own.size() - 1));
            bytes = std::move (own);
        }

        plugin.setState (bytes, in.ConsumeBool() ? vst3host::StreamKind::sizeable : vst3host::StreamKind::plain);
    }

    void askController()
    {
        auto& controller = plugin.controller();

        switch (in.ConsumeIntegralInRange (0, 7))
        {
            case 0:
            {
                Vst::ParameterInfo info {};
                controller.getParameterInfo (anyIndex (in), info);
                break;
            }
            case 1:
            {
                Vst::String128 text {};
                controller.getParamStringByValue (anyId (in), anyValue (in), text);
                break;
            }
            case 2:
            {
                std::vector<Vst::TChar> text;
                for (auto count = in.ConsumeIntegralInRange (0, 20); count > 0; --count)
                    text.push_back (static_cast<Vst::TChar> (in.ConsumeIntegral<std::uint16_t>()));
                text.push_back (0);
                Vst::ParamValue value = 0;
                controller.getParamValueByString (anyId (in), text.data(), value);
                break;
            }
            case 3:
                controller.normalizedParamToPlain (anyId (in), anyValue (in));
                controller.plainParamToNormalized (anyId (in), anyValue (in));
                break;
            case 4:
                controller.setParamNormalized (anyId (in), anyValue (in));
                controller.getParamNormalized (anyId (in));
                break;
            case 5:
            {
                if (auto units = plugin.controllerAs<Vst::IUnitInfo>())
                {
                    Vst::UnitInfo unit {};
                    Vst::ProgramListInfo list {};
                    Vst::String128 name {};
                    units->getUnitInfo (anyIndex (in), unit);
                    units->getProgramListInfo (anyIndex (in), list);
                    units->getProgramName (in.ConsumeIntegral<Vst::ProgramListID>(), anyIndex (in), name);
                    Vst::UnitID unitId = 0;
                    units->getUnitByBus (in.ConsumeIntegralInRange (-1, 2), in.ConsumeIntegralInRange (-1, 2), anyIndex (in), anyIndex (in), unitId);
                }
                break;
            }
            case 6:
            {
                Vst::BusInfo bus {};
                plugin.component().getBusInfo (in.ConsumeIntegralInRange (-1, 2), in.ConsumeIntegralInRange (-1, 2), anyIndex (in), bus);
                plugin.component().getBusCount (in.ConsumeIntegralInRange (-1, 2), in.ConsumeIntegralInRange (-1, 2));
                Vst::SpeakerArrangement arrangement = 0;
                plugin.processor().getBusArrangement (in.ConsumeIntegralInRange (-1, 2), anyIndex (in), arrangement);
                break;
            }
            default:
                plugin.processor().canProcessSampleSize (in.ConsumeIntegral<int32>());
                plugin.processor().getLatencySamples();
                plugin.processor().getTailSamples();
                break;
        }
    }

    void run()
    {
        bool active = false;
        int restoreChecks = 0;

        // Most inputs start where a host starts playing: stereo buses, 48 kHz,
        // blocks of up to 512 frames, active and processing.
        if (! in.ConsumeBool())
        {
            std::array<Vst::SpeakerArrangement, 1> stereo { Vst::SpeakerArr::kStereo };
            plugin.processor().setBusArrangements (stereo.data(), 1, stereo.data(), 1);
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
            plugin.processor().setupProcessing (setup);
            active = plugin.component().setActive (true) == kResultOk;
            plugin.processor().setProcessing (true);
        }

        // A bounded number of calls per input keeps every input well inside the
        // one-second time-out, fresh instances for the restore checks included.
        for (int call = 0; call < 64 && in.remaining_bytes() > 0; ++call)
        {
            switch (in.ConsumeIntegralInRange (0, 9))
            {
                case 0:
                    setBusArrangements();
                    break;
                case 1:
                    setupProcessing();
                    break;
                case 2:
                    active = in.ConsumeBool();
                    plugin.component().setActive (active);
                    break;
                case 3:
                    plugin.processor().setProcessing (in.ConsumeBool());
                    break;
                case 4:
                    plugin.component().activateBus (in.ConsumeIntegralInRange (-1, 2), in.ConsumeIntegralInRange (-1, 2), anyIndex (in), in.ConsumeBool());
                    break;
                case 5:
                    if (++restoreChecks <= 4)
                        getStateRestores();
                    break;
                case 6:
                    setState();
                    break;
                case 7:
                    askController();
                    break;
                default:
                    process();
                    break;
            }
        }

        if (active)
            plugin.component().setActive (false);

        getStateRestores();
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    host = new Host(); // lives for the whole run, like a host's loaded module
    host->resident = std::make_unique<vst3host::Plugin> (host->module, host->context);
    for (const auto& parameter : host->resident->parameters())
        host->ids.push_back (parameter.id);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);
    Session session (in);
    session.run();
    return 0;
}
