#pragma once

// Each group registers its benchmarks explicitly, so that one run lists them in
// a fixed order: processBlock, its floor and the copy side by side per case.
void registerProcessBlockBenchmarks();
void registerStateBenchmarks();

#if SONAVEL_HOST_BENCHMARKS
void registerHostBenchmarks();
#endif
