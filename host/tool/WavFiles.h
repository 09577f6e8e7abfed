#pragma once

#include <string>
#include <vector>

namespace vst3host::tool
{

/** Audio as the tool handles it: per-channel 32-bit float samples. */
struct Audio
{
    double sampleRate = 0;
    std::vector<std::vector<float>> channels;

    std::size_t numFrames() const { return channels.empty() ? 0 : channels.front().size(); }
};

/** Reads a sound file with libsndfile. Throws vst3host::HostError if it cannot. */
Audio readAudioFile (const std::string& path);

/** Writes a 32-bit float WAV file so that every sample arrives unchanged.
    The file is written beside the target under a temporary name and renamed
    into place only when it is complete; on any failure no file is left behind
    and vst3host::HostError is thrown. */
void writeWavFile (const std::string& path, const Audio& audio);

} // namespace vst3host::tool
