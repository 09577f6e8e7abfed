// libFuzzer target: a host, as careless or hostile as it likes. The input is a
// sequence of VST 3 calls on one instance of the loaded module: bus
// arrangements, setupProcessing with odd rates and block sizes, setActive and
// setProcessing in any order, process with any sample count, any buses and any
// parameter queues (NaN, infinities, values outside 0...1, negative or
// past-the-end offsets, unsorted points, unknown ids), getState and setState
// with any bytes, and the controller's, component's and units' queries with any
// index or id.
//
// The module and two instances stay loaded for the whole run, as in a host with
// a project open: creating an instance costs far more than the calls of a whole
// input. Before each input the instance goes back to one known state (inactive,
// not processing, stereo buses, 48 kHz and 512 frames, the default parameter
// values), so an input does the same thing whether it runs alone or after any
// other; with SONAVEL_FUZZ_REPEAT set in the environment each input runs twice
// and must do exactly the same both times. SONAVEL_FUZZ_TRACE prints the calls.
//
// Invariants: no crash, hang, leak or sanitizer report; setupProcessing accepts
// a sample rate from 2.04 kHz to 1536 kHz and refuses any other (NaN, infinities,
// zero, negative, denormal, huge) with kResultFalse, leaving the last accepted
// setup in place, and accepts any valid setup while inactive; process refuses
// audio while inactive and more samples than the setup allows, and accepts the
// calls within those rules; every output sample of an accepted process call
// with a stereo bus each way lies within -1...1 (so is finite) unless its input
// sample was NaN, or the whole block is its input untouched (bypassed); an
// input that changes no parameter and restores no state leaves the default
// state; every state the component writes restores into the other instance,
// which then writes the same state again.
#include "HostPlugin.h"
#include "HostStreams.h"

#include "ToneEngine.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

/** Shows both states (their XML and the trailer's bytes) before failing. */
void checkSameState (const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected, const char* what)
{
    if (actual == expected)
        return;

    const auto show = [] (const char* name, const std::vector<std::uint8_t>& state)
    {
        std::fprintf (stderr, "%s (%zu bytes): ", name, state.size());
        for (const auto byte : state)
            std::fprintf (stderr, byte >= 32 && byte < 127 ? "%c" : "\\x%02x", byte);
        std::fprintf (stderr, "\n");
    };

    show ("expected", expected);
    show ("actual", actual);
    check (false, what);
}

struct Host
{
    vst3host::Module module { SONAVEL_VST3_MODULE };
    IPtr<vst3host::HostContext> context = owned (new vst3host::HostContext());

    // The instance the input drives, and the one its states must restore into.
    vst3host::Plugin plugin { module, context }, checker { module, context };

    std::vector<Vst::ParamID> ids; ///< the module's parameters, bypass included
    std::vector<std::uint8_t> defaultState, otherState;
    std::vector<std::uint8_t> checkerState; ///< what the checking instance last restored

    // What the last input may have changed, and restart() must put back. Each
    // restore costs more than most inputs' own calls.
    bool busesChanged = true, parametersChanged = true, controllerChanged = true;
    bool doubles = false; ///< whether the module takes 64-bit samples
    bool trace = false, repeat = false;

    Host()
    {
        for (const auto& parameter : plugin.parameters())
            ids.push_back (parameter.id);

        check (! ids.empty(), "the plug-in has no parameters");
        doubles = plugin.processor().canProcessSampleSize (Vst::kSample64) == kResultTrue;
        defaultState = plugin.getState();

        // A second known state: every parameter moved away from its default.
        for (const auto id : ids)
            plugin.controller().setParamNormalized (id, plugin.controller().getParamNormalized (id) < 0.5 ? 0.75 : 0.25);

        otherState = plugin.getState();
        check (otherState != defaultState, "moving every parameter left the state as it was");

        // Both known states restore as they are: an input that ends with either
        // needs no restore check of its own.
        for (const auto* known : { &otherState, &defaultState })
        {
            check (checker.component().setState (vst3host::makeMemoryStream (*known)) == kResultOk, "the plug-in refused a state it wrote itself");
            checkSameState (checker.getState(), *known, "a restored state saved differently");
        }

        checkerState = defaultState;

        trace = std::getenv ("SONAVEL_FUZZ_TRACE") != nullptr;
        repeat = std::getenv ("SONAVEL_FUZZ_REPEAT") != nullptr;
    }

    /** Puts both instances back where every input starts: inactive, not
        processing, one stereo bus each way and both active, 32-bit samples at
        48 kHz in blocks of up to 512 frames, the default parameter values, and a
        controller that does not believe the host is playing. */
    void restart()
    {
        auto& processor = plugin.processor();
        processor.setProcessing (false);
        plugin.component().setActive (false);

        if (busesChanged)
        {
            std::array<Vst::SpeakerArrangement, 1> stereo { Vst::SpeakerArr::kStereo };
            check (processor.setBusArrangements (stereo.data(), 1, stereo.data(), 1) == kResultOk, "the plug-in refused stereo buses");

            for (const auto direction : { Vst::kInput, Vst::kOutput })
                check (plugin.component().activateBus (Vst::kAudio, direction, 0, true) == kResultOk, "the plug-in refused to activate its main bus");

            busesChanged = false;
        }

        auto setup = standardSetup();
        check (processor.setupProcessing (setup) == kResultOk, "the plug-in refused 48 kHz in blocks of 512");

        // A call with no audio and no process context: how a host flushes
        // parameters; it also tells the controller that playback stopped.
        Vst::ProcessData flush {};
        flush.processMode = Vst::kRealtime;
        flush.symbolicSampleSize = Vst::kSample32;
        check (processor.process (flush) == kResultOk, "the plug-in refused a parameter flush");

        // The component's and the controller's values, each only if the input
        // could change them; the controller is handed the state as a host does
        // (JUCE's takes the values from the processor, and answers
        // kNotImplemented).
        if (parametersChanged)
            check (plugin.component().setState (vst3host::makeMemoryStream (defaultState)) == kResultOk, "the plug-in refused its default state");

        if (controllerChanged)
            plugin.controller().setComponentState (vst3host::makeMemoryStream (defaultState));

        parametersChanged = controllerChanged = false;

        if (checkerState != defaultState)
        {
            check (checker.component().setState (vst3host::makeMemoryStream (defaultState)) == kResultOk, "the plug-in refused its default state");
            checkerState = defaultState;
        }
    }

    static Vst::ProcessSetup standardSetup() { return { Vst::kRealtime, Vst::kSample32, 512, 48000.0 }; }
};

Host* host = nullptr;

void trace (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

void trace (const char* format, ...)
{
    if (! host->trace)
        return;

    va_list args;
    va_start (args, format);
    std::vfprintf (stderr, format, args);
    va_end (args);
}

/** A digest of everything an input made the plug-in answer, to tell whether two
    runs of one input did the same thing. */
struct Digest
{
    std::uint64_t value = 14695981039346656037ull;

    void add (const void* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            value ^= static_cast<const std::uint8_t*> (data)[i];
            value *= 1099511628211ull;
        }
    }

    template <typename Value>
    void add (const Value& v)
    {
        add (&v, sizeof (v));
    }
};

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
    vst3host::Plugin& plugin = host->plugin;
    FuzzedDataProvider& in;
    Digest digest;

    // What the host knows of the instance: whether it is active, and the last
    // setup it accepted (the one it started with until then).
    bool active = false;
    Vst::ProcessSetup setup = Host::standardSetup();

    explicit Session (FuzzedDataProvider& input) : in (input) {}

    void setBusArrangements()
    {
        std::array<Vst::SpeakerArrangement, 2> inputs { anyArrangement (in), anyArrangement (in) };
        std::array<Vst::SpeakerArrangement, 2> outputs { anyArrangement (in), anyArrangement (in) };
        const auto result = plugin.processor().setBusArrangements (inputs.data(),
                                                                   in.ConsumeIntegralInRange (-1, 2),
                                                                   outputs.data(),
                                                                   in.ConsumeIntegralInRange (-1, 2));
        digest.add (result);
        host->busesChanged = true;
    }

    double anyRate()
    {
        static const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 8000.0, 22050.0, 1.0, 0.0, -48000.0, std::nextafter (lowestSampleRate, 0.0), lowestSampleRate, 768000.0, highestSampleRate, std::nextafter (highestSampleRate, 2.0e6), 1.0e300, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min() };

        switch (in.ConsumeIntegralInRange (0, 7))
        {
            case 0:
                return in.ConsumeFloatingPointInRange (1.0, 2.0e6);
            case 1:
                return anyValue (in);
            case 2:
            {
                // Any bit pattern at all: denormals, signalling NaNs, the
                // neighbours of the limits.
                const auto bits = in.ConsumeIntegral<std::uint64_t>();
                double rate;
                static_assert (sizeof (rate) == sizeof (bits));
                std::memcpy (&rate, &bits, sizeof (rate));
                return rate;
            }
            default:
                return rates[in.ConsumeIntegralInRange<std::size_t> (0, std::size (rates) - 1)];
        }
    }

    void setupProcessing()
    {
        Vst::ProcessSetup wanted {};
        wanted.processMode = in.ConsumeIntegralInRange (0, 3);
        wanted.symbolicSampleSize = in.ConsumeBool() ? Vst::kSample32 : in.ConsumeIntegralInRange (0, 2);
        wanted.sampleRate = anyRate();

        // Up to 65536 frames: larger blocks only measure how much memory the
        // machine has.
        wanted.maxSamplesPerBlock = in.ConsumeBool() ? in.ConsumeIntegralInRange (-2, 65536)
                                                     : in.ConsumeIntegralInRange (1, 1024);

        auto copy = wanted; // setupProcessing takes a reference: the plug-in may not change it
        const auto result = plugin.processor().setupProcessing (copy);
        digest.add (result);
        trace ("setupProcessing (mode %d, size %d, rate %.17g, block %d) -> %d\n",
               (int) wanted.processMode,
               (int) wanted.symbolicSampleSize,
               wanted.sampleRate,
               (int) wanted.maxSamplesPerBlock,
               (int) result);

        const bool sizeOk = wanted.symbolicSampleSize == Vst::kSample32 || (wanted.symbolicSampleSize == Vst::kSample64 && host->doubles);
        const bool blockOk = wanted.maxSamplesPerBlock > 0;
        const bool rateOk = isSupportedSampleRate (wanted.sampleRate);

        if (! sizeOk)
            check (result == kResultFalse, "setupProcessing took a sample size the plug-in cannot process");
        else if (! rateOk && blockOk)
            check (result == kResultFalse, "setupProcessing did not answer kResultFalse to a sample rate outside 2.04 kHz...1536 kHz");
        else if (! rateOk || ! blockOk)
            check (result == kResultFalse || result == kInvalidArgument, "setupProcessing took a sample rate or a block size that cannot be");
        else if (! active && wanted.processMode >= Vst::kRealtime && wanted.processMode <= Vst::kOffline)
            check (result == kResultOk, "setupProcessing refused a valid setup");

        if (result == kResultOk)
            setup = wanted;
    }

    void process()
    {
        // Where the input says nothing more (a consumed value of zero), the host
        // does what hosts usually do: full blocks on one stereo bus each way.
        const auto numSamples = in.ConsumeBool() ? anyIndex (in) : 512 - in.ConsumeIntegralInRange (0, 512);

        // Buffers as long as the call says when that is within the setup; a call
        // beyond it must not touch them at all, and gets a few frames, so that any
        // access past them still ends in the sanitizer's red zone.
        const bool withinSetup = numSamples >= 0 && numSamples <= setup.maxSamplesPerBlock;
        const auto frames = (std::size_t) (withinSetup ? numSamples : std::clamp (numSamples, 0, 16));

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
        const bool doubles = setup.symbolicSampleSize == Vst::kSample64;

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
                    if (doubles)
                        wide.assign (frames, 0.0);

                    if (direction == 0)
                    {
                        const auto fill = anySample (in);
                        for (std::size_t i = 0; i < frames; ++i)
                            samples[i] = in.remaining_bytes() > 0 && in.ConsumeBool() ? anySample (in) : fill * (float) (i % 7) / 7.0f;
                        if (doubles)
                            std::copy (samples.begin(), samples.end(), wide.begin());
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
        host->parametersChanged = host->parametersChanged || ! changes.queues.empty();

        for (auto& queue : changes.queues)
        {
            queue.id = anyId (in);
            queue.points.resize (in.ConsumeIntegralInRange<std::size_t> (0, 3));

            for (auto& point : queue.points)
                point = { in.ConsumeBool() ? in.ConsumeIntegralInRange (0, numSamples > 0 ? numSamples - 1 : 0) : in.ConsumeIntegral<int32>(),
                          anyValue (in) };
        }

        Vst::ProcessContext context {};
        context.sampleRate = setup.sampleRate;
        context.state = in.ConsumeBool() ? Vst::ProcessContext::kPlaying : 0;

        Vst::ProcessData data {};
        data.processMode = setup.processMode;
        data.symbolicSampleSize = setup.symbolicSampleSize;
        data.numSamples = numSamples;
        data.numInputs = numInputs;
        data.numOutputs = numOutputs;
        data.inputs = numInputs > 0 ? inputBuses.data() : nullptr;
        data.outputs = numOutputs > 0 ? outputBuses.data() : nullptr;
        data.inputParameterChanges = &changes;
        data.processContext = in.ConsumeBool() ? &context : nullptr;

        const auto result = plugin.processor().process (data);
        digest.add (result);
        trace ("process (%d samples, %d in, %d out, %d queues, %s) -> %d\n",
               (int) numSamples,
               (int) numInputs,
               (int) numOutputs,
               (int) changes.queues.size(),
               active ? "active" : "inactive",
               (int) result);

        // The rules of the last accepted setup: audio only while active, and no
        // more samples than announced; a call with no audio at all is a flush.
        const bool hasAudio = numSamples != 0 || numInputs != 0 || numOutputs != 0;

        if (hasAudio && ! active)
            check (result != kResultOk, "process took audio while the component was inactive");
        else if (! withinSetup)
            check (result != kResultOk, "process took more samples than the last accepted setup allows");
        else
            check (result == kResultOk, "process refused a call within the last accepted setup");

        if (result != kResultOk)
            return;

        for (std::size_t bus = 0; bus < (std::size_t) numOutputs; ++bus)
            for (std::size_t channel = 0; channel < (std::size_t) outputBuses[bus].numChannels; ++channel)
                for (std::size_t i = 0; i < frames; ++i)
                    digest.add (doubles ? outputDoubles[bus][channel][i] : (double) outputSamples[bus][channel][i]);

        // The plug-in's own path: one stereo bus each way, all channels there.
        const auto stereo = [] (const Vst::AudioBusBuffers& bus)
        { return bus.numChannels == 2 && bus.channelBuffers32[0] != nullptr && bus.channelBuffers32[1] != nullptr; };

        if (doubles || numInputs < 1 || numOutputs < 1 || ! stereo (inputBuses[0]) || ! stereo (outputBuses[0]))
            return;

        // The mix limits every sample to -1...1; only a NaN coming in goes out
        // as it is. A bypassed block is the input, sample for sample.
        bool limited = true, untouched = true;

        for (std::size_t channel = 0; channel < 2; ++channel)
        {
            const auto& out = outputSamples[0][channel];
            const auto& source = inputSamples[0][channel];

            for (std::size_t i = 0; i < frames; ++i)
            {
                limited = limited && (std::isnan (source[i]) || (out[i] >= -1.0f && out[i] <= 1.0f));
                untouched = untouched && std::memcmp (&out[i], &source[i], sizeof (float)) == 0;
            }
        }

        check (limited || untouched, "an output sample outside -1...1 (or NaN) from an input sample that was not NaN");
    }

    void checkStateRestores() { checkStateRestores (plugin.getState()); }

    void checkStateRestores (const std::vector<std::uint8_t>& saved)
    {
        auto& checker = host->checker;
        digest.add (saved.data(), saved.size());

        // The checking instance must end with this state: if it holds it already,
        // it first goes to another known one, so that a refusal always shows.
        if (host->checkerState == saved)
        {
            const auto& known = saved == host->defaultState ? host->otherState : host->defaultState;
            checker.component().setState (vst3host::makeMemoryStream (known));
            check (checker.getState() == known, "an instance did not go to a known state");
        }

        check (checker.component().setState (vst3host::makeMemoryStream (saved)) == kResultOk, "the plug-in refused a state it wrote itself");
        checkSameState (checker.getState(), saved, "a restored state saved differently");
        host->checkerState = saved;
    }

    /** The state the input leaves: the default one unless a parameter could
        change, and one that restores in any case. */
    void checkFinalState()
    {
        const auto saved = plugin.getState();

        if (! host->parametersChanged)
            checkSameState (saved, host->defaultState, "the state changed without a parameter change or a restore");

        if (saved == host->defaultState || saved == host->otherState)
            digest.add (saved.data(), saved.size());
        else
            checkStateRestores (saved);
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

        digest.add (plugin.setState (bytes, in.ConsumeBool() ? vst3host::StreamKind::sizeable : vst3host::StreamKind::plain));
        host->parametersChanged = host->controllerChanged = true;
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
                // Also the processor's value while the host is not playing.
                host->parametersChanged = host->controllerChanged = true;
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
        int restoreChecks = 0;

        // Most inputs start where a host starts playing: stereo buses, 48 kHz,
        // blocks of up to 512 frames, active and processing.
        if (! in.ConsumeBool())
        {
            std::array<Vst::SpeakerArrangement, 1> stereo { Vst::SpeakerArr::kStereo };
            check (plugin.processor().setBusArrangements (stereo.data(), 1, stereo.data(), 1) == kResultOk, "the plug-in refused stereo buses");
            auto standard = Host::standardSetup();
            check (plugin.processor().setupProcessing (standard) == kResultOk, "the plug-in refused 48 kHz in blocks of 512");
            setup = Host::standardSetup();
            active = plugin.component().setActive (true) == kResultOk;
            plugin.processor().setProcessing (true);
        }

        // A bounded number of calls per input keeps every input well inside the
        // one-second time-out.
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
                {
                    const bool wanted = in.ConsumeBool();
                    const auto result = plugin.component().setActive (wanted);
                    digest.add (result);
                    trace ("setActive (%d) -> %d\n", (int) wanted, (int) result);
                    if (result == kResultOk)
                        active = wanted;
                    break;
                }
                case 3:
                    digest.add (plugin.processor().setProcessing (in.ConsumeBool()));
                    break;
                case 4:
                    host->busesChanged = true;
                    digest.add (plugin.component().activateBus (in.ConsumeIntegralInRange (-1, 2), in.ConsumeIntegralInRange (-1, 2), anyIndex (in), in.ConsumeBool()));
                    break;
                case 5:
                    if (++restoreChecks <= 4)
                        checkStateRestores();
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

        checkFinalState();
    }
};

std::uint64_t runOnce (const std::uint8_t* data, std::size_t size)
{
    host->restart();
    FuzzedDataProvider in (data, size);
    Session session (in);
    session.run();
    return session.digest.value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    host = new Host(); // lives for the whole run, like a host's loaded module
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto digest = runOnce (data, size);

    // The same input again, now after itself rather than after another input.
    if (host->repeat)
        check (runOnce (data, size) == digest, "an input did something else when run again from the same start");

    return 0;
}
