#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vst3host::tool
{

/** A parameter taking the values from, from + step, ... up to to, one a block. */
struct Sweep
{
    std::string name;
    double from = 0, to = 0, step = 1;
};

struct RenderOptions
{
    std::string bundlePath, outputPath;
    std::optional<std::string> inputPath;
    std::optional<std::string> presetPath; ///< a .vstpreset loaded before the settings
    std::optional<double> seconds, sampleRate;
    int blockSize = 512;
    std::vector<std::pair<std::string, std::string>> settings; ///< --set ID=VALUE, in order
    bool bypass = false;
    std::optional<Sweep> sweep;

    static constexpr double defaultSeconds = 2.0;
    static constexpr double defaultSampleRate = 48000.0;
};

/** `vst3host render`: streams audio through the module block by block and writes
    the result as a 32-bit float WAV file. Throws vst3host::HostError on failure,
    leaving no output file behind. Reports what it did on `out`. */
void render (const RenderOptions& options, std::ostream& out);

} // namespace vst3host::tool
