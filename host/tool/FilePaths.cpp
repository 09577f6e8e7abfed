/*
 * Opens, removes and splits paths held as UTF-8. On Windows the file calls turn the path into
 * UTF-16 first; elsewhere its bytes go to the C library unchanged.
 */
#include "FilePaths.h"

#include "HostModule.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace vst3host::tool
{

#if defined(_WIN32)
std::string toUtf8 (const wchar_t* wide)
{
    if (wide == nullptr || *wide == L'\0')
        return {};

    // With a length of -1 the count includes the terminating null.
    const auto length = WideCharToMultiByte (CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);

    // Zero means the conversion failed, and 1 would be the terminator alone.
    if (length <= 1)
        return {};

    // Has room for the terminator, which the second call writes too and pop_back then drops.
    std::string utf8 (static_cast<std::size_t> (length), '\0');
    WideCharToMultiByte (CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}
#endif

std::FILE* openFile (const std::string& path, const char* mode)
{
#if defined(_WIN32)
    return _wfopen (toWide (path).c_str(), toWide (mode).c_str());
#else
    return std::fopen (path.c_str(), mode);
#endif
}

bool removeFile (const std::string& path)
{
#if defined(_WIN32)
    return _wremove (toWide (path).c_str()) == 0;
#else
    return std::remove (path.c_str()) == 0;
#endif
}

std::string folderOf (const std::string& path)
{
#if defined(_WIN32)
    const auto slash = path.find_last_of ("/\\");
#else
    const auto slash = path.find_last_of ('/');
#endif

    if (slash == std::string::npos)
        return ".";

    // A slash at index 0 is kept as the root: "/a.wav" gives "/", while "out/a.wav" gives "out".
    return slash == 0 ? path.substr (0, 1) : path.substr (0, slash);
}

} // namespace vst3host::tool
