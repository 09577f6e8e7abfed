// libFuzzer target: the component's state stream through our VST 3 host, as a
// host hands a saved project back (IComponent::setState, then the controller's
// setComponentState).
//
// The first byte picks the stream: even, the remaining bytes are the whole
// stream; odd, they are the plug-in's blob followed by the trailer JUCE's client
// itself writes (taken from a real getState at start-up), so the fuzzer reaches
// the blob and the trailer's parsing alike.
//
// Invariants: no crash, leak or hang; the state the plug-in then reports
// restores into another instance, whose controller shows the same values.
#include "HostPlugin.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "host state fuzzer: invariant violated: %s\n", what);
        std::abort();
    }
}

// The loaded module and two instances, kept for the whole run as a host keeps
// them: creating an instance costs far more than a restore, so each input
// restores into the same two. The first goes back to the default state before
// each input; the one that checks the round trip always starts from values
// other than the ones it should end with, so that a refusal always shows.
struct Host
{
    vst3host::Module module { SONAVEL_VST3_MODULE };
    IPtr<vst3host::HostContext> context = owned (new vst3host::HostContext());
    vst3host::Plugin plugin { module, context }, fresh { module, context };
    std::vector<std::uint8_t> trailer, defaultState, otherState;
    std::vector<Vst::ParamID> ids;
    std::vector<Vst::ParamValue> defaultValues, otherValues;

    Host()
    {
        for (const auto& parameter : plugin.parameters())
            ids.push_back (parameter.id);

        defaultState = plugin.getState();
        defaultValues = controllerValues (plugin);

        // The blob: "VC2!", its length, the text and a zero byte; the trailer follows.
        check (defaultState.size() > 8, "the plug-in wrote no state");
        const auto& state = defaultState;
        const auto length = (std::size_t) state[4] | (std::size_t) state[5] << 8 | (std::size_t) state[6] << 16 | (std::size_t) state[7] << 24;
        check (state.size() >= 9 + length, "the plug-in's state is shorter than its blob");
        trailer.assign (state.begin() + (std::ptrdiff_t) (9 + length), state.end());

        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS>"
                                 "<PARAM id=\"beat\" value=\"10.0\"/><PARAM id=\"carrier\" value=\"300.0\"/>"
                                 "<PARAM id=\"input\" value=\"3.0\"/><PARAM id=\"mix\" value=\"50.0\"/>"
                                 "<PARAM id=\"output\" value=\"-3.0\"/><PARAM id=\"tone\" value=\"-12.0\"/></PARAMETERS>";
        const auto size = (std::uint32_t) text.size() + 1;
        otherState = { 'V', 'C', '2', '!', (std::uint8_t) size, (std::uint8_t) (size >> 8), (std::uint8_t) (size >> 16), (std::uint8_t) (size >> 24) };
        otherState.insert (otherState.end(), text.begin(), text.end());
        otherState.push_back (0);
        otherState.insert (otherState.end(), trailer.begin(), trailer.end());

        plugin.setState (otherState);
        otherValues = controllerValues (plugin);
        check (otherValues != defaultValues, "the second known state has the default values");
    }

    std::vector<Vst::ParamValue> controllerValues (vst3host::Plugin& instance) const
    {
        std::vector<Vst::ParamValue> values;
        for (const auto id : ids)
            values.push_back (instance.controller().getParamNormalized (id));
        return values;
    }
};

Host* host = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    host = new Host(); // lives for the whole run, like a host's loaded module
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    std::vector<std::uint8_t> stream (data + 1, data + size);
    if ((data[0] & 1) != 0)
        stream.insert (stream.end(), host->trailer.begin(), host->trailer.end());

    // Back to the default state first, so that each input meets the same plug-in
    // (the controller follows with the input's own restore).
    host->plugin.component().setState (vst3host::makeMemoryStream (host->defaultState));
    host->plugin.setState (stream);
    const auto values = host->controllerValues (host->plugin);
    const auto saved = host->plugin.getState();

    // The checking instance still holds the previous input's values. Only when
    // they are the ones it must end with does it first go to a known state with
    // other values, so that a refusal always shows.
    if (host->controllerValues (host->fresh) == values)
    {
        const bool toDefaults = values != host->defaultValues;
        host->fresh.setState (toDefaults ? host->defaultState : host->otherState);
        check (host->controllerValues (host->fresh) == (toDefaults ? host->defaultValues : host->otherValues),
               "an instance did not go back to a known state");
    }

    check (host->fresh.setState (saved) == kResultOk, "the plug-in refused a state it wrote itself");
    check (host->controllerValues (host->fresh) == values, "the saved state restored to other values, or was refused");
    return 0;
}
