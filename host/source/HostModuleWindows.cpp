// Loading a VST 3 module on Windows: BUNDLE\Contents\x86_64-win\<name>.vst3 is a
// DLL, opened with LoadLibraryW, entered with InitDll and left with ExitDll. The
// rest of the host (factory and class information) is the same on every platform
// and lives in HostModule.cpp.

#if defined(_WIN32)

#include "HostModule.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vst3host
{

namespace
{
// Converts in two passes: the first call only measures, the second fills a string of exactly that
// many characters. Sizes are passed explicitly, so no terminator is counted. Malformed UTF-8
// throws instead of being replaced, which would name a different file.
std::wstring toWide (const std::string& utf8)
{
    // MultiByteToWideChar fails on a zero length, so an empty string must not reach it.
    if (utf8.empty())
        return {};

    const auto length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int> (utf8.size()), nullptr, 0);

    if (length <= 0)
        throw HostError ("the path '" + utf8 + "' is not valid UTF-8");

    std::wstring wide (static_cast<std::size_t> (length), L'\0');
    MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int> (utf8.size()), wide.data(), length);
    return wide;
}

// Throws HostError when the path is not valid UTF-8, so both predicates below can throw as well as
// answer false.
DWORD attributesOf (const std::string& path)
{
    return GetFileAttributesW (toWide (path).c_str());
}

bool isDirectory (const std::string& path)
{
    const auto attributes = attributesOf (path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // test a path that does not exist would pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isRegularFile (const std::string& path)
{
    const auto attributes = attributesOf (path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool isSeparator (char c)
{
    return c == '/' || c == '\\';
}

std::string stripTrailingSeparators (std::string path)
{
    // Stops before a root loses its separator: "C:\Fx.vst3\\" becomes "C:\Fx.vst3", while "C:\"
    // and a lone "/" stay whole.
    while (path.size() > 1 && isSeparator (path.back()) && path[path.size() - 2] != ':')
        path.pop_back();

    return path;
}

std::string lastErrorText()
{
    // Read before any other call here, since later system calls may overwrite the thread's last
    // error.
    const auto code = GetLastError();
    char* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, hence the cast of a pointer to a pointer. LocalFree gives it
    // back once the text is copied.
    const auto length = FormatMessageA (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr,
                                        code,
                                        0,
                                        reinterpret_cast<char*> (&buffer),
                                        0,
                                        nullptr);

    std::string text = length > 0 && buffer != nullptr ? std::string (buffer, length) : "error " + std::to_string (code);
    LocalFree (buffer);

    // System messages usually end in a full stop and a line break, which would sit badly inside
    // the host's own error sentence.
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();

    return text;
}

HMODULE asModule (void* handle)
{
    return static_cast<HMODULE> (handle);
}

// Yields null when the module has no export of that name, so a caller must test the result before
// calling it.
template <typename Function>
Function entryPoint (void* handle, const char* name)
{
    // GetProcAddress returns a generic function pointer; the module's entry point
    // has the signature the VST 3 SDK gives it.
    return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (asModule (handle), name)));
}

using InitDllFunction = bool (PLUGIN_API*)();
using ExitDllFunction = bool (PLUGIN_API*)();
using GetFactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();
} // namespace

// Settled when the host is compiled, because a process can only load a DLL built for its own
// architecture.
std::string bundleArchitectureFolder()
{
#if defined(_M_ARM64) || defined(__aarch64__)
    return "arm64-win";
#elif defined(_M_X64) || defined(__x86_64__)
    return "x86_64-win";
#else
    return "x86-win";
#endif
}

// For a folder "C:\Plugins\Gain.vst3\" on x64 the result is
// "C:\Plugins\Gain.vst3/Contents/x86_64-win/Gain.vst3". Error messages quote the path as the
// caller gave it, before trimming.
std::string findModuleBinary (const std::string& bundlePath)
{
    if (bundlePath.empty())
        throw HostError ("no bundle given");

    const auto path = stripTrailingSeparators (bundlePath);

    // The DLL itself (it carries the .vst3 extension too).
    if (isRegularFile (path))
        return path;

    if (! isDirectory (path))
        throw HostError ("no VST 3 bundle at '" + bundlePath + "'");

    const auto separator = path.find_last_of ("/\\");
    auto name = separator == std::string::npos ? path : path.substr (separator + 1);
    const std::string extension = ".vst3";

    // The strict comparison leaves a folder called just ".vst3" with its name instead of an empty
    // one.
    if (name.size() > extension.size() && name.compare (name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize (name.size() - extension.size());

    const auto binary = path + "/Contents/" + bundleArchitectureFolder() + "/" + name + extension;

    if (! isRegularFile (binary))
        throw HostError ("the bundle '" + bundlePath + "' has no module binary at '" + binary + "'");

    return binary;
}

//==============================================================================
Module::Module (const std::string& bundlePath) : libraryPath (findModuleBinary (bundlePath))
{
    // The module's own folder is searched for anything it loads in turn.
    handle = LoadLibraryExW (toWide (libraryPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);

    if (handle == nullptr)
        throw HostError ("cannot load '" + libraryPath + "': " + lastErrorText());

    // A destructor does not run for an object whose constructor threw, so whatever has been
    // acquired by then is undone here through unload.
    try
    {
        auto* initDll = entryPoint<InitDllFunction> (handle, "InitDll");
        // Both exports are looked up before InitDll runs, so a module without a factory function
        // is turned away without being entered.
        auto* getFactory = entryPoint<GetFactoryFunction> (handle, "GetPluginFactory");

        if (initDll == nullptr)
            throw HostError ("'" + libraryPath + "' exports no InitDll function");

        if (getFactory == nullptr)
            throw HostError ("'" + libraryPath + "' exports no GetPluginFactory function");

        if (! initDll())
            throw HostError ("InitDll of '" + libraryPath + "' failed");

        // Set only after InitDll succeeded: unload calls ExitDll on the strength of this flag.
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

// Undoes the constructor in reverse and copes with a module that got only part of the way. Each
// step clears its field, so a second call does nothing.
void Module::unload()
{
    if (pluginFactory != nullptr)
    {
        // The factory's code lives in the DLL, so it must be released while the library is still
        // loaded.
        pluginFactory->release();
        pluginFactory = nullptr;
    }

    if (handle == nullptr)
        return;

    if (entered)
    {
        // A module without ExitDll is simply closed, and the function's result is ignored.
        if (auto* exitDll = entryPoint<ExitDllFunction> (handle, "ExitDll"))
            exitDll();

        entered = false;
    }

    FreeLibrary (asModule (handle));
    handle = nullptr;
}

} // namespace vst3host

#endif
