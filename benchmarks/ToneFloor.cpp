/*
 * Provides the scalar loop and the plain copy that processBlock is measured against. Gains and
 * phase steps are derived once from the parameter values, then the loop applies them to both
 * channels in place. The caller owns the phases and passes them to each call, so consecutive
 * blocks continue the same sines.
 */
#include "ToneFloor.h"

#include "DecibelGain.h"
#include "ExactSine.h"
#include "ToneReference.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = ToneReference::twoPi;
}

float libmSine (double phase) { return (float) std::sin (phase); }

ToneFloorSettings makeToneFloorSettings (float inputDb,
                                         float outputDb,
                                         float mix,
                                         float toneDb,
                                         float carrier,
                                         float beat,
                                         double sampleRate)
{
    ToneFloorSettings settings;
    settings.inGain = gainFromDecibels (inputDb);
    settings.outGain = gainFromDecibels (outputDb);
    // Turns a percentage into a fraction: 65 becomes 0.65.
    settings.mixFraction = mix * 0.01f;
    settings.toneGain = gainFromDecibels (toneDb);

    const auto increments = ToneReference::increments (carrier, beat, sampleRate);
    settings.leftIncrement = increments.left;
    settings.rightIncrement = increments.right;
    return settings;
}

template <FloorSine sine>
void runToneFloor (float* left,
                   float* right,
                   int numFrames,
                   const ToneFloorSettings& settings,
                   ToneFloorPhases& phases)
{
    // Local copies, because the float stores to left and right could alias the settings and force
    // a reload on each frame.
    const auto inGain = settings.inGain;
    const auto outGain = settings.outGain;
    const auto mixFraction = settings.mixFraction;
    const auto toneGain = settings.toneGain;
    const auto leftIncrement = settings.leftIncrement;
    const auto rightIncrement = settings.rightIncrement;

    auto phaseL = phases.left;
    auto phaseR = phases.right;

    for (int i = 0; i < numFrames; ++i)
    {
        const auto sL = sine (phaseL);
        const auto sR = sine (phaseR);

        // The grouping is part of the result: float arithmetic is not associative, so another
        // order can change the last bit and fail the comparison with processBlock.
        auto yL = ((sL * toneGain) * mixFraction + inGain * left[i]) * outGain;
        auto yR = ((sR * toneGain) * mixFraction + inGain * right[i]) * outGain;

        // A NaN fails both comparisons and passes through unchanged.
        if (yL < -1.0f)
            yL = -1.0f;
        else if (yL > 1.0f)
            yL = 1.0f;

        if (yR < -1.0f)
            yR = -1.0f;
        else if (yR > 1.0f)
            yR = 1.0f;

        left[i] = yL;
        right[i] = yR;

        phaseL += leftIncrement;
        phaseR += rightIncrement;

        // One subtraction is enough while the phase starts below twoPi and the step is no larger
        // than twoPi: 6.2 plus 0.1 gives 6.3, which wraps to about 0.017.
        if (phaseL >= twoPi)
            phaseL -= twoPi;

        if (phaseR >= twoPi)
            phaseR -= twoPi;
    }

    phases.left = phaseL;
    phases.right = phaseR;
}

// The template's body is visible only here, so a further sine needs its own instantiation to link.
template void runToneFloor<libmSine> (float*, float*, int, const ToneFloorSettings&, ToneFloorPhases&);
template void runToneFloor<sineToFloat> (float*, float*, int, const ToneFloorSettings&, ToneFloorPhases&);

void runCopyFloor (const float* sourceLeft,
                   const float* sourceRight,
                   float* left,
                   float* right,
                   int numFrames)
{
    std::copy_n (sourceLeft, numFrames, left);
    std::copy_n (sourceRight, numFrames, right);
}
