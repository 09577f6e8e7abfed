#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <utility>
#include <vector>

namespace vst3host
{

/** The changes of one parameter within one block: points (sample offset,
    normalised value) kept in order of their offsets. A point added at an offset
    that already has one replaces its value, as the SDK documents. */
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (Steinberg::Vst::ParamID id);
    virtual ~ParamValueQueue() = default;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return parameterId; }
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index,
                                            Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset,
                                            Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override;

    DECLARE_FUNKNOWN_METHODS

private:
    Steinberg::Vst::ParamID parameterId;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** All parameter changes of one block, one queue per parameter. The host owns
    these objects; the plug-in only reads (input changes) or adds (output changes)
    during process(). */
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    ParameterChanges();
    virtual ~ParameterChanges();

    ParameterChanges (const ParameterChanges&) = delete;
    ParameterChanges& operator= (const ParameterChanges&) = delete;

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    /** Host-side convenience: adds a point to the parameter's queue. */
    void add (Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);

    /** Forgets every queue, ready for the next block. */
    void clear();

    DECLARE_FUNKNOWN_METHODS

private:
    std::vector<ParamValueQueue*> queues;
};

//==============================================================================
/** The host's side of IAudioProcessor::process: one audio input bus and one
    audio output bus, each with its own non-interleaved 32-bit float channels,
    a ProcessContext that advances with every block, and the ProcessData that
    points at all of it. */
class ProcessBuffers
{
public:
    ProcessBuffers (int numInputChannels, int numOutputChannels, int maxSamplesPerBlock, double sampleRate);

    ProcessBuffers (const ProcessBuffers&) = delete;
    ProcessBuffers& operator= (const ProcessBuffers&) = delete;

    int getMaxSamplesPerBlock() const { return maxSamples; }
    int getNumInputChannels() const { return static_cast<int> (inputChannels.size()); }
    int getNumOutputChannels() const { return static_cast<int> (outputChannels.size()); }

    float* input (int channel) { return inputChannels[static_cast<std::size_t> (channel)].data(); }
    float* output (int channel) { return outputChannels[static_cast<std::size_t> (channel)].data(); }

    /** Runs one block of numSamples frames (0 … maxSamplesPerBlock) with the
        given parameter changes. The transport state of the context is "playing"
        unless set otherwise; its project time advances by numSamples. */
    Steinberg::tresult process (Steinberg::Vst::IAudioProcessor& processor,
                                int numSamples,
                                Steinberg::Vst::IParameterChanges* inputChanges = nullptr,
                                Steinberg::Vst::IParameterChanges* outputChanges = nullptr);

    /** A call with no audio at all (numSamples, numInputs and numOutputs zero),
        which hosts use to deliver parameter changes while no audio runs. */
    Steinberg::tresult flushParameters (Steinberg::Vst::IAudioProcessor& processor,
                                        Steinberg::Vst::IParameterChanges* inputChanges,
                                        Steinberg::Vst::IParameterChanges* outputChanges = nullptr);

    Steinberg::Vst::ProcessContext& context() { return processContext; }

    /** The silence flags the input bus carries into every following block (one
        bit per channel, set = that channel is silent); 0 unless set here. */
    void setInputSilenceFlags (Steinberg::uint64 flags) { inputSilenceFlags = flags; }

    /** The data handed to the last process call (for inspection). */
    const Steinberg::Vst::ProcessData& data() const { return processData; }

private:
    int maxSamples;
    Steinberg::uint64 inputSilenceFlags = 0;
    std::vector<std::vector<float>> inputChannels, outputChannels;
    std::vector<float*> inputPointers, outputPointers;
    Steinberg::Vst::AudioBusBuffers inputBus {}, outputBus {};
    Steinberg::Vst::ProcessContext processContext {};
    Steinberg::Vst::ProcessData processData {};
};

} // namespace vst3host
