/*
 * Moves audio between sound files and per-channel float vectors through libsndfile, which handles
 * samples interleaved by frame. Reading loads the whole file or throws. Writing goes to a
 * temporary file beside the target, which must be closed before it is either renamed into place or
 * removed. The unique_ptr alias closes a sound file on the paths that leave early.
 */
#include "WavFiles.h"

#include "FilePaths.h"
#include "HostModule.h"
#include "OutputFiles.h"

#include <memory>

#include <sndfile.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vst3host::tool
{

namespace
{
struct SoundFileCloser
{
    void operator() (SNDFILE* file) const { sf_close (file); }
};

using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// On Windows the file is opened by its UTF-16 path: sf_open's narrow path is
// not read as UTF-8 by every libsndfile.
SNDFILE* openForReading (const std::string& path, SF_INFO& info)
{
#if defined(_WIN32)
    return sf_wchar_open (toWide (path).c_str(), SFM_READ, &info);
#else
    return sf_open (path.c_str(), SFM_READ, &info);
#endif
}
} // namespace

Audio readAudioFile (const std::string& path)
{
    SF_INFO info {};
    SoundFile file (openForReading (path, info));

    if (file == nullptr)
        throw HostError ("cannot read '" + path + "': " + sf_strerror (nullptr));

    // From here on there is at least one channel and a positive rate, which callers can rely on.
    if (info.channels < 1 || info.samplerate <= 0)
        throw HostError ("'" + path + "' holds no usable audio");

    const auto numChannels = static_cast<std::size_t> (info.channels);
    const auto numFrames = static_cast<std::size_t> (info.frames);
    std::vector<float> interleaved (numFrames * numChannels);

    // The readf call counts frames, not samples, and converts the file's own sample format to
    // float.
    const auto framesRead = sf_readf_float (file.get(), interleaved.data(), static_cast<sf_count_t> (numFrames));

    // A short read is an error, so a truncated file does not pass as one that ends in silence.
    if (framesRead != static_cast<sf_count_t> (numFrames))
        throw HostError ("cannot read all of '" + path + "': " + sf_strerror (file.get()));

    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.channels.assign (numChannels, std::vector<float> (numFrames));

    // Sample c of frame f lies at f * channels + c: in a stereo file, frame 3 of the right channel
    // is at 3 * 2 + 1 = 7.
    for (std::size_t frame = 0; frame < numFrames; ++frame)
        for (std::size_t channel = 0; channel < numChannels; ++channel)
            audio.channels[channel][frame] = interleaved[frame * numChannels + channel];

    return audio;
}

void writeWavFile (const std::string& path, const Audio& audio)
{
    if (audio.channels.empty())
        throw HostError ("no audio to write to '" + path + "'");

    const auto numChannels = audio.channels.size();
    const auto numFrames = audio.numFrames();

    const auto beside = createFileBeside (path);
    const auto& temporary = beside.temporaryPath;
    const auto descriptor = beside.descriptor;

    // Removes the temporary file and throws, so it does not return. The sound file has to be
    // closed before the call, as Windows does not normally delete an open file.
    auto fail = [&temporary] (const std::string& message)
    {
        removeFile (temporary);
        throw HostError (message);
    };

    SF_INFO info {};
    info.samplerate = static_cast<int> (audio.sampleRate);
    info.channels = static_cast<int> (numChannels);
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    // libsndfile closes the descriptor with the file (last argument true).
    SoundFile file (sf_open_fd (descriptor, SFM_WRITE, &info, SF_TRUE));

    if (file == nullptr)
    {
        close (descriptor);
        fail ("cannot write '" + path + "': " + sf_strerror (nullptr));
    }

    std::vector<float> interleaved (numFrames * numChannels);

    for (std::size_t frame = 0; frame < numFrames; ++frame)
        for (std::size_t channel = 0; channel < numChannels; ++channel)
            interleaved[frame * numChannels + channel] = audio.channels[channel][frame];

    // Float samples go into a float format, so they are neither rounded nor clipped to -1..1.
    const auto written = sf_writef_float (file.get(), interleaved.data(), static_cast<sf_count_t> (numFrames));

    if (written != static_cast<sf_count_t> (numFrames))
    {
        // The message is copied first, because the handle it is asked from is gone after the
        // reset.
        const std::string reason = sf_strerror (file.get());
        file.reset();
        fail ("cannot write all of '" + path + "': " + reason);
    }

    // Closing completes the file and can itself fail, so it is done by hand to see the result. The
    // release keeps the unique_ptr from closing the file a second time.
    if (sf_close (file.release()) != 0)
        fail ("cannot finish writing '" + path + "'");

    // moveIntoPlace removes the temporary file itself if the rename fails, so fail is not needed
    // here.
    moveIntoPlace (temporary, path);
}

} // namespace vst3host::tool
