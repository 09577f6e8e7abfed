// Loading a VST 3 module on Linux: BUNDLE/Contents/<arch>-linux/<name>.so,
// opened with dlopen, entered with ModuleEntry and left with ModuleExit.

#include "HostLibrary.h"
#include "HostModule.h"

#include <dlfcn.h>

namespace vst3host::library
{

std::string architectureFolder()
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

std::string binaryExtension()
{
    return ".so";
}

void* open (const std::string& binaryPath)
{
    // RTLD_NOW resolves every function at once, so a missing symbol fails here and not at its
    // first call. RTLD_LOCAL keeps the module's symbols from being used by libraries loaded later.
    if (auto* handle = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL))
        return handle;

    const auto* message = dlerror();
    // dlerror may return null, which must not be made into a string.
    throw HostError ("cannot load '" + binaryPath + "': " + (message != nullptr ? message : "unknown error"));
}

void* findFunction (void* handle, const char* name)
{
    return dlsym (handle, name);
}

const char* const entryFunctionName = "ModuleEntry";
const char* const exitFunctionName = "ModuleExit";

bool enter (void* handle, void* entryFunction)
{
    // ModuleEntry takes the dlopen handle as its argument, unlike the exit function, which takes
    // none.
    return reinterpret_cast<bool (*) (void*)> (entryFunction) (handle);
}

void leave (void* exitFunction)
{
    reinterpret_cast<bool (*)()> (exitFunction)();
}

void close (void* handle)
{
    dlclose (handle);
}

} // namespace vst3host::library
