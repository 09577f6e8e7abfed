/*
 * Streams a sound file or silence through one plug-in instance offline and collects the result in
 * memory before any of it reaches disk. The options, the input and the preset are checked first,
 * so that a bad request fails before the module is loaded. Values then build up in a fixed order:
 * preset, settings, bypass, sweep. The settings, bypass and sweep go to the processor as parameter
 * changes at the start of a block. The WAV file is written once the last block has succeeded, and
 * the report on the stream follows it.
 */
#include "Render.h"

#include "HostPlugin.h"
#include "HostProcess.h"
#include "OutputFiles.h"
#include "PresetFiles.h"
#include "Settings.h"
#include "WavFiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace vst3host::tool
{

using namespace Steinberg;

namespace
{
// The default stream format drops trailing zeros, so 48000.0 reads "48000" where std::to_string
// would give "48000.000000".
std::string describe (double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}
} // namespace

void render (const RenderOptions& options, std::ostream& out)
{
    if (options.blockSize < 1 || options.blockSize > 65536)
        throw HostError ("--block must be between 1 and 65536 samples");

    // The range is tested in the positive and then negated, so that NaN, for which both
    // comparisons are false, is rejected too. The same holds for the seconds below.
    if (options.sampleRate && ! (*options.sampleRate >= 8000.0 && *options.sampleRate <= 768000.0))
        throw HostError ("--rate must be between 8000 and 768000 Hz");

    if (options.seconds && ! (*options.seconds > 0.0 && *options.seconds <= 3600.0))
        throw HostError ("--seconds must be more than 0 and at most 3600");

    if (options.inputPath && options.seconds)
        throw HostError ("give either --in or --seconds, not both");

    // An unwritable folder is reported now, not after a long render.
    checkFolderIsWritable (options.outputPath);

    // The input: a sound file (mono is fed to both channels) or silence.
    Audio input;

    if (options.inputPath)
    {
        input = readAudioFile (*options.inputPath);

        if (input.channels.size() > 2)
            throw HostError ("'" + *options.inputPath + "' has " + std::to_string (input.channels.size())
                             + " channels; the plug-in takes mono or stereo");

        // The rates must match exactly; without --rate the file's own rate is used for the whole
        // render.
        if (options.sampleRate && *options.sampleRate != input.sampleRate)
            throw HostError ("'" + *options.inputPath + "' is at " + describe (input.sampleRate)
                             + " Hz, not the " + describe (*options.sampleRate) + " Hz asked for (the host does not resample)");

        // readAudioFile gives at least one channel and the check above allows at most two, so
        // after this copy there are exactly two, as the block loop needs.
        if (input.channels.size() == 1)
            input.channels.push_back (input.channels.front());
    }
    else
    {
        input.sampleRate = options.sampleRate.value_or (RenderOptions::defaultSampleRate);
        // Rounded to the nearest whole frame: 2.0 s at 48000 Hz gives 96000 frames, and 0.0001 s
        // at 8000 Hz (0.8 frames) gives 1.
        const auto frames = static_cast<std::size_t> (std::llround (options.seconds.value_or (RenderOptions::defaultSeconds) * input.sampleRate));
        input.channels.assign (2, std::vector<float> (frames, 0.0f));
    }

    // A preset file is read and checked before the module is loaded.
    std::optional<Preset> preset;

    if (options.presetPath)
        preset = readPresetFile (*options.presetPath);

    Module module (options.bundlePath);
    auto host = owned (new vst3host::HostContext());
    Plugin plugin (module, host);
    const auto parameters = plugin.parameters();

    // The preset's values, as the controller holds them once it is loaded.
    std::vector<std::string> presetValues;

    if (preset)
    {
        // The preset goes in before the settings, so a setting overrides the preset's value for
        // the same parameter.
        loadPresetFile (plugin, *preset, *options.presetPath);

        // The texts are taken here because the controller's values change once the settings below
        // are applied.
        for (const auto& parameter : parameters)
            presetValues.push_back (describeValue (plugin, parameter));
    }

    // Parameter settings in the parameter's own unit, converted by the plug-in's
    // controller into the normalised values a host sends.
    auto settings = resolveSettings (plugin, parameters, options.settings);

    if (options.bypass)
    {
        // The bypass parameter is recognised by its VST 3 flag, since its title and ID differ
        // between plug-ins.
        const auto bypass = std::find_if (parameters.begin(), parameters.end(), [] (const auto& parameter)
                                          { return (parameter.flags & Vst::ParameterInfo::kIsBypass) != 0; });

        if (bypass == parameters.end())
            throw HostError ("--bypass: the plug-in has no bypass parameter");

        // Normalised 1.0 is bypass on. It goes last, so the controller ends up bypassed even if a
        // setting named the same parameter.
        settings.push_back ({ bypass->id, 1.0 });
    }

    // The controller learns the values as it would from the host's automation.
    std::vector<std::string> descriptions;

    for (const auto& setting : settings)
    {
        // This reaches the controller only; the processor gets the same values through the changes
        // sent with the first block.
        plugin.controller().setParamNormalized (setting.id, setting.normalised);

        // The search cannot fail: each ID in settings was taken from this same parameter list.
        const auto parameter = std::find_if (parameters.begin(), parameters.end(), [&] (const auto& p)
                                             { return p.id == setting.id; });
        descriptions.push_back (describeValue (plugin, *parameter, setting.normalised));
    }

    // A swept parameter's values, each resolved as --set resolves a value (the
    // steps are rounded to 9 decimals, so that -24 + 240 * 0.1 is 0, not 3.6e-15).
    std::vector<Setting> sweepValues;

    if (options.sweep)
    {
        const auto& sweep = *options.sweep;
        SettingTexts texts;

        // Each value is computed from k instead of being added to the last one, so rounding errors
        // do not pile up. The final value is held at the end point even when the step overshoots
        // it: 0 to 1 by 0.4 gives 0, 0.4, 0.8 and 1. The loop relies on a step above zero to get
        // there.
        for (double k = 0;; ++k)
        {
            const auto value = std::min (std::round ((sweep.from + k * sweep.step) * 1.0e9) / 1.0e9, sweep.to);
            std::ostringstream text;
            // The default of six digits would turn 12345.678 into 12345.7.
            text.precision (10);
            text << value;
            texts.push_back ({ sweep.name, text.str() });

            if (value >= sweep.to)
                break;
        }

        sweepValues = resolveSettings (plugin, parameters, texts);

        // Division rounded up, so a short last block counts: 1000 frames in blocks of 512 make
        // (1000 + 511) / 512 = 2 blocks.
        const auto blocks = (input.numFrames() + static_cast<std::size_t> (options.blockSize) - 1) / static_cast<std::size_t> (options.blockSize);

        // With fewer blocks than values the end of the sweep would never be heard, so this is an
        // error.
        if (blocks < sweepValues.size())
            throw HostError ("--sweep " + sweep.name + ": " + std::to_string (sweepValues.size()) + " values need as many blocks, and the render has "
                             + std::to_string (blocks));

        // The sweep has at least one value, because the loop above adds one before it tests for
        // the end, and all its values share one parameter.
        const auto parameter = std::find_if (parameters.begin(), parameters.end(), [&] (const auto& p)
                                             { return p.id == sweepValues.front().id; });
        descriptions.push_back (parameter->title + " swept from " + plugin.textForValue (parameter->id, sweepValues.front().normalised) + " to "
                                + plugin.textForValue (parameter->id, sweepValues.back().normalised) + parameter->units + ", "
                                + std::to_string (sweepValues.size()) + " values, one a block");
    }

    plugin.startStereoProcessing (input.sampleRate, options.blockSize, Vst::kOffline);

    const auto inputBuses = plugin.buses (Vst::kAudio, Vst::kInput);
    const auto outputBuses = plugin.buses (Vst::kAudio, Vst::kOutput);

    // The buffers and copies below assume exactly two channels each way on the first bus.
    if (inputBuses.empty() || outputBuses.empty() || inputBuses.front().channelCount != 2 || outputBuses.front().channelCount != 2)
        throw HostError ("the plug-in does not offer a stereo input and a stereo output bus");

    ProcessBuffers buffers (2, 2, options.blockSize, input.sampleRate);
    ParameterChanges changes;

    // The settings travel with the first block, as a host's automation does, and
    // each value of a sweep with a block of its own.
    for (const auto& setting : settings)
        changes.add (setting.id, 0, setting.normalised);

    // The first sweep value shares block 0 with the settings, so the loop below sends sweep values
    // from block 1 on.
    if (! sweepValues.empty())
        changes.add (sweepValues.front().id, 0, sweepValues.front().normalised);

    ParameterChanges sweepChange;

    Audio output;
    output.sampleRate = input.sampleRate;
    // The output is exactly as long as the input: no extra frames are rendered for a tail, and no
    // latency is taken off.
    output.channels.assign (2, std::vector<float> (input.numFrames(), 0.0f));

    const auto totalFrames = input.numFrames();

    for (std::size_t start = 0; start < totalFrames; start += static_cast<std::size_t> (options.blockSize))
    {
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488.
        const auto frames = std::min (static_cast<std::size_t> (options.blockSize), totalFrames - start);

        for (int channel = 0; channel < 2; ++channel)
            std::copy_n (input.channels[static_cast<std::size_t> (channel)].begin() + static_cast<std::ptrdiff_t> (start),
                         frames,
                         buffers.input (channel));

        const auto block = start / static_cast<std::size_t> (options.blockSize);
        // A null pointer means that the block brings no parameter changes.
        ParameterChanges* blockChanges = block == 0 ? &changes : nullptr;

        // With three sweep values, block 0 uses changes, blocks 1 and 2 send the second and third
        // value here, and later blocks send nothing.
        if (block > 0 && block < sweepValues.size())
        {
            // The one object is reused, so the previous block's value has to be cleared or it
            // would be sent again.
            sweepChange.clear();
            sweepChange.add (sweepValues[block].id, 0, sweepValues[block].normalised);
            blockChanges = &sweepChange;
        }

        const auto result = buffers.process (plugin.processor(), static_cast<int> (frames), blockChanges);

        // One refused block ends the render; nothing has been written to the output path yet.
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

    if (preset)
    {
        out << "  preset " << *options.presetPath << ":\n";

        for (const auto& value : presetValues)
            out << "    " << value << "\n";
    }

    for (const auto& description : descriptions)
        out << "  " << description << "\n";
}

} // namespace vst3host::tool
