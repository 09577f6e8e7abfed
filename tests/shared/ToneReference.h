#pragma once

#include "ExactSine.h"
#include "Parameters.h"

#include <cmath>
#include <cstddef>

// An independent model of the tone engine, written straight from its formulas:
// float gains and mix, double phases, the float nearest to their exact sine
// (sineToFloat, checked against MPFR by the exact-sine tests), the 1 Hz
// floor on both tones, a hard limit at +/-1 that lets NaN through, and a single
// subtraction of 2 pi once a phase reaches it. The engine runs with denormals
// flushed (flush-to-zero and denormals-are-zero), so here every float operand and
// result below the smallest normal float counts as a zero of its sign.
//
// TestSettings are the values the tests set, the plug-in's defaults unless
// given: written out here, not read from the plug-in. Each parameter of
// parameterTable reaches its value through the entry's setting member.
struct TestSettings : ToneSettings
{
    constexpr TestSettings() noexcept : ToneSettings { 0.0f, 220.0f, 8.0f, -24.0f, 100.0f, 0.0f } {}

    constexpr TestSettings (float inputDecibels, float carrierHertz, float beatHertz, float toneDecibels, float mixPercent, float outputDecibels) noexcept
        : ToneSettings { inputDecibels, carrierHertz, beatHertz, toneDecibels, mixPercent, outputDecibels }
    {
    }
};

struct ToneReference
{
    // 10^(dB / 20), the float nearest to it: the double power rounded to float
    // (exact unless 10^y lies within a double's ulp of a float midpoint, which
    // no parameter step does: checked against MPFR by the gain tests).
    static float gainFromDecibels (float dB) { return dB > -100.0f ? (float) std::pow (10.0, (double) (dB * 0.05f)) : 0.0f; }

    static float limit (float y)
    {
        if (y < -1.0f)
            return -1.0f;
        if (y > 1.0f)
            return 1.0f;
        return y;
    }

    static float flush (float x) { return std::fpclassify (x) == FP_SUBNORMAL ? std::copysign (0.0f, x) : x; }

    struct Gains
    {
        float tone, mixFraction, input, output;
    };

    // One output sample from the tone's float sine and the input sample: the
    // tone at its level and mix, plus the input at its gain, then the output
    // gain and the limit, each operation rounded to float. Flush is applied to
    // every operand and result (flush above, as the engine runs, or leaving
    // denormals as they are).
    template <typename Flush>
    static float mixSample (float sine, float input, const Gains& g, Flush flush)
    {
        float y = flush (sine * g.tone);
        y = flush (y * g.mixFraction);
        const float dry = flush (g.input * flush (input));
        return limit (flush (flush (y + dry) * g.output));
    }

    // The double nearest 2 pi, where a phase wraps.
    static constexpr double twoPi = 6.283185307179586;

    // A tone's next phase: one increment on, less 2 pi once it reaches 2 pi.
    static double nextPhase (double phase, double increment)
    {
        phase += increment;
        return phase >= twoPi ? phase - twoPi : phase;
    }

    // The two tones' phase steps: carrier -/+ beat/2 in float, each floored at
    // 1 Hz, then in double 2 pi f / rate.
    struct Increments
    {
        double left, right;
    };

    static Increments increments (float carrier, float beat, double rate)
    {
        const float half = beat * 0.5f;
        const float low = std::fmax (carrier - half, 1.0f);
        const float high = std::fmax (carrier + half, 1.0f);
        return { (double) low * twoPi / rate, (double) high * twoPi / rate };
    }

    explicit ToneReference (double rate) : sampleRate (rate) {}

    void process (const TestSettings& s, float* left, float* right, std::size_t numSamples)
    {
        const float inGain = gainFromDecibels (s.input);
        const float outGain = gainFromDecibels (s.output);
        const float toneGain = gainFromDecibels (s.tone);
        const float mixFraction = s.mix * 0.01f;
        const auto steps = increments (s.carrier, s.beat, sampleRate);

        for (std::size_t i = 0; i < numSamples; ++i)
        {
            const float sL = flush (sineToFloat (leftPhase));
            const float sR = flush (sineToFloat (rightPhase));

            left[i] = mixSample (sL, left[i], { toneGain, mixFraction, inGain, outGain }, flush);
            right[i] = mixSample (sR, right[i], { toneGain, mixFraction, inGain, outGain }, flush);

            leftPhase = nextPhase (leftPhase, steps.left);
            rightPhase = nextPhase (rightPhase, steps.right);
        }
    }

    double sampleRate;
    double leftPhase = 0.0;
    double rightPhase = 0.0;
};
