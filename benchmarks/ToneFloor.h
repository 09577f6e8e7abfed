#pragma once

//==============================================================================
/**
    The floor of the tone engine's arithmetic: a plain loop that does per stereo
    frame only what the output requires (two double sines rounded to float, the
    float multiply-adds in the engine's order, the +/-1 limit, the phase step and
    wrap), with everything per block already derived. processBlock can only
    approach it; the ratio between the two is what the engine's own overhead costs.
*/
struct ToneFloorSettings
{
    float inGain = 1.0f;
    float outGain = 1.0f;
    float mixFraction = 1.0f;
    float toneGain = 1.0f;
    double leftIncrement = 0.0;
    double rightIncrement = 0.0;
};

struct ToneFloorPhases
{
    double left = 0.0;
    double right = 0.0;
};

/** Derives the per-block values from the parameter values, as the engine does. */
ToneFloorSettings makeToneFloorSettings (float inputDb,
                                         float outputDb,
                                         float mix,
                                         float toneDb,
                                         float carrier,
                                         float beat,
                                         double sampleRate);

/** The sine the floor rounds to float. Timed, the floor calls the C library's,
    as a plain loop would; checked against processBlock, the engine's exact one. */
using FloorSine = float (*) (double);
float libmSine (double phase);

/** Adds the tone pair to the two channels in place, exactly as the engine does
    (with the given sine). */
template <FloorSine sine>
void runToneFloor (float* left,
                   float* right,
                   int numFrames,
                   const ToneFloorSettings& settings,
                   ToneFloorPhases& phases);

/** The memory floor: copies both channels, nothing else. */
void runCopyFloor (const float* sourceLeft,
                   const float* sourceRight,
                   float* left,
                   float* right,
                   int numFrames);
