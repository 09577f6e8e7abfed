/*
 * Brings one VST 3 plug-in instance up from a module's factory, drives it as a host would and
 * takes it down again. Both constructors go through create(), which fills the component,
 * processor, controller and connection pointers in that order and calls destroy() if a step
 * throws. The query methods then copy what the plug-in reports into plain structs with UTF-8
 * names, while startStereoProcessing and stopProcessing keep the active and processing flags that
 * teardown relies on. ComponentHandler is the way back: the controller calls it, and it logs edits
 * and restart requests under a mutex for others to copy out.
 */
#include "HostPlugin.h"

#include "HostStrings.h"

#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vst3host
{

using namespace Steinberg;

//==============================================================================
IMPLEMENT_FUNKNOWN_METHODS (ComponentHandler, Vst::IComponentHandler, Vst::IComponentHandler::iid)

ComponentHandler::ComponentHandler() {
    FUNKNOWN_CTOR
}

tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID id)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A begin or end entry carries no value, so 0.0 only fills the field; a reader must look at
    // kind before using value.
    editLog.push_back ({ Edit::Kind::begin, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    const Edit edit { Edit::Kind::perform, id, value };
    // The hook is copied under the lock and called after the lock is gone. A slow hook therefore
    // holds up no other thread's edits, and a hook that calls edits() on this handler does not
    // deadlock on the non-recursive mutex.
    std::function<void (const Edit&)> hook;

    {
        const std::lock_guard<std::mutex> guard (lock);
        editLog.push_back (edit);
        hook = performEditHook;
    }

    if (hook)
        hook (edit);

    return kResultOk;
}

// The change holds for edits logged from now on. A performEdit that has already copied the old
// hook still calls it, so whatever the old hook refers to must outlive that call. An empty
// function turns the hook off.
void ComponentHandler::setPerformEditHook (std::function<void (const Edit&)> hook)
{
    const std::lock_guard<std::mutex> guard (lock);
    performEditHook = std::move (hook);
}

tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID id)
{
    const std::lock_guard<std::mutex> guard (lock);
    editLog.push_back ({ Edit::Kind::end, id, 0.0 });
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    const std::lock_guard<std::mutex> guard (lock);
    restartLog.push_back (flags);
    return kResultOk;
}

std::vector<ComponentHandler::Edit> ComponentHandler::edits() const
{
    // The returned copy is made before the guard is destroyed, so the caller can walk it while the
    // controller adds entries. The log itself is not emptied.
    const std::lock_guard<std::mutex> guard (lock);
    return editLog;
}

std::vector<int32> ComponentHandler::restarts() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return restartLog;
}

//==============================================================================
namespace
{
// Any answer but kResultOk becomes a HostError naming the step and the result. kNotImplemented
// counts as a failure here, so a step where it is acceptable must test its result itself, as
// startStereoProcessing does for setProcessing.
void check (tresult result, const std::string& what)
{
    if (result != kResultOk)
        throw HostError (what + " failed (" + resultName (result) + ")");
}
} // namespace

Plugin::Plugin (Module& module, FUnknown* hostContext)
{
    for (const auto& entry : readClasses (module.factory()))
    {
        if (entry.category == kVstAudioEffectClass)
        {
            // The return ends the search at the first match; a module's later effect classes are
            // reached through the constructor that takes a class identifier.
            create (module, hostContext, entry.cid);
            return;
        }
    }

    throw HostError ("the module has no class of category \"" + std::string (kVstAudioEffectClass) + "\"");
}

Plugin::Plugin (Module& module, FUnknown* hostContext, const TUID componentClass)
{
    create (module, hostContext, componentClass);
}

Plugin::~Plugin()
{
    destroy();
}

// Each initialised flag is set only once its initialize() has succeeded, so destroy() terminates
// exactly what was initialised: a component whose initialize() fails is released without a
// terminate().
void Plugin::create (Module& module, FUnknown* hostContext, const TUID componentClass)
{
    auto& factory = module.factory();
    // TUID is an array type and arrives here as a pointer, so the bytes are copied and the size is
    // taken from the type, not from the parameter.
    std::memcpy (componentClassId, componentClass, sizeof (TUID));

    try
    {
        if (FUnknownPtr<IPluginFactory3> factory3 (&factory); factory3)
            factory3->setHostContext (hostContext);

        void* object = nullptr;
        check (factory.createInstance (componentClass, Vst::IComponent::iid, &object), "creating the component");
        // createInstance hands over an object that already carries a reference for the caller.
        // owned() adopts it, where a plain assignment to the IPtr would add a second one and the
        // object would never be freed.
        componentPtr = owned (static_cast<Vst::IComponent*> (object));

        check (componentPtr->initialize (hostContext), "initialising the component");
        componentInitialised = true;

        processorPtr = FUnknownPtr<Vst::IAudioProcessor> (componentPtr.get());

        if (! processorPtr)
            throw HostError ("the component has no IAudioProcessor interface");

        // A single-component plug-in is its own controller; otherwise the component
        // names the controller class to create.
        controllerPtr = FUnknownPtr<Vst::IEditController> (componentPtr.get());

        if (! controllerPtr)
        {
            TUID controllerClass {};
            check (componentPtr->getControllerClassId (controllerClass), "asking the component for its controller class");

            object = nullptr;
            check (factory.createInstance (controllerClass, Vst::IEditController::iid, &object), "creating the edit controller");
            controllerPtr = owned (static_cast<Vst::IEditController*> (object));
            // Stays false for a single-component plug-in, where controllerPtr and componentPtr
            // refer to one object. controllerInitialised stays false there too, so terminate() is
            // called once, through the component.
            separateController = true;

            check (controllerPtr->initialize (hostContext), "initialising the edit controller");
            controllerInitialised = true;

            componentConnection = FUnknownPtr<Vst::IConnectionPoint> (componentPtr.get());
            controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controllerPtr.get());

            // Both sides must offer a connection point, or neither is connected. Each is told of
            // the other, so messages can pass in both directions.
            if (componentConnection && controllerConnection)
            {
                componentConnection->connect (controllerConnection);
                controllerConnection->connect (componentConnection);
            }
        }

        // The controller learns the component's current state, as after loading.
        auto stream = makeMemoryStream();

        if (componentPtr->getState (stream) == kResultOk)
        {
            // getState leaves the stream position behind the last byte written; without the rewind
            // the controller would start reading there and find nothing.
            stream->seek (0, IBStream::kIBSeekSet, nullptr);
            controllerPtr->setComponentState (stream);
        }

        // The handler is attached last, so nothing the controller does while taking its first
        // state can appear in the logs. A new ComponentHandler starts with one reference, which
        // owned() adopts.
        componentHandler = owned (new ComponentHandler());
        controllerPtr->setComponentHandler (componentHandler);
    }
    catch (...)
    {
        // A constructor that throws does not get its destructor run, so the half-built instance is
        // taken down here. The smart pointers alone would release the objects without
        // disconnecting or terminating them.
        destroy();
        throw;
    }
}

void Plugin::disconnect()
{
    // The same both-or-none test as in create(), so only a pair that was connected is
    // disconnected. Clearing both pointers makes a later call do nothing.
    if (componentConnection && controllerConnection)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    componentConnection = nullptr;
    controllerConnection = nullptr;
}

void Plugin::terminateController()
{
    // The handler is withdrawn while the controller is still initialised, so the controller can
    // let go of it before terminate(). create() may have failed before the handler existed, hence
    // the second test.
    if (controllerPtr && componentHandler)
        controllerPtr->setComponentHandler (nullptr);

    if (controllerInitialised)
        controllerPtr->terminate();

    controllerInitialised = false;
    controllerPtr = nullptr;
}

void Plugin::terminateComponent()
{
    if (componentInitialised)
        componentPtr->terminate();

    componentInitialised = false;
    // processorPtr holds a reference of its own, so it must be cleared with componentPtr for the
    // object to be freed.
    processorPtr = nullptr;
    componentPtr = nullptr;
}

// Each step tests its own flags and pointers, so this works on an instance that create() left half
// built or that has already lost one side. Processing stops before the sides are disconnected, and
// the handler goes last because terminateController still needs it.
void Plugin::destroy()
{
    if (processing || active)
        stopProcessing();

    disconnect();
    terminateController();
    terminateComponent();
    componentHandler = nullptr;
}

// Afterwards controllerPtr is null: controller(), parameters(), the text conversions and
// setState() must not be called. A second call finds everything cleared and does nothing.
void Plugin::releaseController()
{
    if (! separateController)
        throw HostError ("the component is its own controller: it cannot be released alone");

    disconnect();
    terminateController();
}

// Afterwards componentPtr and processorPtr are null: component(), processor(), buses(),
// getState(), setState() and startStereoProcessing() must not be called.
void Plugin::releaseComponent()
{
    if (! separateController)
        throw HostError ("the component is its own controller: it cannot be released alone");

    if (processing || active)
        stopProcessing();

    disconnect();
    terminateComponent();
}

//==============================================================================
std::vector<BusInfo> Plugin::buses (Vst::MediaType type, Vst::BusDirection direction) const
{
    std::vector<BusInfo> result;
    const auto count = componentPtr->getBusCount (type, direction);

    for (int32 index = 0; index < count; ++index)
    {
        Vst::BusInfo info {};

        // One refused index fails the whole query, so a position in the returned list is also the
        // bus index.
        if (componentPtr->getBusInfo (type, direction, index, info) != kResultOk)
            throw HostError ("the component gives no information for bus " + std::to_string (index));

        result.push_back ({ info.mediaType, info.direction, toUtf8 (info.name), info.channelCount, info.busType, info.flags });
    }

    return result;
}

std::vector<ParameterInfo> Plugin::parameters() const
{
    std::vector<ParameterInfo> result;
    const auto count = controllerPtr->getParameterCount();

    for (int32 index = 0; index < count; ++index)
    {
        Vst::ParameterInfo info {};

        if (controllerPtr->getParameterInfo (index, info) != kResultOk)
            throw HostError ("the controller gives no information for parameter " + std::to_string (index));

        result.push_back ({ info.id,
                            toUtf8 (info.title),
                            toUtf8 (info.shortTitle),
                            toUtf8 (info.units),
                            info.stepCount,
                            info.defaultNormalizedValue,
                            info.unitId,
                            info.flags });
    }

    return result;
}

std::vector<UnitInfo> Plugin::units() const
{
    std::vector<UnitInfo> result;

    // Units are optional in VST 3: a controller without IUnitInfo gives an empty list, not an
    // error.
    if (auto unitInfo = controllerAs<Vst::IUnitInfo>())
    {
        const auto count = unitInfo->getUnitCount();

        for (int32 index = 0; index < count; ++index)
        {
            Vst::UnitInfo info {};

            // A unit the controller does not describe is left out, so a position in the result
            // need not be the unit's index; go by its id.
            if (unitInfo->getUnitInfo (index, info) == kResultOk)
                result.push_back ({ info.id, info.parentUnitId, toUtf8 (info.name), info.programListId });
        }
    }

    return result;
}

std::vector<ProgramListInfo> Plugin::programLists() const
{
    std::vector<ProgramListInfo> result;

    if (auto unitInfo = controllerAs<Vst::IUnitInfo>())
    {
        const auto count = unitInfo->getProgramListCount();

        for (int32 index = 0; index < count; ++index)
        {
            Vst::ProgramListInfo info {};

            if (unitInfo->getProgramListInfo (index, info) != kResultOk)
                continue;

            ProgramListInfo list { info.id, toUtf8 (info.name), info.programCount, {} };

            for (int32 program = 0; program < info.programCount; ++program)
            {
                Vst::String128 name {};

                // A refused name still gets an empty entry, which keeps programNames[n] the name
                // of program n. If the second of three is refused, the list is "A", "", "C".
                if (unitInfo->getProgramName (info.id, program, name) == kResultOk)
                    list.programNames.push_back (toUtf8 (name));
                else
                    list.programNames.push_back ({});
            }

            result.push_back (list);
        }
    }

    return result;
}

//==============================================================================
std::string Plugin::textForValue (Vst::ParamID id, Vst::ParamValue normalised) const
{
    Vst::String128 text {};

    if (controllerPtr->getParamStringByValue (id, normalised, text) != kResultOk)
        throw HostError ("the controller gives no text for parameter " + std::to_string (id));

    return toUtf8 (text);
}

std::optional<Vst::ParamValue> Plugin::valueForText (Vst::ParamID id, const std::string& text) const
{
    Vst::String128 wide {};
    copyToString128 (text, wide);
    Vst::ParamValue value = 0;

    // A refused text is an ordinary outcome and gives an empty optional, whereas textForValue
    // throws when the controller refuses.
    if (controllerPtr->getParamValueByString (id, wide, value) != kResultOk)
        return std::nullopt;

    return value;
}

std::optional<std::pair<double, double>> Plugin::displayedRange (Vst::ParamID id) const
{
    // Reads the number at the start of the text and ignores the rest: "20.0 Hz" gives 20, "Off"
    // gives nothing because no character was consumed. strtod reports a value out of range through
    // errno and does not reset it on success, so errno is zeroed first.
    auto parse = [] (const std::string& text) -> std::optional<double>
    {
        errno = 0;
        char* end = nullptr;
        const auto value = std::strtod (text.c_str(), &end);

        if (end == text.c_str() || errno != 0)
            return std::nullopt;

        return value;
    };

    const auto low = parse (textForValue (id, 0.0));
    const auto high = parse (textForValue (id, 1.0));

    if (! low || ! high)
        return std::nullopt;

    // The pair follows the normalised values 0 and 1, so for a parameter that runs downwards the
    // first number is the larger.
    return std::make_pair (*low, *high);
}

//==============================================================================
void Plugin::startStereoProcessing (double sampleRate, int maxSamplesPerBlock, int32 processMode)
{
    Vst::SpeakerArrangement inputs[] = { Vst::SpeakerArr::kStereo };
    Vst::SpeakerArrangement outputs[] = { Vst::SpeakerArr::kStereo };
    check (processorPtr->setBusArrangements (inputs, 1, outputs, 1), "setting stereo in and stereo out");

    check (componentPtr->activateBus (Vst::kAudio, Vst::kInput, 0, true), "activating the audio input bus");
    check (componentPtr->activateBus (Vst::kAudio, Vst::kOutput, 0, true), "activating the audio output bus");

    Vst::ProcessSetup setup { processMode, Vst::kSample32, maxSamplesPerBlock, sampleRate };
    check (processorPtr->setupProcessing (setup), "setting up processing");

    check (componentPtr->setActive (true), "activating the component");
    // Set before setProcessing is tried: if that fails and throws, stopProcessing still
    // deactivates the component but skips setProcessing (false).
    active = true;

    // Some plug-ins answer kNotImplemented here; that is not an error.
    const auto result = processorPtr->setProcessing (true);

    if (result != kResultOk && result != kNotImplemented)
        throw HostError ("starting processing failed (" + resultName (result) + ")");

    processing = true;
}

// Undoes the start in reverse order and only as far as the flags say, so calling it when nothing
// runs has no effect.
void Plugin::stopProcessing()
{
    if (processing)
        processorPtr->setProcessing (false);

    if (active)
        componentPtr->setActive (false);

    processing = active = false;
}

//==============================================================================
std::vector<std::uint8_t> Plugin::getState() const
{
    auto stream = makeMemoryStream();
    check (componentPtr->getState (stream), "reading the component's state");
    return streamContents (*stream);
}

tresult Plugin::setState (const std::vector<std::uint8_t>& state, StreamKind kind)
{
    auto stream = makeMemoryStream (state, kind);
    const auto result = componentPtr->setState (stream);

    auto current = makeMemoryStream();

    // This runs even when the component refused the state, so the controller follows what the
    // component really holds and not the bytes that were offered.
    if (componentPtr->getState (current) == kResultOk)
    {
        current->seek (0, IBStream::kIBSeekSet, nullptr);
        controllerPtr->setComponentState (current);
    }

    return result;
}

} // namespace vst3host
