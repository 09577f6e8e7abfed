#pragma once

#include "DecibelGain.h"
#include "VectorPath.h"

#include <juce_audio_processors/juce_audio_processors.h>

//==============================================================================
/** The six parameters: IDs, names, ranges, defaults and unit labels. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The tops of the carrier's and the beat's ranges, in Hz. */
inline constexpr float highestCarrier = 1000.0f;
inline constexpr float highestBeat = 40.0f;

/** The lowest sample rate the tones fit in: twice the highest tone (carrier +
    beat / 2), so that neither tone aliases and a phase step stays at most pi. */
inline constexpr double lowestSampleRate = 2.0 * (highestCarrier + highestBeat * 0.5f);

//==============================================================================
/**
    Sonavel Studio FX: adds a binaural tone pair to a stereo signal.

    The left channel receives a sine half the beat frequency below the carrier,
    the right channel one half the beat frequency above it. The tones are scaled
    by the tone level and the wet mix, added to the input after the input gain,
    and the sum goes through the output gain and a hard limit at +/-1.
*/
class TovrinAudioProcessor : public juce::AudioProcessor
{
public:
    //==============================================================================
    TovrinAudioProcessor();
    ~TovrinAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    const juce::String getName() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    double getTailLengthSeconds() const override;

    //==============================================================================
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Chooses the instructions the tone engine uses; every available path gives
        the same output bits. An unavailable path falls back to the scalar one.
    */
    void setVectorPath (VectorPath path) noexcept;

    /** The path the tone engine takes: fastestVectorPath() unless set otherwise. */
    VectorPath getVectorPath() const noexcept { return vectorPath; }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

private:
    //==============================================================================
    double currentSampleRate = 44100.0;
    double leftPhase = 0.0;
    double rightPhase = 0.0;
    VectorPath vectorPath = fastestVectorPath();

    // A gain from decibels, recomputed only when the decibels change: three
    // powers of ten a block would cost small blocks more than their sines.
    struct GainFromDecibels
    {
        float operator() (float dB) noexcept
        {
            if (! (dB == decibels))
            {
                decibels = dB;
                gain = gainFromDecibels (dB);
            }

            return gain;
        }

        float decibels = std::numeric_limits<float>::quiet_NaN();
        float gain = 1.0f;
    };

    GainFromDecibels inputGain, outputGain, toneLevelGain;

    // The parameters' raw-value slots, looked up by ID once rather than every block.
    std::atomic<float>* inputValue = parameters.getRawParameterValue ("input");
    std::atomic<float>* outputValue = parameters.getRawParameterValue ("output");
    std::atomic<float>* mixValue = parameters.getRawParameterValue ("mix");
    std::atomic<float>* toneValue = parameters.getRawParameterValue ("tone");
    std::atomic<float>* carrierValue = parameters.getRawParameterValue ("carrier");
    std::atomic<float>* beatValue = parameters.getRawParameterValue ("beat");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinAudioProcessor)
};
