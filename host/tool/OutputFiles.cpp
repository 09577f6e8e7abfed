#include "OutputFiles.h"

#include "HostModule.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace vst3host::tool
{

void checkFolderIsWritable (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const auto folder = slash == std::string::npos ? std::string (".") : (slash == 0 ? std::string ("/") : path.substr (0, slash));

    if (access (folder.c_str(), W_OK) != 0)
        throw HostError ("cannot write into the folder of '" + path + "'");
}

FileBeside createFileBeside (const std::string& path)
{
    FileBeside file { path + ".partial-XXXXXX" };
    file.descriptor = mkstemp (file.temporaryPath.data());

    if (file.descriptor < 0)
        throw HostError ("cannot create a file beside '" + path + "'");

#if ! defined(_WIN32)
    // mkstemp makes the file private; give it the permissions a new file gets.
    const auto mask = umask (0);
    umask (mask);
    fchmod (file.descriptor, 0666 & ~mask);
#endif

    return file;
}

void moveIntoPlace (const std::string& temporaryPath, const std::string& path)
{
#if defined(_WIN32)
    // Windows' rename does not replace an existing file.
    std::remove (path.c_str());
#endif

    if (std::rename (temporaryPath.c_str(), path.c_str()) != 0)
    {
        std::remove (temporaryPath.c_str());
        throw HostError ("cannot move the finished file to '" + path + "'");
    }
}

void writeWholeFile (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const auto file = createFileBeside (path);
    auto* stream = fdopen (file.descriptor, "wb");

    if (stream == nullptr)
    {
        close (file.descriptor);
        std::remove (file.temporaryPath.c_str());
        throw HostError ("cannot write '" + path + "'");
    }

    const auto written = std::fwrite (bytes.data(), 1, bytes.size(), stream);

    if (std::fclose (stream) != 0 || written != bytes.size())
    {
        std::remove (file.temporaryPath.c_str());
        throw HostError ("cannot write all of '" + path + "'");
    }

    moveIntoPlace (file.temporaryPath, path);
}

} // namespace vst3host::tool
