#include "ToneEngine.h"
#include "DecibelGain.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace
{
/** The double nearest 2 pi, where a phase wraps. */
constexpr double twoPi = 6.283185307179586;

/** One sample's step of a tone's phase. */
inline double nextPhase (double phase, double increment) noexcept
{
    phase += increment;
    return phase >= twoPi ? phase - twoPi : phase;
}

/** Flushes denormal results and inputs to zero while it lives (on x86, the
    MXCSR's flush-to-zero and denormals-are-zero bits; on 64-bit ARM, the FPCR's
    flush-to-zero bit, which covers both), so that the output does not depend
    on the host's setting. */
struct ScopedFlushDenormals
{
#if defined(__SSE__) || defined(__x86_64__)
    ScopedFlushDenormals() noexcept : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | 0x8040);
    }
    ~ScopedFlushDenormals() noexcept { _mm_setcsr (saved); }

    unsigned int saved;
#elif defined(__aarch64__)
    ScopedFlushDenormals() noexcept : saved (readFpcr())
    {
        writeFpcr (saved | flushToZero);
    }
    ~ScopedFlushDenormals() noexcept { writeFpcr (saved); }

    static constexpr std::uint64_t flushToZero = 1u << 24;

    static std::uint64_t readFpcr() noexcept
    {
        std::uint64_t value;
        __asm__ volatile("mrs %0, fpcr"
                         : "=r"(value));
        return value;
    }

    static void writeFpcr (std::uint64_t value) noexcept { __asm__ volatile("msr fpcr, %0"
                                                                            :
                                                                            : "r"(value)); }

    std::uint64_t saved;
#endif
};
} // namespace

//==============================================================================
// Each path's code, compiled in a file of its own with its instruction set.
#define SONAVEL_VECTOR_PATH_KERNELS(name, features, flags) extern const ToneKernels name##Kernels;
SONAVEL_VECTOR_PATH_TABLE (SONAVEL_VECTOR_PATH_KERNELS)
#undef SONAVEL_VECTOR_PATH_KERNELS

const ToneKernels& toneKernels (VectorPath path) noexcept
{
#if SONAVEL_VECTOR_PATHS
    switch (path)
    {
#define SONAVEL_VECTOR_PATH_CASE(name, features, flags) \
    case VectorPath::name:                              \
        return name##Kernels;
        SONAVEL_VECTOR_PATH_TABLE (SONAVEL_VECTOR_PATH_CASE)
#undef SONAVEL_VECTOR_PATH_CASE
    }
#else
    (void) path;
#endif

    return scalarKernels;
}

//==============================================================================
float ToneEngine::GainFromDecibels::operator() (float dB) noexcept
{
    if (! (dB == decibels))
    {
        decibels = dB;
        gain = gainFromDecibels (dB);
    }

    return gain;
}

void ToneEngine::prepare (double newSampleRate) noexcept
{
    // Below the lowest rate the upper tone aliases, and below half of it its phase
    // grows without bound. The comparison also turns a NaN rate away.
    sampleRate = isSupportedSampleRate (newSampleRate) ? newSampleRate : 44100.0;
    leftPhase = 0.0;
    rightPhase = 0.0;
}

void ToneEngine::setVectorPath (VectorPath path) noexcept
{
    vectorPath = isAvailable (path) ? path : VectorPath::scalar;
    kernels = &toneKernels (vectorPath);
}

void ToneEngine::process (float* left, float* right, int numFrames, const ToneSettings& settings) noexcept
{
    const ScopedFlushDenormals flushDenormals;

    const ToneMixGains gains { toneLevelGain (settings.tone), settings.mix * 0.01f, inputGain (settings.input), outputGain (settings.output) };

    const auto half = settings.beat * 0.5f;
    const auto lowFrequency = std::max (settings.carrier - half, 1.0f);
    const auto highFrequency = std::max (settings.carrier + half, 1.0f);
    const auto leftIncrement = (double) lowFrequency * twoPi / sampleRate;
    const auto rightIncrement = (double) highFrequency * twoPi / sampleRate;

    // Chunk by chunk, small enough that everything stays in L1: both tones'
    // phases (side by side, two independent recursions), then all their sines in
    // one go, then the mix of each channel.
    constexpr int chunkSize = 512;
    double phases[2 * chunkSize];
    float sines[2 * chunkSize];

    auto phaseL = leftPhase;
    auto phaseR = rightPhase;

    for (int start = 0; start < numFrames; start += chunkSize)
    {
        const auto count = std::min (chunkSize, numFrames - start);

        for (int i = 0; i < count; ++i)
        {
            phases[i] = phaseL;
            phases[count + i] = phaseR;
            phaseL = nextPhase (phaseL, leftIncrement);
            phaseR = nextPhase (phaseR, rightIncrement);
        }

        kernels->floatSines (phases, sines, 2 * count);
        kernels->mixTone (sines, left + start, count, gains);
        kernels->mixTone (sines + count, right + start, count, gains);
    }

    leftPhase = phaseL;
    rightPhase = phaseR;
}
