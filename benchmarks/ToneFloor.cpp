#include "ToneFloor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
}

ToneFloorSettings makeToneFloorSettings (float inputDb,
                                         float outputDb,
                                         float mix,
                                         float toneDb,
                                         float carrier,
                                         float beat,
                                         double sampleRate)
{
    ToneFloorSettings settings;
    settings.inGain = juce::Decibels::decibelsToGain (inputDb);
    settings.outGain = juce::Decibels::decibelsToGain (outputDb);
    settings.mixFraction = mix * 0.01f;
    settings.toneGain = juce::Decibels::decibelsToGain (toneDb);

    const auto half = beat * 0.5f;
    const auto lowFreq = std::max (carrier - half, 1.0f);
    const auto highFreq = std::max (carrier + half, 1.0f);

    settings.leftIncrement = (double) lowFreq * twoPi / sampleRate;
    settings.rightIncrement = (double) highFreq * twoPi / sampleRate;
    return settings;
}

void runToneFloor (float* left,
                   float* right,
                   int numFrames,
                   const ToneFloorSettings& settings,
                   ToneFloorPhases& phases)
{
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
        const auto sL = (float) std::sin (phaseL);
        const auto sR = (float) std::sin (phaseR);

        auto yL = ((sL * toneGain) * mixFraction + inGain * left[i]) * outGain;
        auto yR = ((sR * toneGain) * mixFraction + inGain * right[i]) * outGain;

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

        if (phaseL >= twoPi)
            phaseL -= twoPi;

        if (phaseR >= twoPi)
            phaseR -= twoPi;
    }

    phases.left = phaseL;
    phases.right = phaseR;
}

void runCopyFloor (const float* sourceLeft,
                   const float* sourceRight,
                   float* left,
                   float* right,
                   int numFrames)
{
    std::copy_n (sourceLeft, numFrames, left);
    std::copy_n (sourceRight, numFrames, right);
}
