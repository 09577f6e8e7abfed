#include "PluginProcessor.h"
#include "FloatSine.h"
#include "StateTextCheck.h"
#include "ToneMix.h"
#include "TonePhases.h"

#include <cmath>
#include <limits>

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addFloat = [&layout] (const char* id, const char* name, float minimum, float maximum, float defaultValue, const char* label)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                                 name,
                                                                 juce::NormalisableRange<float> (minimum, maximum, 0.1f),
                                                                 defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (label)));
    };

    // clang-format off
    addFloat ("input",   "Input",               -24.0f,  24.0f,           0.0f, " dB");
    addFloat ("carrier", "Carrier",              20.0f,  highestCarrier, 220.0f, " Hz");
    addFloat ("beat",    "Binaural Difference",   0.5f,  highestBeat,      8.0f, " Hz");
    addFloat ("tone",    "Tone Level",          -60.0f,   0.0f,          -24.0f, " dB");
    addFloat ("mix",     "Wet Mix",               0.0f, 100.0f,          100.0f, " %");
    addFloat ("output",  "Output",              -24.0f,  12.0f,           0.0f, " dB");
    // clang-format on

    return layout;
}

//==============================================================================
TovrinAudioProcessor::TovrinAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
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
    // Below the lowest rate the upper tone aliases, and below half of it its phase
    // grows without bound. The comparison also turns a NaN rate away.
    currentSampleRate = sampleRate >= lowestSampleRate ? sampleRate : 44100.0;
    leftPhase = 0.0;
    rightPhase = 0.0;
}

void TovrinAudioProcessor::releaseResources() {}

void TovrinAudioProcessor::setVectorPath (VectorPath path) noexcept
{
    vectorPath = isAvailable (path) ? path : VectorPath::scalar;
}

bool TovrinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void TovrinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto numSamples = buffer.getNumSamples();

    auto read = [] (const std::atomic<float>* value, float fallback)
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    };

    const auto inputDb = read (inputValue, 0.0f);
    const auto outputDb = read (outputValue, 0.0f);
    const auto mix = read (mixValue, 100.0f);
    const auto toneDb = read (toneValue, -24.0f);
    const auto carrier = read (carrierValue, 220.0f);
    const auto beat = read (beatValue, 8.0f);

    const auto inGain = inputGain (inputDb);
    const auto outGain = outputGain (outputDb);
    const auto mixFraction = mix * 0.01f;
    const auto toneGain = toneLevelGain (toneDb);
    const auto half = beat * 0.5f;
    const auto lowFreq = juce::jmax (carrier - half, 1.0f);
    const auto highFreq = juce::jmax (carrier + half, 1.0f);

    constexpr auto twoPi = juce::MathConstants<double>::twoPi;
    static_assert (twoPi == TonePhases::twoPi);
    const auto leftIncrement = (double) lowFreq * twoPi / currentSampleRate;
    const auto rightIncrement = (double) highFreq * twoPi / currentSampleRate;

    const ToneMixGains gains { toneGain, mixFraction, inGain, outGain };
    const auto path = vectorPath;

    // Chunk by chunk, small enough that everything stays in L1: both tones'
    // phases, then all their sines in one go, then the mix, all three with the
    // same vector instructions (the widest this CPU runs well).
    constexpr int chunkSize = 512;
    alignas (64) double phases[2 * chunkSize];
    alignas (64) float sines[2 * chunkSize];

    auto phaseL = leftPhase;
    auto phaseR = rightPhase;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto count = juce::jmin (chunkSize, numSamples - start);

        TonePhases::generate (phaseL, leftIncrement, phases, count, path);
        TonePhases::generate (phaseR, rightIncrement, phases + count, count, path);
        computeFloatSines (path, phases, sines, 2 * count);

        mixTone (path, sines, left + start, count, gains);
        mixTone (path, sines + count, right + start, count, gains);
    }

    leftPhase = phaseL;
    rightPhase = phaseR;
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
