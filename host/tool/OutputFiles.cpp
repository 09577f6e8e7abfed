#include "OutputFiles.h"

#include "FilePaths.h"
#include "HostModule.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cerrno>
#include <io.h>
#include <random>
#include <share.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vst3host::tool
{

void checkFolderIsWritable (const std::string& path)
{
    const auto folder = folderOf (path);

#if defined(_WIN32)
    const auto writable = _waccess (toWide (folder).c_str(), 2) == 0;
#else
    const auto writable = access (folder.c_str(), W_OK) == 0;
#endif

    if (! writable)
        throw HostError ("cannot write into the folder of '" + path + "'");
}

FileBeside createFileBeside (const std::string& path)
{
#if defined(_WIN32)
    // mkstemp's Windows counterparts take the path in the ANSI code page: the
    // unique name is made here and the file created with the wide function,
    // failing if the name is taken.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick (0, sizeof (letters) - 2);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        FileBeside file { path + ".partial-" };

        for (int i = 0; i < 6; ++i)
            file.temporaryPath += letters[pick (device)];

        const auto status = _wsopen_s (&file.descriptor,
                                       toWide (file.temporaryPath).c_str(),
                                       _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY,
                                       _SH_DENYNO,
                                       _S_IREAD | _S_IWRITE);

        if (status == 0)
            return file;

        if (status != EEXIST)
            break;
    }

    throw HostError ("cannot create a file beside '" + path + "'");
#else
    FileBeside file { path + ".partial-XXXXXX" };
    file.descriptor = mkstemp (file.temporaryPath.data());

    if (file.descriptor < 0)
        throw HostError ("cannot create a file beside '" + path + "'");

    // mkstemp makes the file private; give it the permissions a new file gets.
    const auto mask = umask (0);
    umask (mask);
    fchmod (file.descriptor, 0666 & ~mask);

    return file;
#endif
}

void moveIntoPlace (const std::string& temporaryPath, const std::string& path)
{
    // One step that replaces the old file: whoever opens the path finds either
    // the old file or the new one, whole, and a failure leaves the old one.
#if defined(_WIN32)
    const auto moved = MoveFileExW (toWide (temporaryPath).c_str(),
                                    toWide (path).c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       != 0;
#else
    const auto moved = std::rename (temporaryPath.c_str(), path.c_str()) == 0;
#endif

    if (! moved)
    {
        removeFile (temporaryPath);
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
        removeFile (file.temporaryPath);
        throw HostError ("cannot write '" + path + "'");
    }

    const auto written = std::fwrite (bytes.data(), 1, bytes.size(), stream);

    if (std::fclose (stream) != 0 || written != bytes.size())
    {
        removeFile (file.temporaryPath);
        throw HostError ("cannot write all of '" + path + "'");
    }

    moveIntoPlace (file.temporaryPath, path);
}

} // namespace vst3host::tool
