/*
 * Runs one editor session: it checks the options, loads the plug-in, applies the settings, opens
 * the window, runs its event loop and saves the picture if one was asked for.
 */
#include "Editor.h"

#include "HostEditorWindow.h"
#include "OutputFiles.h"
#include "Settings.h"

#include <chrono>
#include <cmath>

namespace vst3host::tool
{

void showEditor (const EditorOptions& options, std::ostream& out)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (! (options.seconds >= 0.0 && options.seconds <= 86400.0))
        throw HostError ("--seconds must be from 0 to 86400");

    if (options.screenshotPath)
        checkFolderIsWritable (*options.screenshotPath);

    Module module (options.bundlePath);
    auto host = owned (new HostContext());
    Plugin plugin (module, host);

    // Settings reach the controller, which the editor shows, as a host's do.
    for (const auto& setting : resolveSettings (plugin, plugin.parameters(), options.settings))
        plugin.controller().setParamNormalized (setting.id, setting.normalised);

    EditorWindow window (plugin);
    const auto size = window.size();
    out << "Editor: " << size.getWidth() << " x " << size.getHeight() << " pixels in a " << EditorWindow::platformType()
        << " window\n";

    // Rounds to whole milliseconds, so 1.25 s becomes 1250. The upper limit of 86400 s gives
    // 86,400,000, which fits even a 32-bit long.
    window.runEventLoop (std::chrono::milliseconds (std::lround (options.seconds * 1000.0)));

    if (options.screenshotPath)
    {
        writeWholeFile (*options.screenshotPath, encodePng (window.capture()));
        out << "Screenshot: " << *options.screenshotPath << "\n";
    }
}

} // namespace vst3host::tool
