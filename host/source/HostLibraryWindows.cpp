// Loading a VST 3 module on Windows: BUNDLE\Contents\<arch>-win\<name>.vst3 is a
// DLL, opened with LoadLibraryExW, entered with InitDll and left with ExitDll.

#include "HostLibrary.h"
#include "HostModule.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vst3host::library
{

std::wstring toWide (const std::string& utf8)
{
    if (utf8.empty())
        return {};

    const auto length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int> (utf8.size()), nullptr, 0);

    if (length <= 0)
        throw HostError ("the path '" + utf8 + "' is not valid UTF-8");

    std::wstring wide (static_cast<std::size_t> (length), L'\0');
    MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int> (utf8.size()), wide.data(), length);
    return wide;
}

namespace
{

std::string lastErrorText()
{
    const auto code = GetLastError();
    char* buffer = nullptr;
    const auto length = FormatMessageA (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr,
                                        code,
                                        0,
                                        reinterpret_cast<char*> (&buffer),
                                        0,
                                        nullptr);

    std::string text = length > 0 && buffer != nullptr ? std::string (buffer, length) : "error " + std::to_string (code);
    LocalFree (buffer);

    while (! text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();

    return text;
}

// The absolute path with backslashes: LOAD_WITH_ALTERED_SEARCH_PATH is defined
// for an absolute path only (with a relative one the search is undefined), and
// LoadLibraryExW wants backslashes, not forward slashes, in a path.
std::wstring absoluteNativePath (const std::string& utf8)
{
    auto wide = toWide (utf8);

    for (auto& character : wide)
        if (character == L'/')
            character = L'\\';

    const auto length = GetFullPathNameW (wide.c_str(), 0, nullptr, nullptr);

    if (length == 0)
        throw HostError ("cannot make '" + utf8 + "' an absolute path: " + lastErrorText());

    std::wstring full (length, L'\0');
    const auto written = GetFullPathNameW (wide.c_str(), length, full.data(), nullptr);

    if (written == 0 || written >= length)
        throw HostError ("cannot make '" + utf8 + "' an absolute path: " + lastErrorText());

    full.resize (written);
    return full;
}

using EntryFunction = bool (PLUGIN_API*)();
} // namespace

std::string architectureFolder()
{
#if defined(_M_ARM64) || defined(__aarch64__)
    return "arm64-win";
#elif defined(_M_X64) || defined(__x86_64__)
    return "x86_64-win";
#else
    return "x86-win";
#endif
}

std::string binaryExtension()
{
    return ".vst3";
}

void* open (const std::string& binaryPath)
{
    // The module's own folder is searched for anything it loads in turn.
    if (auto* handle = LoadLibraryExW (absoluteNativePath (binaryPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
        return handle;

    throw HostError ("cannot load '" + binaryPath + "': " + lastErrorText());
}

void* findFunction (void* handle, const char* name)
{
    // GetProcAddress returns a generic function pointer; the caller casts it to
    // the signature the VST 3 SDK gives the entry point.
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
}

const char* const entryFunctionName = "InitDll";
const char* const exitFunctionName = "ExitDll";

bool enter (void*, void* entryFunction)
{
    return reinterpret_cast<EntryFunction> (entryFunction)();
}

void leave (void* exitFunction)
{
    reinterpret_cast<EntryFunction> (exitFunction)();
}

void close (void* handle)
{
    FreeLibrary (static_cast<HMODULE> (handle));
}

} // namespace vst3host::library
