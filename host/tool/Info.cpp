/*
 * Prints a text report of a module in two stages. The factory and its classes are read from the
 * loaded module first; then a Plugin is created from it and asked for its buses, processing
 * abilities, units, program lists, MIDI assignments and parameters. The helpers in the unnamed
 * namespace turn flags, identifiers and counts into text, and each section goes to the same stream
 * as soon as it has been read.
 */
#include "Info.h"

#include "HostPlugin.h"
#include "HostStrings.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <cstdio>
#include <iomanip>
#include <sstream>

namespace vst3host::tool
{

using namespace Steinberg;

namespace
{
std::string quoted (const std::string& text)
{
    return "\"" + text + "\"";
}

std::string hex32 (uint32 value)
{
    // The text takes ten characters and a terminator, for example 0x0000002A for 42, so it fits
    // the buffer for every 32-bit value.
    char text[16];
    std::snprintf (text, sizeof (text), "0x%08X", value);
    return text;
}

// Joins the names of the bits that are set. A bit without a name here is left out, so flags with
// only such bits give "none"; the caller prints the raw number as well, where they still show.
std::string factoryFlagNames (int32 flags)
{
    std::string names;

    auto add = [&] (int32 bit, const char* name)
    {
        if ((flags & bit) != 0)
            names += (names.empty() ? "" : " | ") + std::string (name);
    };

    add (PFactoryInfo::kClassesDiscardable, "kClassesDiscardable");
    add (PFactoryInfo::kLicenseCheck, "kLicenseCheck");
    add (PFactoryInfo::kComponentNonDiscardable, "kComponentNonDiscardable");
    add (PFactoryInfo::kUnicode, "kUnicode");
    return names.empty() ? "none" : names;
}

// Joins without spaces to suit the 16-character table column: "automate|bypass" takes 15. Longer
// combinations are printed whole and push the rest of the row to the right.
std::string parameterFlagNames (int32 flags)
{
    std::string names;

    auto add = [&] (int32 bit, const char* name)
    {
        if ((flags & bit) != 0)
            names += (names.empty() ? "" : "|") + std::string (name);
    };

    add (Vst::ParameterInfo::kCanAutomate, "automate");
    add (Vst::ParameterInfo::kIsReadOnly, "read-only");
    add (Vst::ParameterInfo::kIsWrapAround, "wrap");
    add (Vst::ParameterInfo::kIsList, "list");
    add (Vst::ParameterInfo::kIsHidden, "hidden");
    add (Vst::ParameterInfo::kIsProgramChange, "program-change");
    add (Vst::ParameterInfo::kIsBypass, "bypass");
    return names.empty() ? "-" : names;
}

std::string busTypeName (Vst::BusType type)
{
    return type == Vst::kMain ? "main" : (type == Vst::kAux ? "aux" : "type " + std::to_string (type));
}

std::string channelCountText (int32 count)
{
    return std::to_string (count) + (count == 1 ? " channel" : " channels");
}

/** The identifier as the SDK writes it: four 32-bit words. */
std::string classIdWords (const TUID cid)
{
    // to4Int follows the byte order the SDK was built with, which differs between COM-compatible
    // builds and others. These words therefore match the identifier as written in source code,
    // while toHex shows the bytes in memory.
    uint32 words[4] {};
    FUID::fromTUID (cid).to4Int (words[0], words[1], words[2], words[3]);
    return hex32 (words[0]) + ", " + hex32 (words[1]) + ", " + hex32 (words[2]) + ", " + hex32 (words[3]);
}

// Lists the inputs, then the outputs, with the index starting at 0 again for each direction.
// "none" appears only if both are empty.
void printBuses (const Plugin& plugin, Vst::MediaType type, const char* heading, std::ostream& out)
{
    out << heading << "\n";
    bool any = false;

    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        const auto buses = plugin.buses (type, direction);

        for (std::size_t index = 0; index < buses.size(); ++index)
        {
            const auto& bus = buses[index];
            Vst::SpeakerArrangement arrangement = 0;
            std::string arrangementText;

            // The media type is tested first because getBusArrangement counts audio buses only:
            // the index of an event bus would ask about the wrong bus. If the processor refuses,
            // the line is printed without an arrangement.
            if (type == Vst::kAudio && plugin.processor().getBusArrangement (direction, static_cast<int32> (index), arrangement) == kResultOk)
            {
                // std::hex stays set on a stream, so it is used on a separate one; on out it would
                // turn the bus indices that follow into hex.
                std::ostringstream text;
                text << ", arrangement 0x" << std::hex << arrangement;
                arrangementText = text.str();
            }

            out << "  " << (direction == Vst::kInput ? "input " : "output ") << index << ": " << quoted (bus.name)
                << ", " << channelCountText (bus.channelCount) << ", " << busTypeName (bus.busType)
                << ((bus.flags & Vst::BusInfo::kDefaultActive) != 0 ? ", active by default" : ", inactive by default")
                << arrangementText << "\n";
            any = true;
        }
    }

    if (! any)
        out << "  none\n";
}
} // namespace

void printInfo (const std::string& bundlePath, std::ostream& out)
{
    // Locals are destroyed in reverse order, so plugin goes first, then host, then module. Keep
    // module declared before the objects that are made from it.
    Module module (bundlePath);
    auto host = owned (new vst3host::HostContext());

    out << "Module: " << module.binaryPath() << "\n\n";

    const auto factoryInfo = readFactoryInfo (module.factory());
    out << "Factory\n"
        << "  vendor:  " << quoted (factoryInfo.vendor) << "\n"
        << "  url:     " << quoted (factoryInfo.url) << "\n"
        << "  e-mail:  " << quoted (factoryInfo.email) << "\n"
        << "  flags:   " << factoryInfo.flags << " (" << factoryFlagNames (factoryInfo.flags) << ")\n\n";

    const auto classes = readClasses (module.factory());
    out << "Classes (" << classes.size() << ")\n";

    for (std::size_t index = 0; index < classes.size(); ++index)
    {
        const auto& entry = classes[index];
        out << "  class " << index << "\n"
            << "    category:       " << quoted (entry.category) << "\n"
            << "    name:           " << quoted (entry.name) << "\n"
            << "    sub-categories: " << quoted (entry.subCategories) << "\n"
            << "    vendor:         " << quoted (entry.vendor) << "\n"
            << "    version:        " << quoted (entry.version) << "\n"
            << "    SDK version:    " << quoted (entry.sdkVersion) << "\n"
            << "    cardinality:    " << hex32 (static_cast<uint32> (entry.cardinality))
            << (entry.cardinality == PClassInfo::kManyInstances ? " (many instances)" : "") << "\n"
            << "    class flags:    " << hex32 (entry.classFlags) << "\n"
            << "    class ID:       " << classIdWords (entry.cid) << "\n"
            << "    ID bytes:       " << toHex (entry.cid) << "\n";
    }

    out << "\n";

    Plugin plugin (module, host);

    printBuses (plugin, Vst::kAudio, "Audio buses", out);
    printBuses (plugin, Vst::kEvent, "Event buses", out);

    out << "Processing\n"
        << "  32-bit samples: " << (plugin.processor().canProcessSampleSize (Vst::kSample32) == kResultTrue ? "yes" : "no") << "\n"
        << "  64-bit samples: " << (plugin.processor().canProcessSampleSize (Vst::kSample64) == kResultTrue ? "yes" : "no") << "\n"
        << "  latency:        " << plugin.processor().getLatencySamples() << " samples\n";

    // The infinite tail is a reserved value, the largest 32-bit number, and would otherwise be
    // printed as 4294967295 samples.
    const auto tail = plugin.processor().getTailSamples();
    out << "  tail:           " << (tail == Vst::kInfiniteTail ? std::string ("infinite") : std::to_string (tail) + " samples") << "\n\n";

    out << "Units\n";
    const auto units = plugin.units();

    // The id for "no program list" is -1, which hex32 would show as 0xFFFFFFFF, so it is replaced
    // by a word.
    for (const auto& unit : units)
        out << "  unit " << unit.id << ": " << quoted (unit.name) << ", parent " << unit.parentUnitId << ", program list "
            << (unit.programListId == Vst::kNoProgramListId ? std::string ("none") : hex32 (static_cast<uint32> (unit.programListId))) << "\n";

    if (units.empty())
        out << "  none (no IUnitInfo)\n";

    out << "Program lists\n";
    const auto lists = plugin.programLists();

    for (const auto& list : lists)
    {
        out << "  list " << hex32 (static_cast<uint32> (list.id)) << ": " << quoted (list.name) << ", " << list.programCount
            << (list.programCount == 1 ? " program" : " programs") << "\n";

        // Bounded by the names that were read, not by programCount, so the index stays valid even
        // if the two differ.
        for (std::size_t program = 0; program < list.programNames.size(); ++program)
            out << "    program " << program << ": " << quoted (list.programNames[program]) << "\n";
    }

    if (lists.empty())
        out << "  none\n";

    if (auto midiMapping = plugin.controllerAs<Vst::IMidiMapping>())
    {
        int assigned = 0;

        // Counts pairs of channel and controller on event bus 0, not parameters: one parameter
        // assigned to the same controller on all 16 channels adds 16. The controller numbers run
        // past 127, since VST 3 places channel pressure and pitch bend after the ordinary
        // controllers.
        for (int16 channel = 0; channel < 16; ++channel)
        {
            for (Vst::CtrlNumber controllerNumber = 0; controllerNumber < Vst::kCountCtrlNumber; ++controllerNumber)
            {
                Vst::ParamID id = 0;

                if (midiMapping->getMidiControllerAssignment (0, channel, controllerNumber, id) == kResultTrue)
                    ++assigned;
            }
        }

        out << "MIDI controller assignments: " << assigned << "\n";
    }
    else
    {
        out << "MIDI controller assignments: no IMidiMapping\n";
    }

    const auto parameters = plugin.parameters();
    out << "\nParameters (" << parameters.size() << ")\n";
    // setw holds for the next item only, so each column sets its own width, and the widths must
    // match those of the rows below. The last column needs none.
    out << "  " << std::left << std::setw (12) << "number" << std::setw (22) << "title" << std::setw (8) << "units"
        << std::setw (16) << "flags" << std::setw (7) << "steps" << std::setw (11) << "default"
        << "default text\n";

    for (const auto& parameter : parameters)
    {
        // Formatted apart so that the precision does not stay set on out. Six significant digits
        // turn a third into 0.333333, which fits its column of 11.
        std::ostringstream defaultValue;
        defaultValue << std::setprecision (6) << parameter.defaultNormalizedValue;

        out << "  " << std::left << std::setw (12) << hex32 (parameter.id) << std::setw (22) << quoted (parameter.title)
            << std::setw (8) << quoted (parameter.units) << std::setw (16) << parameterFlagNames (parameter.flags)
            << std::setw (7) << parameter.stepCount << std::setw (11) << defaultValue.str()
            << quoted (plugin.textForValue (parameter.id, parameter.defaultNormalizedValue)) << "\n";
    }
}

} // namespace vst3host::tool
