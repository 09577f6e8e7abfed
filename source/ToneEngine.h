#pragma once

#include "Parameters.h"
#include "ToneKernels.h"

#include <limits>

//==============================================================================
/** The tops of the carrier's and the beat's ranges, in Hz. */
inline constexpr float highestCarrier = parameterInfo (&ToneSettings::carrier).maximum;
inline constexpr float highestBeat = parameterInfo (&ToneSettings::beat).maximum;

/** The lowest sample rate the tones fit in: twice the highest tone (carrier +
    beat / 2), so that neither tone aliases and a phase step stays at most pi. */
inline constexpr double lowestSampleRate = 2.0 * (highestCarrier + highestBeat * 0.5f);

/** The highest sample rate taken: 1.536 MHz, which holds every rate hosts run
    at (8 kHz to 768 kHz) with room to spare. */
inline constexpr double highestSampleRate = 1536000.0;

/** The sample rates the plug-in runs at, lowestSampleRate to highestSampleRate
    (not NaN). Both formats refuse any other when the host sets up processing:
    the VST 3 client's setupProcessing and the LV2 plug-in's instantiate. */
constexpr bool isSupportedSampleRate (double rate) noexcept
{
    return rate >= lowestSampleRate && rate <= highestSampleRate;
}

//==============================================================================
/**
    The binaural tone pair, added to a stereo signal.

    The left channel receives a sine half the beat frequency below the carrier,
    the right channel one half the beat frequency above it (each at least 1 Hz).
    The tones are scaled by the tone level and the wet mix, added to the input
    after the input gain, and the sum goes through the output gain and a hard
    limit at +/-1:

        out = limit (((sine * toneGain) * mixFraction + inGain * in) * outGain)

    every product and sum a single float operation in that order, the gains the
    floats nearest 10^(dB * 0.05), the sines the floats nearest the exact sine of
    each phase, and denormals flushed: the same bits on every system and CPU.

    Each tone's phase is a double, advanced by 2 pi f / rate every sample and
    brought back by 2 pi once it reaches it; both start at 0 in prepare() and run
    on across blocks and setting changes.

    No allocation, lock or system call in process(): it is safe on the audio thread.
*/
class ToneEngine
{
public:
    //==============================================================================
    /** Starts both tones at phase 0 for the given rate. The formats refuse an
        unsupported rate before it gets here; one given directly (see
        isSupportedSampleRate) is taken as 44.1 kHz. */
    void prepare (double sampleRate) noexcept;

    /** Adds the tones to numFrames frames of the two channels, in place, with the
        settings for this block; the channels may be the same buffer or not. */
    void process (float* left, float* right, int numFrames, const ToneSettings& settings) noexcept;

    //==============================================================================
    /** Chooses the instructions used; every available path gives the same output
        bits. An unavailable path falls back to the scalar one. */
    void setVectorPath (VectorPath path) noexcept;

    /** The path taken: fastestVectorPath() unless set otherwise. */
    VectorPath getVectorPath() const noexcept { return vectorPath; }

private:
    //==============================================================================
    // A gain from decibels, recomputed only when the decibels change: three
    // powers of ten a block would cost small blocks more than their sines.
    struct GainFromDecibels
    {
        float operator() (float dB) noexcept;

        float decibels = std::numeric_limits<float>::quiet_NaN();
        float gain = 1.0f;
    };

    double sampleRate = 44100.0;
    double leftPhase = 0.0;
    double rightPhase = 0.0;
    VectorPath vectorPath = fastestVectorPath();
    const ToneKernels* kernels = &toneKernels (vectorPath);
    GainFromDecibels inputGain, outputGain, toneLevelGain;
};
