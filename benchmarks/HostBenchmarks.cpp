#include "Benchmarks.h"

#include "HostModule.h"
#include "HostPlugin.h"
#include "HostProcess.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The bundle the build made, unless SONAVEL_VST3_BUNDLE names another one. */
std::string bundlePath()
{
    if (const auto* fromEnvironment = std::getenv ("SONAVEL_VST3_BUNDLE"))
        return fromEnvironment;

    return SONAVEL_VST3_BUNDLE;
}

double microsecondsBetween (Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::micro> (end - start).count();
}

/** Whether the module's library is still mapped although every Module was destroyed:
    then a later load only finds it again, and the timings are warm restarts. */
bool stillMapped (const std::string& binary)
{
    if (auto* handle = ::dlopen (binary.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
        ::dlclose (handle);
        return true;
    }

    return false;
}

/** A host starting the plug-in: load the bundle (dlopen, ModuleEntry, factory),
    create and initialise component and controller and connect them, stereo
    buses, setupProcessing, setActive and setProcessing, then the first block of
    512 frames at 48 kHz. Each stage is a counter in microseconds; the time column
    is their sum. Tearing everything down again is not timed. */
void benchmarkModuleStart (benchmark::State& state)
{
    const auto path = bundlePath();
    auto hostContext = Steinberg::owned (new Steinberg::Vst::HostApplication());
    vst3host::ProcessBuffers buffers (2, 2, blockSize, sampleRate);

    for (int i = 0; i < blockSize; ++i)
        buffers.input (0)[i] = buffers.input (1)[i] = 0.0f;

    double load = 0.0, instantiate = 0.0, start = 0.0, firstBlock = 0.0;
    std::string binary;

    try
    {
        for (auto _ : state)
        {
            const auto t0 = Clock::now();
            auto module = std::make_unique<vst3host::Module> (path);
            const auto t1 = Clock::now();
            auto plugin = std::make_unique<vst3host::Plugin> (*module, hostContext);
            const auto t2 = Clock::now();
            plugin->startStereoProcessing (sampleRate, blockSize);
            const auto t3 = Clock::now();
            const auto result = buffers.process (plugin->processor(), blockSize);
            const auto t4 = Clock::now();

            if (result != Steinberg::kResultOk)
            {
                state.SkipWithError ("the first block was refused");
                break;
            }

            state.SetIterationTime (std::chrono::duration<double> (t4 - t0).count());
            load += microsecondsBetween (t0, t1);
            instantiate += microsecondsBetween (t1, t2);
            start += microsecondsBetween (t2, t3);
            firstBlock += microsecondsBetween (t3, t4);

            binary = module->binaryPath();
            plugin->stopProcessing();
            plugin.reset();
            module.reset();
        }
    }
    catch (const vst3host::HostError& error)
    {
        state.SkipWithError (error.what());
        return;
    }

    const auto perIteration = benchmark::Counter::kAvgIterations;
    state.counters["load_us"] = benchmark::Counter (load, perIteration);
    state.counters["instantiate_us"] = benchmark::Counter (instantiate, perIteration);
    state.counters["start_us"] = benchmark::Counter (start, perIteration);
    state.counters["first_block_us"] = benchmark::Counter (firstBlock, perIteration);
    state.counters["stays_mapped"] = stillMapped (binary) ? 1.0 : 0.0;
}
} // namespace

void registerHostBenchmarks()
{
    // The first start in this process is the one a host sees when it scans or
    // opens a project; the repeated ones show what a second instance costs.
    benchmark::RegisterBenchmark ("moduleStart/first", benchmarkModuleStart)
        ->UseManualTime()
        ->Iterations (1)
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("moduleStart/repeated", benchmarkModuleStart)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond);
}
