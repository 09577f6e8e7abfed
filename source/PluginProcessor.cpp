#include "PluginProcessor.h"
#include "StateTextCheck.h"

#include <cmath>
#include <limits>

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : parameterTable)
    {
        const juce::String id (info.id.data(), info.id.size());
        const juce::String name (info.name.data(), info.name.size());
        const juce::String unit (info.unit.data(), info.unit.size());

        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                                 name,
                                                                 juce::NormalisableRange<float> (info.minimum, info.maximum, info.step),
                                                                 info.defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (" " + unit)));
    }

    return layout;
}

//==============================================================================
TovrinAudioProcessor::TovrinAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    for (int i = 0; i < numParameters; ++i)
        parameterObjects[(size_t) i] = dynamic_cast<juce::AudioParameterFloat*> (getParameters()[i]);
}

TovrinAudioProcessor::~TovrinAudioProcessor() = default;

//==============================================================================
const juce::String TovrinAudioProcessor::getName() const { return "Sonavel Studio FX"; }

bool TovrinAudioProcessor::acceptsMidi() const { return false; }
bool TovrinAudioProcessor::producesMidi() const { return false; }

// The tones sound for as long as the plug-in runs, whatever comes in: an infinite
// tail keeps hosts that suspend effects on silent input from cutting them off.
double TovrinAudioProcessor::getTailLengthSeconds() const { return std::numeric_limits<double>::infinity(); }

int TovrinAudioProcessor::getNumPrograms() { return 1; }
int TovrinAudioProcessor::getCurrentProgram() { return 0; }
void TovrinAudioProcessor::setCurrentProgram (int) {}
const juce::String TovrinAudioProcessor::getProgramName (int) { return {}; }
void TovrinAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void TovrinAudioProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate);
}

void TovrinAudioProcessor::releaseResources() {}

bool TovrinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TovrinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumChannels() < 2)
        return;

    ToneSettings settings;

    for (int i = 0; i < numParameters; ++i)
        settings.*parameterTable[i].setting = parameterObjects[(size_t) i]->get();

    engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), settings);
}

//==============================================================================
bool TovrinAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TovrinAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void TovrinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // The values in use, not the text they were restored from: a restored value
    // that snaps to what its parameter already holds leaves the parameter, and
    // so the text, alone, and the same settings would save different bytes.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto child = state.getChildWithProperty (idProperty, ranged->paramID); child.isValid())
                child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TovrinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isStateTextSafeToParse (data, sizeInBytes))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    // A value that reads as NaN ("nan", "-NaN", ...) would survive the parameter's
    // clamping and turn every output sample into NaN. Treat it like any other text
    // without a number: as 0, which the parameter then clamps into its range.
    static const juce::Identifier valueProperty ("value");

    for (auto child : state)
        if (const auto* value = child.getPropertyPointer (valueProperty))
            if (std::isnan ((float) *value))
                child.setProperty (valueProperty, 0.0, nullptr);

    parameters.replaceState (state);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrinAudioProcessor();
}

bool isSampleRateSupportedByPlugin (double sampleRate)
{
    return isSupportedSampleRate (sampleRate);
}
