// Units, program lists and MIDI-controller queries, as a host sees them.

#include "HostTestSupport.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace hosttest
{
namespace
{
using namespace Steinberg;

TEST (HostUnits, OneRootUnitWithOneProgramList)
{
    const auto plugin = makePlugin();
    const auto units = plugin->units();

    // The size checks are fatal because the lines after them index the vectors, which would be
    // undefined on an empty one.
    ASSERT_EQ (units.size(), 1u);
    EXPECT_EQ (units[0].id, Vst::kRootUnitId);
    EXPECT_EQ (units[0].parentUnitId, Vst::kNoParentUnitId);
    EXPECT_EQ (units[0].name, "Root Unit");

    const auto lists = plugin->programLists();
    ASSERT_EQ (lists.size(), 1u);
    // The two numbers are compared with each other, not with a constant: a host follows this link
    // from the unit to its list.
    EXPECT_EQ (units[0].programListId, lists[0].id) << "the root unit uses the program list";
    EXPECT_EQ (lists[0].name, "Factory Presets");
    EXPECT_EQ (lists[0].programCount, 1);
    ASSERT_EQ (lists[0].programNames.size(), 1u);
    EXPECT_EQ (lists[0].programNames[0], "");
}

TEST (HostUnits, ComponentAndControllerAgree)
{
    // The component answers IUnitInfo too; hosts may ask either side.
    const auto plugin = makePlugin();
    // Each side is queried for its own interface, and the answers are compared with each other, so
    // this test holds whatever the counts are. The pointers are checked before their first use.
    auto componentUnits = plugin->componentAs<Vst::IUnitInfo>();
    auto controllerUnits = plugin->controllerAs<Vst::IUnitInfo>();
    ASSERT_TRUE (controllerUnits);
    ASSERT_TRUE (componentUnits);

    EXPECT_EQ (componentUnits->getUnitCount(), controllerUnits->getUnitCount());
    EXPECT_EQ (componentUnits->getProgramListCount(), controllerUnits->getProgramListCount());

    // Both structures start zeroed, and the fatal result checks keep two unfilled ones from
    // passing as equal.
    Vst::UnitInfo fromComponent {}, fromController {};
    ASSERT_EQ (componentUnits->getUnitInfo (0, fromComponent), kResultTrue);
    ASSERT_EQ (controllerUnits->getUnitInfo (0, fromController), kResultTrue);
    EXPECT_EQ (fromComponent.programListId, fromController.programListId);
}

TEST (HostUnits, EveryBusAndChannelBelongsToTheRootUnit)
{
    const auto plugin = makePlugin();
    auto units = plugin->controllerAs<Vst::IUnitInfo>();
    ASSERT_TRUE (units);

    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        for (int32 channel = 0; channel < 2; ++channel)
        {
            // -99 is neither the root unit (0) nor the number for no parent (-1), so a call that
            // reports success without writing the unit is caught. The value is set anew for each
            // channel, so an earlier answer can't carry over.
            Vst::UnitID unit = -99;
            EXPECT_EQ (units->getUnitByBus (Vst::kAudio, direction, 0, channel, unit), kResultOk);
            EXPECT_EQ (unit, Vst::kRootUnitId);
        }
    }

    EXPECT_EQ (units->getSelectedUnit(), Vst::kRootUnitId);
}

TEST (HostUnits, NoProgramChangeParameter)
{
    // The client adds a program-change parameter only for more than one program.
    const auto plugin = makePlugin();

    for (const auto& parameter : plugin->parameters())
        EXPECT_EQ (parameter.flags & Vst::ParameterInfo::kIsProgramChange, 0) << parameter.title;

    const auto lists = plugin->programLists();
    ASSERT_EQ (lists.size(), 1u);

    // Parameter numbers are unsigned and list numbers signed, so the cast makes both sides the
    // same type.
    for (const auto& parameter : plugin->parameters())
        EXPECT_NE (parameter.id, static_cast<Vst::ParamID> (lists[0].id)) << "no parameter carries the program list's number";
}

TEST (HostUnits, AskingForProgramsPastTheListIsRefused)
{
    const auto plugin = makePlugin();
    auto units = plugin->controllerAs<Vst::IUnitInfo>();
    ASSERT_TRUE (units);

    const auto lists = plugin->programLists();
    ASSERT_EQ (lists.size(), 1u);

    Vst::String128 name {};
    // The list has one program, so index 0 is the last valid one and 1 is the first past the end.
    // Any result other than kResultTrue counts as a refusal.
    EXPECT_NE (units->getProgramName (lists[0].id, 1, name), kResultTrue);
}

//==============================================================================
TEST (HostMidi, EveryControllerQueryHasNoAssignment)
{
    const auto plugin = makePlugin();
    auto mapping = plugin->controllerAs<Vst::IMidiMapping>();
    ASSERT_TRUE (mapping) << "hosts ask the controller's IMidiMapping";

    // Assignments are counted rather than checked one by one, so a mapping that answers everywhere
    // gives one failure with a total instead of thousands.
    int assigned = 0;

    for (int32 bus = 0; bus < 2; ++bus)
    {
        for (int16 channel = 0; channel < 16; ++channel)
        {
            // The range goes beyond the 128 MIDI controllers: VST 3 numbers aftertouch and pitch
            // bend after them, and these must be unassigned too.
            for (Vst::CtrlNumber controller = 0; controller < Vst::kCountCtrlNumber; ++controller)
            {
                Vst::ParamID id = 0;

                // Only the result is tested; the number written to id doesn't matter here.
                if (mapping->getMidiControllerAssignment (bus, channel, controller, id) == kResultTrue)
                    ++assigned;
            }
        }
    }

    EXPECT_EQ (assigned, 0);

    // ... and no parameter stands in for a MIDI controller: only the table's and bypass exist.
    EXPECT_EQ (plugin->parameters().size(), std::size (parameterTable) + 1);
}

} // namespace
} // namespace hosttest
