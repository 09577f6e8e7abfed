#pragma once

// The tool keeps every path as UTF-8 in a std::string. These open, remove and
// rename files by such a path on every system: on Windows through the wide
// (UTF-16) file functions, since the narrow ones read the path in the ANSI code
// page and cannot name most non-ASCII files.

#include "HostLibrary.h"

#include <cstdio>
#include <string>

namespace vst3host::tool
{

#if defined(_WIN32)
using library::toWide;

/** UTF-16 (as Windows hands out command lines and paths) to UTF-8. */
std::string toUtf8 (const wchar_t* wide);
#endif

/** std::fopen for a UTF-8 path; nullptr if the file cannot be opened. */
std::FILE* openFile (const std::string& path, const char* mode);

/** Removes a file by its UTF-8 path; false if it cannot. */
bool removeFile (const std::string& path);

/** The folder a path lies in ("." for a bare name), cut at the last '/' or, on
    Windows, '\\' too. */
std::string folderOf (const std::string& path);

} // namespace vst3host::tool
