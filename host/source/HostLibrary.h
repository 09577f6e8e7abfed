#pragma once

// What differs between platforms in loading a VST 3 module: where the binary
// sits in the bundle, and how it is opened, entered, left and closed. Module
// (HostModule.cpp) does the rest the same way everywhere.

#include <string>

namespace vst3host::library
{

/** The platform folder inside a bundle's Contents folder, e.g. "x86_64-linux". */
std::string architectureFolder();

/** The binary's file extension: ".so" on Linux, ".vst3" on Windows. */
std::string binaryExtension();

/** Opens the binary; throws HostError with the system's reason on failure. */
void* open (const std::string& binaryPath);

/** The address of an exported function, or nullptr. */
void* findFunction (void* handle, const char* name);

/** The names of the module's entry and exit functions: ModuleEntry/ModuleExit
    on Linux, InitDll/ExitDll on Windows. */
extern const char* const entryFunctionName;
extern const char* const exitFunctionName;

/** Calls the entry function (found with findFunction); false if it refuses. */
bool enter (void* handle, void* entryFunction);

/** Calls the exit function (found with findFunction). */
void leave (void* exitFunction);

void close (void* handle);

#if defined(_WIN32)
/** UTF-8 to UTF-16, as Windows' wide functions take paths; throws HostError if
    the text is not valid UTF-8. */
std::wstring toWide (const std::string& utf8);
#endif

} // namespace vst3host::library
