#include "Benchmarks.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
/** Two typical user settings (values on the parameters' 0.1 step), as a session
    or a preset would hold them. */
constexpr ToneSettings sessionSettings { -3.0f, 200.0f, 10.0f, -18.0f, 80.0f, -1.5f };
constexpr ToneSettings presetSettings { 2.5f, 432.0f, 4.0f, -30.0f, 65.0f, -6.0f };

void applySettings (TovrinAudioProcessor& processor, const ToneSettings& settings)
{
    for (const auto& info : parameterTable)
    {
        auto* parameter = processor.parameters.getParameter (juce::String (std::string (info.id)));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (settings.*info.setting));
    }
}

juce::MemoryBlock blobFor (const ToneSettings& settings)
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

/** A host recalling state: two typical blobs in turn, so every restore moves
    every parameter. */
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
