#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vst3host::tool
{

struct EditorOptions
{
    std::string bundlePath;
    std::vector<std::pair<std::string, std::string>> settings; ///< --set ID=VALUE, in order
    std::optional<std::string> screenshotPath;
    double seconds = defaultSeconds;

    static constexpr double defaultSeconds = 1.0;
};

/** `vst3host editor`: opens the plug-in's editor in a window of its own, as a
    host does, with the settings given, runs the window's event loop for the
    time given and then, if asked, writes a PNG picture of the window as the
    editor painted it. Throws vst3host::HostError on failure. Reports what it did
    on `out`. */
void showEditor (const EditorOptions& options, std::ostream& out);

} // namespace vst3host::tool
