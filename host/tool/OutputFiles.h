#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vst3host::tool
{

/** Throws vst3host::HostError unless the folder `path` (UTF-8) lies in can be
    written to. */
void checkFolderIsWritable (const std::string& path);

/** A new, empty file beside the path a result goes to, under a unique temporary
    name (the path + ".partial-XXXXXX"), so that the final rename stays on one
    file system. It gets the permissions a new file gets. */
struct FileBeside
{
    std::string temporaryPath;
    int descriptor = -1;
};

/** Creates the file beside `path`; throws vst3host::HostError if it cannot. */
FileBeside createFileBeside (const std::string& path);

/** Renames a finished temporary file to `path`, replacing any file there in one
    step (an old file stays whole until the new one takes its place). On
    failure it removes the temporary file and throws vst3host::HostError. */
void moveIntoPlace (const std::string& temporaryPath, const std::string& path);

/** Writes the bytes to a file beside `path` and renames it into place when it
    is complete; on any failure no file is left behind (and a file already at
    `path` is left alone) and vst3host::HostError is thrown. */
void writeWholeFile (const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace vst3host::tool
