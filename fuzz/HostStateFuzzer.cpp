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
// restores into a fresh instance, whose controller shows the same values.
#include "HostPlugin.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

struct Host
{
    vst3host::Module module { SONAVEL_VST3_MODULE };
    IPtr<vst3host::HostContext> context = owned (new vst3host::HostContext());
    std::vector<std::uint8_t> trailer;

    Host()
    {
        vst3host::Plugin plugin (module, context);
        const auto state = plugin.getState();
        // The blob: "VC2!", its length, the text and a zero byte; the trailer follows.
        check (state.size() > 8, "the plug-in wrote no state");
        const auto length = (std::size_t) state[4] | (std::size_t) state[5] << 8 | (std::size_t) state[6] << 16 | (std::size_t) state[7] << 24;
        check (state.size() >= 9 + length, "the plug-in's state is shorter than its blob");
        trailer.assign (state.begin() + (std::ptrdiff_t) (9 + length), state.end());
    }
};

Host* host = nullptr;

std::vector<Vst::ParamValue> controllerValues (vst3host::Plugin& plugin)
{
    std::vector<Vst::ParamValue> values;
    for (const auto& parameter : plugin.parameters())
        values.push_back (plugin.controller().getParamNormalized (parameter.id));
    return values;
}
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

    vst3host::Plugin plugin (host->module, host->context);
    plugin.setState (stream);
    const auto values = controllerValues (plugin);
    const auto saved = plugin.getState();

    vst3host::Plugin fresh (host->module, host->context);
    check (fresh.setState (saved) == kResultOk, "the plug-in refused a state it wrote itself");
    check (controllerValues (fresh) == values, "the saved state restored to other values");
    return 0;
}
