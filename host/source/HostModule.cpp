#include "HostModule.h"

#include "HostStrings.h"

#include "pluginterfaces/base/funknown.h"

#include <cstring>

#if ! defined(_WIN32)
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace vst3host
{

// Finding and loading the module binary; on Windows that is HostModuleWindows.cpp.
#if ! defined(_WIN32)
namespace
{
bool isDirectory (const std::string& path)
{
    struct stat info
    {
    };
    return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

bool isRegularFile (const std::string& path)
{
    struct stat info
    {
    };
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

std::string stripTrailingSlashes (std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();

    return path;
}

std::string lastDlError()
{
    const auto* message = dlerror();
    return message != nullptr ? message : "unknown error";
}

using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();
} // namespace

std::string bundleArchitectureFolder()
{
#if defined(__x86_64__)
    return "x86_64-linux";
#elif defined(__aarch64__)
    return "aarch64-linux";
#elif defined(__i386__)
    return "i386-linux";
#elif defined(__arm__)
    return "armv7l-linux";
#else
#error "Unknown architecture for VST 3 bundles"
#endif
}

std::string findModuleBinary (const std::string& bundlePath)
{
    if (bundlePath.empty())
        throw HostError ("no bundle given");

    const auto path = stripTrailingSlashes (bundlePath);

    if (isRegularFile (path))
        return path;

    if (! isDirectory (path))
        throw HostError ("no VST 3 bundle at '" + bundlePath + "'");

    auto name = path.substr (path.find_last_of ('/') + 1);
    const std::string extension = ".vst3";

    if (name.size() > extension.size() && name.compare (name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize (name.size() - extension.size());

    const auto binary = path + "/Contents/" + bundleArchitectureFolder() + "/" + name + ".so";

    if (! isRegularFile (binary))
        throw HostError ("the bundle '" + bundlePath + "' has no module binary at '" + binary + "'");

    return binary;
}

//==============================================================================
Module::Module (const std::string& bundlePath) : libraryPath (findModuleBinary (bundlePath))
{
    handle = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        throw HostError ("cannot load '" + libraryPath + "': " + lastDlError());

    try
    {
        auto* moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (handle, "GetPluginFactory"));

        if (moduleEntry == nullptr)
            throw HostError ("'" + libraryPath + "' exports no ModuleEntry function");

        if (getFactory == nullptr)
            throw HostError ("'" + libraryPath + "' exports no GetPluginFactory function");

        if (! moduleEntry (handle))
            throw HostError ("ModuleEntry of '" + libraryPath + "' failed");

        entered = true;
        pluginFactory = getFactory();

        if (pluginFactory == nullptr)
            throw HostError ("GetPluginFactory of '" + libraryPath + "' returned no factory");
    }
    catch (...)
    {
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
    if (pluginFactory != nullptr)
    {
        pluginFactory->release();
        pluginFactory = nullptr;
    }

    if (handle == nullptr)
        return;

    if (entered)
    {
        if (auto* moduleExit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit")))
            moduleExit();

        entered = false;
    }

    dlclose (handle);
    handle = nullptr;
}
#endif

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

    FUnknownPtr<IPluginFactory2> factory2 (&factory);
    FUnknownPtr<IPluginFactory3> factory3 (&factory);

    std::vector<ClassInfo> classes;
    const auto count = factory.countClasses();

    for (int32 index = 0; index < count; ++index)
    {
        ClassInfo entry;

        if (factory3)
        {
            PClassInfoW info {};

            if (factory3->getClassInfoUnicode (index, &info) == kResultOk)
            {
                std::memcpy (entry.cid, info.cid, sizeof (TUID));
                entry.category = fromCharArray (info.category, sizeof (info.category));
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

        if (factory.getClassInfo (index, &info) != kResultOk)
            throw HostError ("the factory gives no information for class " + std::to_string (index));

        std::memcpy (entry.cid, info.cid, sizeof (TUID));
        entry.category = fromCharArray (info.category, sizeof (info.category));
        entry.name = fromCharArray (info.name, sizeof (info.name));
        entry.cardinality = info.cardinality;
        classes.push_back (entry);
    }

    return classes;
}

} // namespace vst3host
