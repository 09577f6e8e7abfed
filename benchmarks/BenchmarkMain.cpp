#include "Benchmarks.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // The processor's parameter tree starts a timer, which needs JUCE's message
    // manager; no message loop runs, so the timer never fires during a measurement.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    registerProcessBlockBenchmarks();
    registerStateBenchmarks();

#if SONAVEL_HOST_BENCHMARKS
    registerHostBenchmarks();
#endif

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
