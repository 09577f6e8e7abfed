#pragma once

#include "ToneEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

//==============================================================================
/** The parameters of the table, in its order, as JUCE parameters. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

//==============================================================================
/**
    Sonavel Studio FX: adds a binaural tone pair to a stereo signal. The tones
    and the mix are the ToneEngine's; this class gives it JUCE's parameters,
    state, buses and editor.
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
    void setVectorPath (VectorPath path) noexcept { engine.setVectorPath (path); }

    /** The path the tone engine takes: fastestVectorPath() unless set otherwise. */
    VectorPath getVectorPath() const noexcept { return engine.getVectorPath(); }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

private:
    //==============================================================================
    ToneEngine engine;

    // The parameters in the table's order, looked up once rather than every block.
    std::array<juce::AudioParameterFloat*, numParameters> parameterObjects;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinAudioProcessor)
};

/** Whether the plug-in runs at a sample rate (isSupportedSampleRate): the VST 3
    client calls it when the host sets up processing, and refuses any other
    rate, as it calls createPluginFilter for the processor. */
bool isSampleRateSupportedByPlugin (double sampleRate);
