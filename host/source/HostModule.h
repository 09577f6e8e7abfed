#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vst3host
{

/** Every failure the host reports: a missing or broken bundle, a refused call, ... */
class HostError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The platform folder inside a bundle's Contents folder, e.g. "x86_64-linux". */
std::string bundleArchitectureFolder();

/** The shared library inside a VST 3 bundle: BUNDLE/Contents/<arch>/<name>.so
    (<name>.vst3 on Windows), where <name> is the bundle's file name without
    ".vst3". A path that already names a file (the binary itself) is returned
    unchanged. Throws HostError if there is nothing to load at the path. */
std::string findModuleBinary (const std::string& bundlePath);

/** A loaded VST 3 module: the shared library, opened and entered (ModuleEntry,
    or InitDll on Windows) and asked for its factory with GetPluginFactory. The
    destructor releases the factory, calls the exit function (ModuleExit or
    ExitDll) and closes the library. */
class Module
{
public:
    /** Loads the bundle (or the .so directly). Throws HostError on any failure. */
    explicit Module (const std::string& bundlePath);
    ~Module();

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    Steinberg::IPluginFactory& factory() const { return *pluginFactory; }
    const std::string& binaryPath() const { return libraryPath; }

private:
    std::string libraryPath;
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;

    void unload();
};

//==============================================================================
/** The factory's own information (PFactoryInfo). */
struct FactoryInfo
{
    std::string vendor, url, email;
    Steinberg::int32 flags = 0;
};

/** One class of the factory, from the richest class-info call the factory offers
    (IPluginFactory3 Unicode, else IPluginFactory2, else IPluginFactory). */
struct ClassInfo
{
    Steinberg::TUID cid {};
    std::string category, name, subCategories, vendor, version, sdkVersion;
    Steinberg::int32 cardinality = 0;
    Steinberg::uint32 classFlags = 0;
    int infoLevel = 1; ///< 1, 2 or 3: which factory interface answered
};

FactoryInfo readFactoryInfo (Steinberg::IPluginFactory& factory);
std::vector<ClassInfo> readClasses (Steinberg::IPluginFactory& factory);

} // namespace vst3host
