/*
 * Measures the processor's cost per stereo frame over a grid of sample rates and block sizes,
 * beside a scalar loop doing the same arithmetic and a plain copy. Each case builds its own
 * ProcessorRig, which holds a prepared processor and the buffer it works on. A processBlock case
 * first proves that the scalar loop gives the same bits, then times the two in turns before and
 * after the library's own loop. The tone loops work in place, so one block's output is the next
 * block's input.
 */
#include "Benchmarks.h"
#include "ExactSine.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "ToneFloor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr int blockSizes[] = { 32, 64, 256, 512, 1024, 4096 };

/** Programme-like input at about -18 dBFS: a different sine on each channel. */
void fillInput (juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // Expects a buffer with at least two channels. The phase is computed from the index in double,
    // so no rounding error builds up along the block; at 48 kHz one cycle of the left sine takes
    // about 109 frames.
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        left[i] = 0.125f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate);
        right[i] = 0.125f * (float) std::sin (juce::MathConstants<double>::twoPi * 660.0 * i / sampleRate);
    }
}

/** A prepared processor at its default parameter values, with a stereo block to process. */
struct ProcessorRig
{
    // The vector path, channel layout, rate and block size are set before prepareToPlay, so
    // preparation sees the final configuration. The buffer has exactly the announced number of
    // frames.
    ProcessorRig (double sampleRate, int numFrames, VectorPath vectorPath = fastestVectorPath()) : buffer (2, numFrames)
    {
        processor.setVectorPath (vectorPath);
        processor.setPlayConfigDetails (2, 2, sampleRate, numFrames);
        processor.prepareToPlay (sampleRate, numFrames);
        fillInput (buffer, sampleRate);
    }

    void processOneBlock() { processor.processBlock (buffer, midi); }

    /** The per-block values the engine derives from the current parameters. */
    ToneFloorSettings floorSettings (double sampleRate) const
    {
        // Each table entry pairs an id with a pointer to the ToneSettings member it fills, so the
        // loop names no parameter. The tree's raw values are in the parameters' own units, not
        // normalised to 0...1, as makeToneFloorSettings needs them.
        ToneSettings raw {};
        for (const auto& info : parameterTable)
            raw.*info.setting = processor.parameters.getRawParameterValue (juce::String (std::string (info.id)))->load();

        return makeToneFloorSettings (raw.input, raw.output, raw.mix, raw.tone, raw.carrier, raw.beat, sampleRate);
    }

    TovrinAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

/** The floor only counts if it computes what processBlock computes, bit for bit,
    across block boundaries. */
bool floorMatchesProcessBlock (double sampleRate, int numFrames, VectorPath vectorPath)
{
    ProcessorRig rig (sampleRate, numFrames, vectorPath);
    // The copy is taken before the first block, so both sides start from the same samples.
    juce::AudioBuffer<float> floorBuffer (rig.buffer);
    const auto settings = rig.floorSettings (sampleRate);
    ToneFloorPhases phases;

    const auto bytes = sizeof (float) * (size_t) numFrames;

    // Both buffers are processed again in place, so a phase that is wrong at the end of one block
    // shows in the next. With 32 frames, three blocks compare 96 frames and cross two boundaries.
    for (int block = 0; block < 3; ++block)
    {
        rig.processOneBlock();
        runToneFloor<sineToFloat> (floorBuffer.getWritePointer (0), floorBuffer.getWritePointer (1), numFrames, settings, phases);

        // Comparing bytes is stricter than comparing floats: 0.0 against -0.0 counts as a
        // mismatch.
        if (std::memcmp (rig.buffer.getReadPointer (0), floorBuffer.getReadPointer (0), bytes) != 0 || std::memcmp (rig.buffer.getReadPointer (1), floorBuffer.getReadPointer (1), bytes) != 0)
            return false;
    }

    return true;
}

template <typename ProcessOneBlock>
double nanosecondsPerFrame (ProcessOneBlock&& processOneBlock, int numFrames, int numBlocks)
{
    const auto start = Clock::now();

    for (int block = 0; block < numBlocks; ++block)
        processOneBlock();

    const auto elapsed = std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    // Both counts must be above zero. For example, 1 ms for 1024 blocks of 32 frames is 1000000 /
    // 32768, about 30.5 ns per frame.
    return elapsed / ((double) numFrames * numBlocks);
}

// Starts at the largest double so that the first round replaces it; the minima then carry over
// from one timePaired call to the next.
struct PairedTiming
{
    double processNs = std::numeric_limits<double>::max();
    double floorNs = std::numeric_limits<double>::max();
};

/** Times the floor and processBlock alternately on the same buffer, in rounds of
    about 32k frames each, and keeps the fastest round of each: on a shared machine
    the minimum is what is left once other load is taken out. */
void timePaired (ProcessorRig& rig, const ToneFloorSettings& settings, ToneFloorPhases& phases, PairedTiming& timing)
{
    constexpr int rounds = 7;
    const auto numFrames = rig.buffer.getNumSamples();
    // 32 frames give 1024 blocks and 4096 give 8. The lower limit of one matters above 32768
    // frames, where the division yields zero and nothing would be timed.
    const auto numBlocks = std::max (1, 32768 / numFrames);
    auto* left = rig.buffer.getWritePointer (0);
    auto* right = rig.buffer.getWritePointer (1);

    for (int round = 0; round < rounds; ++round)
    {
        const auto floorNs = nanosecondsPerFrame ([&]
                                                  { runToneFloor<libmSine> (left, right, numFrames, settings, phases); },
                                                  numFrames,
                                                  numBlocks);
        const auto processNs = nanosecondsPerFrame ([&]
                                                    { rig.processOneBlock(); },
                                                    numFrames,
                                                    numBlocks);

        timing.floorNs = std::min (timing.floorNs, floorNs);
        timing.processNs = std::min (timing.processNs, processNs);
    }
}

/** Common counters: nanoseconds per stereo frame (wall clock over the timed loop)
    and how many times faster than real time that is. */
void reportPerFrame (benchmark::State& state, Clock::duration elapsed, int numFrames, double sampleRate)
{
    // Read after the timed loop, when iterations() is the number of blocks processed. At 48 kHz,
    // 20 ns per frame gives 1.0e9 / (48000 * 20), about 1042 times real time.
    const auto frames = (double) numFrames * (double) state.iterations();
    const auto nsPerFrame = std::chrono::duration<double, std::nano> (elapsed).count() / frames;

    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["x_realtime"] = 1.0e9 / (sampleRate * nsPerFrame);
}

void benchmarkProcessBlock (benchmark::State& state, double sampleRate, int numFrames, VectorPath vectorPath)
{
    // Comes before any rig is built, because a rig forces the path on its processor.
    if (! isAvailable (vectorPath))
    {
        state.SkipWithError ((std::string ("skipped: ") + nameOf (vectorPath) + " not available on this CPU").c_str());
        return;
    }

    if (! floorMatchesProcessBlock (sampleRate, numFrames, vectorPath))
    {
        state.SkipWithError ("the floor loop does not reproduce processBlock's output");
        return;
    }

    // A fresh rig, so the timing starts from the sine input and from zero phases, not from where
    // the check stopped.
    ProcessorRig rig (sampleRate, numFrames, vectorPath);
    const auto settings = rig.floorSettings (sampleRate);
    ToneFloorPhases phases;
    PairedTiming paired;

    timePaired (rig, settings, phases, paired);

    const auto start = Clock::now();

    for (auto _ : state)
    {
        rig.processOneBlock();
        // Makes the compiler assume that memory is read and written here, so it cannot drop the
        // block's stores as unused.
        benchmark::ClobberMemory();
    }

    // Taken before the second paired timing, whose rounds would otherwise count as part of the
    // loop.
    const auto elapsed = Clock::now() - start;

    timePaired (rig, settings, phases, paired);

    reportPerFrame (state, elapsed, numFrames, sampleRate);
    // The paired minima come from 14 rounds around the loop, while ns_per_frame averages the loop
    // itself, so dividing the two counters need not give floor_ratio. With 12 ns against 30 ns the
    // ratio is 0.4: below 1, processBlock beats the scalar loop.
    state.counters["floor_ns_per_frame"] = paired.floorNs;
    // processBlock's time over the scalar floor loop's time.
    state.counters["floor_ratio"] = paired.processNs / paired.floorNs;
}

void benchmarkFloor (benchmark::State& state, double sampleRate, int numFrames)
{
    // The processor is never run here; it supplies the parameter values and the rig supplies the
    // input.
    ProcessorRig rig (sampleRate, numFrames);
    const auto settings = rig.floorSettings (sampleRate);
    auto* left = rig.buffer.getWritePointer (0);
    auto* right = rig.buffer.getWritePointer (1);
    ToneFloorPhases phases;

    const auto start = Clock::now();

    for (auto _ : state)
    {
        runToneFloor<libmSine> (left, right, numFrames, settings, phases);
        benchmark::ClobberMemory();
    }

    reportPerFrame (state, Clock::now() - start, numFrames, sampleRate);
}

void benchmarkCopy (benchmark::State& state, double sampleRate, int numFrames)
{
    ProcessorRig rig (sampleRate, numFrames);
    // A second buffer with the same samples, so the copy reads and writes separate memory.
    juce::AudioBuffer<float> source (rig.buffer);
    auto* left = rig.buffer.getWritePointer (0);
    auto* right = rig.buffer.getWritePointer (1);

    const auto start = Clock::now();

    for (auto _ : state)
    {
        runCopyFloor (source.getReadPointer (0), source.getReadPointer (1), left, right, numFrames);
        benchmark::ClobberMemory();
    }

    reportPerFrame (state, Clock::now() - start, numFrames, sampleRate);
}
} // namespace

void registerProcessBlockBenchmarks()
{
    for (const auto sampleRate : sampleRates)
    {
        for (const auto numFrames : blockSizes)
        {
            // 48000.0 and 512 give "/48000Hz/512"; the cast keeps decimals out of the name.
            const auto suffix = "/" + std::to_string ((int) sampleRate) + "Hz/" + std::to_string (numFrames);

            // The engine as it ships (vector sines where the CPU has them) and with
            // the scalar sine forced, beside the scalar floor they are measured against.
            benchmark::RegisterBenchmark (("processBlock" + suffix).c_str(), benchmarkProcessBlock, sampleRate, numFrames, fastestVectorPath())
                ->UseRealTime();
            benchmark::RegisterBenchmark (("processBlock_scalarSine" + suffix).c_str(), benchmarkProcessBlock, sampleRate, numFrames, VectorPath::scalar)
                ->UseRealTime();

            // Each vector path forced (skipped, saying so, where the CPU lacks it).
            for (auto path : allVectorPaths)
                if (path != VectorPath::scalar)
                    benchmark::RegisterBenchmark (("processBlock_" + std::string (nameOf (path)) + "Sine" + suffix).c_str(), benchmarkProcessBlock, sampleRate, numFrames, path)
                        ->UseRealTime();

            benchmark::RegisterBenchmark (("floor" + suffix).c_str(), benchmarkFloor, sampleRate, numFrames)
                ->UseRealTime();
            benchmark::RegisterBenchmark (("copy" + suffix).c_str(), benchmarkCopy, sampleRate, numFrames)
                ->UseRealTime();
        }
    }
}
