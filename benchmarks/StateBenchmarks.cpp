#include "Benchmarks.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>

namespace
{
using Setting = std::pair<const char*, float>;

/** Two typical user settings (values on the parameters' 0.1 step), as a session
    or a preset would hold them. */
const std::initializer_list<Setting> sessionSettings { { "input", -3.0f }, { "carrier", 200.0f }, { "beat", 10.0f }, { "tone", -18.0f }, { "mix", 80.0f }, { "output", -1.5f } };
const std::initializer_list<Setting> presetSettings { { "input", 2.5f }, { "carrier", 432.0f }, { "beat", 4.0f }, { "tone", -30.0f }, { "mix", 65.0f }, { "output", -6.0f } };

void applySettings (TovrinAudioProcessor& processor, std::initializer_list<Setting> settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

juce::MemoryBlock blobFor (std::initializer_list<Setting> settings)
{
    TovrinAudioProcessor processor;
    applySettings (processor, settings);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** A host saving its project: the parameters were set once, the state is written. */
void benchmarkGetStateInformation (benchmark::State& state)
{
    TovrinAudioProcessor processor;
    applySettings (processor, sessionSettings);
    juce::MemoryBlock blob;

    for (auto _ : state)
    {
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }

    state.counters["blob_bytes"] = (double) blob.getSize();
}

/** A host recalling state: two typical blobs in turn, so every restore moves all
    six parameters. */
void benchmarkSetStateInformation (benchmark::State& state)
{
    const juce::MemoryBlock blobs[] = { blobFor (sessionSettings), blobFor (presetSettings) };
    TovrinAudioProcessor processor;
    size_t next = 0;

    for (auto _ : state)
    {
        const auto& blob = blobs[next];
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        next ^= 1;
    }

    state.counters["blob_bytes"] = (double) blobs[0].getSize();
}
} // namespace

void registerStateBenchmarks()
{
    benchmark::RegisterBenchmark ("getStateInformation", benchmarkGetStateInformation)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("setStateInformation", benchmarkSetStateInformation)->Unit (benchmark::kMicrosecond);
}
