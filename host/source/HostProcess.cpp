/*
 * Supplies the host's half of a VST 3 process call: lists of parameter changes and the audio
 * buffers handed to the plug-in. A ParameterChanges object keeps one ParamValueQueue per
 * parameter, found by its id, and each queue keeps its points sorted by sample offset.
 * ProcessBuffers allocates the channels once, wires the bus structures to them, and rebuilds its
 * ProcessData for each call from the change lists the caller passes in. It doesn't clear those
 * lists, so the caller must call clear() between blocks or the old points are delivered again.
 */
#include "HostProcess.h"

#include "HostModule.h"

#include <algorithm>

namespace vst3host
{

using namespace Steinberg;

//==============================================================================
IMPLEMENT_FUNKNOWN_METHODS (ParamValueQueue, Vst::IParamValueQueue, Vst::IParamValueQueue::iid)

ParamValueQueue::ParamValueQueue (Vst::ParamID id) : parameterId (id) {
                                                         FUNKNOWN_CTOR
                                                     }

                                                     int32 PLUGIN_API ParamValueQueue::getPointCount()
{
    return static_cast<int32> (points.size());
}

// An index out of range returns kResultFalse and leaves both output arguments as they were.
tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kResultFalse;

    sampleOffset = points[static_cast<std::size_t> (index)].first;
    value = points[static_cast<std::size_t> (index)].second;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    if (sampleOffset < 0)
        return kInvalidArgument;

    // Finds the first point not earlier than the new offset, which is either the one to replace or
    // the place to insert. With points at 0 and 64, adding 32 inserts at index 1; adding 64 after
    // that overwrites the value at index 2.
    auto position = std::lower_bound (points.begin(), points.end(), sampleOffset, [] (const auto& point, int32 offset)
                                      { return point.first < offset; });

    if (position != points.end() && position->first == sampleOffset)
        position->second = value;
    else
        position = points.insert (position, { sampleOffset, value });

    index = static_cast<int32> (position - points.begin());
    return kResultTrue;
}

//==============================================================================
IMPLEMENT_FUNKNOWN_METHODS (ParameterChanges, Vst::IParameterChanges, Vst::IParameterChanges::iid)

ParameterChanges::ParameterChanges() {
    FUNKNOWN_CTOR
}

// Gives up the references this object holds on its queues; the vector holds raw pointers and
// wouldn't release them itself.
ParameterChanges::~ParameterChanges()
{
    clear();
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return static_cast<int32> (queues.size());
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;

    return queues[static_cast<std::size_t> (index)];
}

// Looks for an existing queue first, so a parameter never gets two. The returned pointer carries
// no extra reference: it is borrowed from this object, and clear() gives up the reference behind
// it.
Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (std::size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = static_cast<int32> (i);
            return queues[i];
        }
    }

    // A new queue starts with a reference count of one, which belongs to this list until clear()
    // releases it.
    queues.push_back (new ParamValueQueue (id));
    index = static_cast<int32> (queues.size() - 1);
    return queues.back();
}

void ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value)
{
    int32 queueIndex = 0, pointIndex = 0;

    if (auto* queue = addParameterData (id, queueIndex))
        queue->addPoint (sampleOffset, value, pointIndex);
}

void ParameterChanges::clear()
{
    // Must come before queues.clear(), which would otherwise drop the only pointers to the queues.
    for (auto* queue : queues)
        queue->release();

    queues.clear();
}

//==============================================================================
ProcessBuffers::ProcessBuffers (int numInputChannels, int numOutputChannels, int maxSamplesPerBlock, double sampleRate) : maxSamples (maxSamplesPerBlock)
{
    if (numInputChannels < 0 || numOutputChannels < 0 || maxSamplesPerBlock <= 0)
        throw HostError ("invalid process buffer layout");

    const auto length = static_cast<std::size_t> (maxSamplesPerBlock);
    inputChannels.assign (static_cast<std::size_t> (numInputChannels), std::vector<float> (length, 0.0f));
    outputChannels.assign (static_cast<std::size_t> (numOutputChannels), std::vector<float> (length, 0.0f));

    // The pointers are taken only now that the channel vectors have their final sizes; resizing a
    // channel later would leave them dangling. The buses in turn point into these pointer arrays,
    // which is why the class can't be copied.
    for (auto& channel : inputChannels)
        inputPointers.push_back (channel.data());

    for (auto& channel : outputChannels)
        outputPointers.push_back (channel.data());

    inputBus.numChannels = numInputChannels;
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = numOutputChannels;
    outputBus.channelBuffers32 = outputPointers.data();

    processContext.sampleRate = sampleRate;
    processContext.state = Vst::ProcessContext::kPlaying;
}

tresult ProcessBuffers::process (Vst::IAudioProcessor& processor,
                                 int numSamples,
                                 Vst::IParameterChanges* inputChanges,
                                 Vst::IParameterChanges* outputChanges)
{
    // Checked before anything is changed, so a rejected block leaves the project time alone. Zero
    // samples and exactly maxSamples are both accepted.
    if (numSamples < 0 || numSamples > maxSamples)
        throw HostError ("a block of " + std::to_string (numSamples) + " samples does not fit the buffers of "
                         + std::to_string (maxSamples));

    // The plug-in may have written anything into the bus structures last time.
    inputBus.silenceFlags = inputSilenceFlags;
    outputBus.silenceFlags = 0;

    // Starts from an empty structure so that nothing from the previous call, such as its change
    // lists, is carried over.
    processData = {};
    processData.processMode = Vst::kRealtime;
    processData.symbolicSampleSize = Vst::kSample32;
    processData.numSamples = numSamples;
    // A side without channels is presented as no bus at all, with a null pointer, rather than as a
    // bus of zero channels.
    processData.numInputs = inputChannels.empty() ? 0 : 1;
    processData.numOutputs = outputChannels.empty() ? 0 : 1;
    processData.inputs = inputChannels.empty() ? nullptr : &inputBus;
    processData.outputs = outputChannels.empty() ? nullptr : &outputBus;
    processData.inputParameterChanges = inputChanges;
    processData.outputParameterChanges = outputChanges;
    processData.processContext = &processContext;

    const auto result = processor.process (processData);
    // Advanced after the call, so the plug-in sees the position of the block's first sample:
    // starting at 0, blocks of 512 are processed at 0, 512 and 1024. This happens whatever result
    // the plug-in returned.
    processContext.projectTimeSamples += numSamples;
    return result;
}

tresult ProcessBuffers::flushParameters (Vst::IAudioProcessor& processor,
                                         Vst::IParameterChanges* inputChanges,
                                         Vst::IParameterChanges* outputChanges)
{
    // The reset leaves the sample and bus counts at zero and the bus pointers null. Unlike
    // process(), this doesn't move the project time.
    processData = {};
    processData.processMode = Vst::kRealtime;
    processData.symbolicSampleSize = Vst::kSample32;
    processData.inputParameterChanges = inputChanges;
    processData.outputParameterChanges = outputChanges;
    processData.processContext = &processContext;
    return processor.process (processData);
}

} // namespace vst3host
