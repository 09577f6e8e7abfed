/*
 * Finds a VST 3 module's binary, loads it and reads what its factory says about itself and its
 * classes. Module resolves the path, opens the library, enters it and only then asks for the
 * factory; unload goes back in the opposite order and serves both the destructor and a failed
 * constructor. The platform differences sit behind the library functions. Failures surface as
 * HostError, and the two read functions need a factory whose module is still loaded.
 */
#include "HostModule.h"

#include "HostLibrary.h"
#include "HostStrings.h"

#include "pluginterfaces/base/funknown.h"

#include <cstring>
#include <filesystem>

namespace vst3host
{

std::string bundleArchitectureFolder()
{
    return library::architectureFolder();
}

std::string findModuleBinary (const std::string& bundlePath)
{
    namespace fs = std::filesystem;

    if (bundlePath.empty())
        throw HostError ("no bundle given");

    auto path = fs::u8path (bundlePath);

    // "/a/My.vst3/" has an empty last part; its parent path is "/a/My.vst3", from which the name
    // below can be taken.
    if (! path.has_filename() && path.has_parent_path())
        path = path.parent_path(); // a trailing separator

    // With an error code the file checks return false on a system error instead of throwing, so
    // the caller gets a HostError.
    std::error_code error;

    // The binary itself, given directly.
    if (fs::is_regular_file (path, error))
        return path.generic_u8string();

    if (! fs::is_directory (path, error))
        throw HostError ("no VST 3 bundle at '" + bundlePath + "'");

    auto name = path.filename();

    // "My.vst3" becomes "My", which on 64-bit x86 Linux leads to
    // My.vst3/Contents/x86_64-linux/My.so. A folder with another extension keeps its full name.
    if (name.extension() == ".vst3")
        name = name.stem();

    const auto binary = path / "Contents" / library::architectureFolder() / (name.u8string() + library::binaryExtension());

    if (! fs::is_regular_file (binary, error))
        throw HostError ("the bundle '" + bundlePath + "' has no module binary at '" + binary.generic_u8string() + "'");

    return binary.generic_u8string();
}

//==============================================================================
Module::Module (const std::string& bundlePath) : libraryPath (findModuleBinary (bundlePath))
{
    using GetFactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();

    handle = library::open (libraryPath);

    try
    {
        // Both functions are looked up before entering, so a module that lacks either is closed
        // without having been entered.
        auto* entry = library::findFunction (handle, library::entryFunctionName);
        auto* getFactory = library::findFunction (handle, "GetPluginFactory");

        if (entry == nullptr)
            throw HostError ("'" + libraryPath + "' exports no " + library::entryFunctionName + " function");

        if (getFactory == nullptr)
            throw HostError ("'" + libraryPath + "' exports no GetPluginFactory function");

        if (! library::enter (handle, entry))
            throw HostError (std::string (library::entryFunctionName) + " of '" + libraryPath + "' failed");

        // Set only after a successful entry, because unload calls the exit function just for a
        // module that was entered.
        entered = true;
        // The reference returned here belongs to this object until unload releases it.
        pluginFactory = reinterpret_cast<GetFactoryFunction> (getFactory)();

        if (pluginFactory == nullptr)
            throw HostError ("GetPluginFactory of '" + libraryPath + "' returned no factory");
    }
    catch (...)
    {
        // The destructor does not run when the constructor throws, so the library has to be left
        // and closed here.
        unload();
        throw;
    }
}

Module::~Module()
{
    unload();
}

void Module::unload()
{
    // The factory goes first, since its code lives in the library that is closed at the end.
    if (pluginFactory != nullptr)
    {
        pluginFactory->release();
        pluginFactory = nullptr;
    }

    // Nothing is open, or an earlier call has already closed it, so a repeated call does nothing.
    if (handle == nullptr)
        return;

    if (entered)
    {
        // A module without an exit function is simply closed.
        if (auto* exit = library::findFunction (handle, library::exitFunctionName))
            library::leave (exit);

        entered = false;
    }

    library::close (handle);
    handle = nullptr;
}

//==============================================================================
FactoryInfo readFactoryInfo (Steinberg::IPluginFactory& factory)
{
    Steinberg::PFactoryInfo info {};

    if (factory.getFactoryInfo (&info) != Steinberg::kResultOk)
        throw HostError ("the factory gives no factory information");

    FactoryInfo result;
    result.vendor = fromCharArray (info.vendor, sizeof (info.vendor));
    result.url = fromCharArray (info.url, sizeof (info.url));
    result.email = fromCharArray (info.email, sizeof (info.email));
    result.flags = info.flags;
    return result;
}

std::vector<ClassInfo> readClasses (Steinberg::IPluginFactory& factory)
{
    using namespace Steinberg;

    // These query the factory for its newer interfaces and stay null where it does not offer them,
    // which skips the matching branch below.
    FUnknownPtr<IPluginFactory2> factory2 (&factory);
    FUnknownPtr<IPluginFactory3> factory3 (&factory);

    std::vector<ClassInfo> classes;
    const auto count = factory.countClasses();

    // Each class is read through the richest interface that answers for it. A failed call falls
    // through to the next older one, so one list can mix levels.
    for (int32 index = 0; index < count; ++index)
    {
        ClassInfo entry;

        if (factory3)
        {
            PClassInfoW info {};

            if (factory3->getClassInfoUnicode (index, &info) == kResultOk)
            {
                // A TUID is a plain array, which cannot be assigned, hence the copy.
                std::memcpy (entry.cid, info.cid, sizeof (TUID));
                entry.category = fromCharArray (info.category, sizeof (info.category));
                // The UTF-16 fields are measured in characters, not bytes; sizeof would give twice
                // the length.
                entry.name = toUtf8 (info.name, PClassInfo::kNameSize);
                entry.subCategories = fromCharArray (info.subCategories, sizeof (info.subCategories));
                entry.vendor = toUtf8 (info.vendor, PClassInfo2::kVendorSize);
                entry.version = toUtf8 (info.version, PClassInfo2::kVersionSize);
                entry.sdkVersion = toUtf8 (info.sdkVersion, PClassInfo2::kVersionSize);
                entry.cardinality = info.cardinality;
                entry.classFlags = info.classFlags;
                entry.infoLevel = 3;
                classes.push_back (entry);
                continue;
            }
        }

        if (factory2)
        {
            PClassInfo2 info {};

            if (factory2->getClassInfo2 (index, &info) == kResultOk)
            {
                std::memcpy (entry.cid, info.cid, sizeof (TUID));
                entry.category = fromCharArray (info.category, sizeof (info.category));
                entry.name = fromCharArray (info.name, sizeof (info.name));
                entry.subCategories = fromCharArray (info.subCategories, sizeof (info.subCategories));
                entry.vendor = fromCharArray (info.vendor, sizeof (info.vendor));
                entry.version = fromCharArray (info.version, sizeof (info.version));
                entry.sdkVersion = fromCharArray (info.sdkVersion, sizeof (info.sdkVersion));
                entry.cardinality = info.cardinality;
                entry.classFlags = info.classFlags;
                entry.infoLevel = 2;
                classes.push_back (entry);
                continue;
            }
        }

        PClassInfo info {};

        // The last resort: if this fails too, the whole listing is given up, including the classes
        // already read.
        if (factory.getClassInfo (index, &info) != kResultOk)
            throw HostError ("the factory gives no information for class " + std::to_string (index));

        // PClassInfo has no sub-categories, vendor, versions or class flags, so those fields keep
        // the values ClassInfo starts with.
        std::memcpy (entry.cid, info.cid, sizeof (TUID));
        entry.category = fromCharArray (info.category, sizeof (info.category));
        entry.name = fromCharArray (info.name, sizeof (info.name));
        entry.cardinality = info.cardinality;
        classes.push_back (entry);
    }

    return classes;
}

} // namespace vst3host
