#pragma once

#include "HostModule.h"
#include "HostStreams.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vst3host
{

/** The host context handed to the plug-in's initialize(). The SDK's
    HostApplication is meant to live as long as the host itself: its addRef and
    release do nothing, so one made with new would never be freed. This one counts
    its references and deletes itself when the last goes. */
class HostContext : public Steinberg::Vst::HostApplication
{
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto remaining = --references;

        if (remaining == 0)
            delete this;

        return remaining;
    }

private:
    std::atomic<Steinberg::uint32> references { 1 };
};

/** The host's IComponentHandler: records what the controller tells the host
    (edits and restart requests). The controller may call it from any thread. */
class ComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    struct Edit
    {
        enum class Kind
        {
            begin,
            perform,
            end
        };

        Kind kind;
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };

    ComponentHandler();
    virtual ~ComponentHandler() = default;

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    std::vector<Edit> edits() const;
    std::vector<Steinberg::int32> restarts() const;

    /** Called by every performEdit once the edit is recorded, on the caller's
        thread and outside the handler's lock, as a host's own handling of an
        edit would be: a test can make that handling slow. */
    void setPerformEditHook (std::function<void (const Edit&)> hook);

    DECLARE_FUNKNOWN_METHODS

private:
    mutable std::mutex lock;
    std::function<void (const Edit&)> performEditHook;
    std::vector<Edit> editLog;
    std::vector<Steinberg::int32> restartLog;
};

//==============================================================================
struct BusInfo
{
    Steinberg::Vst::MediaType mediaType = 0;
    Steinberg::Vst::BusDirection direction = 0;
    std::string name;
    Steinberg::int32 channelCount = 0;
    Steinberg::Vst::BusType busType = 0;
    Steinberg::uint32 flags = 0;
};

struct ParameterInfo
{
    Steinberg::Vst::ParamID id = 0;
    std::string title, shortTitle, units;
    Steinberg::int32 stepCount = 0;
    Steinberg::Vst::ParamValue defaultNormalizedValue = 0;
    Steinberg::Vst::UnitID unitId = 0;
    Steinberg::int32 flags = 0;
};

struct UnitInfo
{
    Steinberg::Vst::UnitID id = 0, parentUnitId = 0;
    std::string name;
    Steinberg::Vst::ProgramListID programListId = 0;
};

struct ProgramListInfo
{
    Steinberg::Vst::ProgramListID id = 0;
    std::string name;
    Steinberg::int32 programCount = 0;
    std::vector<std::string> programNames;
};

//==============================================================================
/** One instance of a plug-in, set up as a VST 3 host does it: the processor
    component created from the factory and initialised with the host context,
    its edit controller created from the class the component names (or the
    component itself if it is a single-component plug-in), the two connected
    through IConnectionPoint, the controller given the component's state and the
    host's component handler. The destructor undoes all of it in reverse. */
class Plugin
{
public:
    /** Creates the first class of category "Audio Module Class". */
    Plugin (Module& module, Steinberg::FUnknown* hostContext);

    /** Creates the given component class. */
    Plugin (Module& module, Steinberg::FUnknown* hostContext, const Steinberg::TUID componentClass);

    ~Plugin();

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;

    Steinberg::Vst::IComponent& component() const { return *componentPtr; }
    Steinberg::Vst::IAudioProcessor& processor() const { return *processorPtr; }
    Steinberg::Vst::IEditController& controller() const { return *controllerPtr; }
    ComponentHandler& handler() const { return *componentHandler; }

    /** The class identifier the component was created from. */
    const Steinberg::TUID& classId() const { return componentClassId; }

    /** Any other interface of the component or the controller (null if absent). */
    template <typename Interface>
    Steinberg::IPtr<Interface> componentAs() const
    {
        return Steinberg::FUnknownPtr<Interface> (componentPtr.get());
    }

    template <typename Interface>
    Steinberg::IPtr<Interface> controllerAs() const
    {
        return Steinberg::FUnknownPtr<Interface> (controllerPtr.get());
    }

    //==============================================================================
    std::vector<BusInfo> buses (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection direction) const;
    std::vector<ParameterInfo> parameters() const;
    std::vector<UnitInfo> units() const;
    std::vector<ProgramListInfo> programLists() const;

    //==============================================================================
    /** The controller's display text for a normalised value, e.g. "220.0". */
    std::string textForValue (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalised) const;

    /** The normalised value the controller gives for a text in the parameter's own
        unit, e.g. "440" for a frequency in Hz; nothing if it refuses the text. */
    std::optional<Steinberg::Vst::ParamValue> valueForText (Steinberg::Vst::ParamID id, const std::string& text) const;

    /** The parameter's range in its own unit, read from the controller's display
        texts at 0 and 1 (nothing if they are not numbers). */
    std::optional<std::pair<double, double>> displayedRange (Steinberg::Vst::ParamID id) const;

    //==============================================================================
    /** Stereo in, stereo out (setBusArrangements), both audio buses activated,
        setupProcessing with 32-bit samples, setActive (true), setProcessing (true).
        Throws HostError if the plug-in refuses a step. */
    void startStereoProcessing (double sampleRate,
                                int maxSamplesPerBlock,
                                Steinberg::int32 processMode = Steinberg::Vst::kRealtime);

    /** setProcessing (false), setActive (false). */
    void stopProcessing();

    //==============================================================================
    /** Ends the edit controller and keeps the component, as a host does that
        closes a plug-in's controller side first: disconnects the two, takes the
        component handler back, terminates the controller and releases it. The
        component goes on processing. Any thread may call it. */
    void releaseController();

    /** Ends the component and keeps the controller: stops processing if it runs,
        disconnects the two, terminates the component and releases it. Any thread
        may call it; the controller goes with releaseController or the destructor. */
    void releaseComponent();

    //==============================================================================
    /** The component's state (IComponent::getState into a memory stream). */
    std::vector<std::uint8_t> getState() const;

    /** Hands a state to the component (IComponent::setState) and then, as hosts
        do, the component's resulting state to the controller (setComponentState).
        Returns the component's answer. */
    Steinberg::tresult setState (const std::vector<std::uint8_t>& state, StreamKind kind = StreamKind::sizeable);

private:
    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPtr;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPtr;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPtr;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    Steinberg::IPtr<ComponentHandler> componentHandler;
    Steinberg::TUID componentClassId {};
    bool componentInitialised = false, controllerInitialised = false, separateController = false;
    bool active = false, processing = false;

    void create (Module& module, Steinberg::FUnknown* hostContext, const Steinberg::TUID componentClass);
    void disconnect();
    void terminateController();
    void terminateComponent();
    void destroy();
};

} // namespace vst3host
