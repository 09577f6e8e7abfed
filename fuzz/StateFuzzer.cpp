// libFuzzer target: TovrinAudioProcessor::setStateInformation with arbitrary bytes.
//
// Invariants, checked on every input (a violation aborts, and libFuzzer keeps
// the input as a crash):
// - no crash, leak or hang (ASan, UBSan and libFuzzer's -timeout see to those);
// - a blob the processor refuses leaves every parameter with exactly its bits;
// - a blob it accepts makes a tree no deeper than the refusal limit, and the
//   processor's next save restores into a fresh instance to the same values.
// Whether a blob was accepted shows in the tree holder: a restore replaces its
// tree with a new one, a refusal leaves the old tree in place.
#include "Parameters.h"
#include "PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state fuzzer: invariant violated: %s\n", what);
        std::abort();
    }
}

std::vector<std::uint32_t> parameterBits (TovrinAudioProcessor& processor)
{
    std::vector<std::uint32_t> bits;
    for (const auto& info : parameterTable)
    {
        const auto value = processor.parameters.getRawParameterValue (juce::String (std::string (info.id)))->load();
        std::uint32_t word;
        std::memcpy (&word, &value, sizeof (word));
        bits.push_back (word);
    }
    return bits;
}

int depthOf (const juce::ValueTree& tree)
{
    int deepest = 0;
    for (const auto& child : tree)
        deepest = juce::jmax (deepest, depthOf (child));
    return deepest + 1;
}

// Away from every default, on the parameters' 0.1 step.
void setAwayFromDefaults (TovrinAudioProcessor& processor)
{
    constexpr ToneSettings away { 1.5f, 333.3f, 4.4f, -33.0f, 75.0f, -1.0f };
    for (const auto& info : parameterTable)
    {
        auto* parameter = processor.parameters.getParameter (juce::String (std::string (info.id)));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (away.*info.setting));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The tree holder's timer wants JUCE's message manager. It lives for the whole
    // run and is never destroyed: libFuzzer ends with exit(), and a static
    // initialiser would shut JUCE down after JUCE's own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    TovrinAudioProcessor processor;
    setAwayFromDefaults (processor);
    const auto before = parameterBits (processor);
    const auto treeBefore = processor.parameters.state;

    processor.setStateInformation (data, (int) size);

    if (processor.parameters.state == treeBefore)
    {
        check (parameterBits (processor) == before, "a refused blob changed a parameter");
        return 0;
    }

    check (depthOf (processor.parameters.state) <= 64, "an accepted tree is deeper than 64 levels");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    TovrinAudioProcessor fresh;
    const auto freshTree = fresh.parameters.state;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    check (! (fresh.parameters.state == freshTree), "the plug-in refused a blob it wrote itself");
    check (parameterBits (fresh) == parameterBits (processor), "the saved state restored to other values");
    return 0;
}
