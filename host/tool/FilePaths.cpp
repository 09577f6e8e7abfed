#include "FilePaths.h"

#include "HostModule.h"

#include <filesystem>
#include <memory>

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

std::string toUtf8 (const wchar_t* wide)
{
    if (wide == nullptr || *wide == L'\0')
        return {};

    // With a length of -1 the count includes the terminating null.
    const auto length = WideCharToMultiByte (CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);

    if (length <= 1)
        return {};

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

std::vector<std::uint8_t> readWholeFile (const std::string& path, std::size_t maxBytes)
{
    struct Closer
    {
        void operator() (std::FILE* file) const { std::fclose (file); }
    };

    std::error_code error;

    // A folder opens for reading on some systems.
    if (std::filesystem::is_directory (std::filesystem::u8path (path), error))
        throw HostError ("cannot read '" + path + "': it is a folder");

    std::unique_ptr<std::FILE, Closer> file (openFile (path, "rb"));

    if (file == nullptr)
        throw HostError ("cannot read '" + path + "'");

    const auto end = std::fseek (file.get(), 0, SEEK_END) == 0 ? std::ftell (file.get()) : -1L;

    if (end < 0)
        throw HostError ("cannot read '" + path + "'");

    const auto size = static_cast<std::size_t> (end);

    if (size > maxBytes)
        throw HostError ("'" + path + "' is " + std::to_string (size) + " bytes, more than the " + std::to_string (maxBytes) + " expected");

    std::vector<std::uint8_t> bytes (size);
    std::rewind (file.get());

    if (std::fread (bytes.data(), 1, size, file.get()) != size)
        throw HostError ("cannot read all of '" + path + "'");

    return bytes;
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

    return slash == 0 ? path.substr (0, 1) : path.substr (0, slash);
}

} // namespace vst3host::tool
