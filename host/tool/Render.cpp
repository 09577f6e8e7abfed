#include "Render.h"

#include "HostPlugin.h"
#include "HostProcess.h"
#include "WavFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace vst3host::tool
{

using namespace Steinberg;

namespace
{
std::optional<double> parseNumber (const std::string& text)
{
    if (text.empty())
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    if (end != text.c_str() + text.size() || errno != 0 || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c)
                    { return static_cast<char> (std::tolower (c)); });
    return text;
}

/** JUCE-built plug-ins number their parameters by the Java-style hash of their
    string ID with the top bit cleared, so the ID a developer knows finds them. */
Vst::ParamID numberForStringId (const std::string& id)
{
    uint32 hash = 0;

    for (const auto c : id)
        hash = hash * 31u + static_cast<unsigned char> (c);

    return hash & 0x7fffffffu;
}

const ParameterInfo& findParameter (const std::vector<ParameterInfo>& parameters, const std::string& name)
{
    // A parameter number, decimal or hexadecimal (0x...).
    if (! name.empty() && std::isdigit (static_cast<unsigned char> (name.front())))
    {
        errno = 0;
        char* end = nullptr;
        const auto number = std::strtoull (name.c_str(), &end, 0);

        if (end == name.c_str() + name.size() && errno == 0)
            for (const auto& parameter : parameters)
                if (parameter.id == number)
                    return parameter;
    }

    for (const auto& parameter : parameters)
        if (parameter.id == numberForStringId (name))
            return parameter;

    for (const auto& parameter : parameters)
        if (lowerCase (parameter.title) == lowerCase (name))
            return parameter;

    std::string known;

    for (const auto& parameter : parameters)
        known += (known.empty() ? "\"" : ", \"") + parameter.title + "\"";

    throw HostError ("the plug-in has no parameter '" + name + "' (its parameters: " + known + ")");
}

std::string directoryOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string describe (double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

struct Setting
{
    Vst::ParamID id;
    Vst::ParamValue normalised;
    std::string description;
};
} // namespace

void render (const RenderOptions& options, std::ostream& out)
{
    if (options.blockSize < 1 || options.blockSize > 65536)
        throw HostError ("--block must be between 1 and 65536 samples");

    if (options.sampleRate && ! (*options.sampleRate >= 8000.0 && *options.sampleRate <= 768000.0))
        throw HostError ("--rate must be between 8000 and 768000 Hz");

    if (options.seconds && ! (*options.seconds > 0.0 && *options.seconds <= 3600.0))
        throw HostError ("--seconds must be more than 0 and at most 3600");

    if (options.inputPath && options.seconds)
        throw HostError ("give either --in or --seconds, not both");

    if (access (directoryOf (options.outputPath).c_str(), W_OK) != 0)
        throw HostError ("cannot write into the folder of '" + options.outputPath + "'");

    // The input: a sound file (mono is fed to both channels) or silence.
    Audio input;

    if (options.inputPath)
    {
        input = readAudioFile (*options.inputPath);

        if (input.channels.size() > 2)
            throw HostError ("'" + *options.inputPath + "' has " + std::to_string (input.channels.size())
                             + " channels; the plug-in takes mono or stereo");

        if (options.sampleRate && *options.sampleRate != input.sampleRate)
            throw HostError ("'" + *options.inputPath + "' is at " + describe (input.sampleRate)
                             + " Hz, not the " + describe (*options.sampleRate) + " Hz asked for (the host does not resample)");

        if (input.channels.size() == 1)
            input.channels.push_back (input.channels.front());
    }
    else
    {
        input.sampleRate = options.sampleRate.value_or (RenderOptions::defaultSampleRate);
        const auto frames = static_cast<std::size_t> (std::llround (options.seconds.value_or (RenderOptions::defaultSeconds) * input.sampleRate));
        input.channels.assign (2, std::vector<float> (frames, 0.0f));
    }

    Module module (options.bundlePath);
    auto host = owned (new vst3host::HostContext());
    Plugin plugin (module, host);

    // Parameter settings in the parameter's own unit, converted by the plug-in's
    // controller into the normalised values a host sends.
    const auto parameters = plugin.parameters();
    std::vector<Setting> settings;

    for (const auto& [name, valueText] : options.settings)
    {
        const auto& parameter = findParameter (parameters, name);
        const auto range = plugin.displayedRange (parameter.id);

        if (range)
        {
            const auto value = parseNumber (valueText);

            if (! value)
                throw HostError ("--set " + name + "=" + valueText + ": the value is not a number");

            const auto low = std::min (range->first, range->second);
            const auto high = std::max (range->first, range->second);

            if (*value < low || *value > high)
                throw HostError ("--set " + name + "=" + valueText + ": \"" + parameter.title + "\" goes from "
                                 + plugin.textForValue (parameter.id, 0.0) + " to " + plugin.textForValue (parameter.id, 1.0)
                                 + parameter.units);
        }

        const auto normalised = plugin.valueForText (parameter.id, valueText);

        if (! normalised)
            throw HostError ("--set " + name + "=" + valueText + ": the plug-in does not accept this value for \"" + parameter.title + "\"");

        settings.push_back ({ parameter.id, *normalised, "" });
    }

    if (options.bypass)
    {
        const auto bypass = std::find_if (parameters.begin(), parameters.end(), [] (const auto& parameter)
                                          { return (parameter.flags & Vst::ParameterInfo::kIsBypass) != 0; });

        if (bypass == parameters.end())
            throw HostError ("--bypass: the plug-in has no bypass parameter");

        settings.push_back ({ bypass->id, 1.0, "" });
    }

    // The controller learns the values as it would from the host's automation.
    for (auto& setting : settings)
    {
        plugin.controller().setParamNormalized (setting.id, setting.normalised);

        const auto parameter = std::find_if (parameters.begin(), parameters.end(), [&] (const auto& p)
                                             { return p.id == setting.id; });
        setting.description = parameter->title + " = " + plugin.textForValue (setting.id, setting.normalised) + parameter->units;
    }

    plugin.startStereoProcessing (input.sampleRate, options.blockSize, Vst::kOffline);

    const auto inputBuses = plugin.buses (Vst::kAudio, Vst::kInput);
    const auto outputBuses = plugin.buses (Vst::kAudio, Vst::kOutput);

    if (inputBuses.empty() || outputBuses.empty() || inputBuses.front().channelCount != 2 || outputBuses.front().channelCount != 2)
        throw HostError ("the plug-in does not offer a stereo input and a stereo output bus");

    ProcessBuffers buffers (2, 2, options.blockSize, input.sampleRate);
    ParameterChanges changes;

    // The settings travel with the first block, as a host's automation does.
    for (const auto& setting : settings)
        changes.add (setting.id, 0, setting.normalised);

    Audio output;
    output.sampleRate = input.sampleRate;
    output.channels.assign (2, std::vector<float> (input.numFrames(), 0.0f));

    const auto totalFrames = input.numFrames();

    for (std::size_t start = 0; start < totalFrames; start += static_cast<std::size_t> (options.blockSize))
    {
        const auto frames = std::min (static_cast<std::size_t> (options.blockSize), totalFrames - start);

        for (int channel = 0; channel < 2; ++channel)
            std::copy_n (input.channels[static_cast<std::size_t> (channel)].begin() + static_cast<std::ptrdiff_t> (start),
                         frames,
                         buffers.input (channel));

        const auto result = buffers.process (plugin.processor(), static_cast<int> (frames), start == 0 ? &changes : nullptr);

        if (result != kResultOk)
            throw HostError ("the plug-in refused to process the block at frame " + std::to_string (start));

        for (int channel = 0; channel < 2; ++channel)
            std::copy_n (buffers.output (channel),
                         frames,
                         output.channels[static_cast<std::size_t> (channel)].begin() + static_cast<std::ptrdiff_t> (start));
    }

    plugin.stopProcessing();

    writeWavFile (options.outputPath, output);

    out << "Wrote " << options.outputPath << ": " << totalFrames << " frames, 2 channels, " << describe (output.sampleRate)
        << " Hz, 32-bit float, blocks of " << options.blockSize << "\n";

    for (const auto& setting : settings)
        out << "  " << setting.description << "\n";
}

} // namespace vst3host::tool
