/*
 * Drives the command-line tool through the shell and moves text and WAV data between disk and
 * memory for the tests. SetUp makes the scratch folder that run, leftovers and the tests share
 * through the folder member, and TearDown deletes it with its contents. A run captures both output
 * streams in files inside that folder, reads them back and removes them, so a later call to
 * leftovers sees just what the tool or the test left there.
 */
#include "HostToolSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace hosttest
{
namespace fs = std::filesystem;

namespace
{
// Single quotes keep the shell from expanding anything. A quote inside the text closes the string,
// adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string shellQuoted (const std::string& text)
{
    std::string quoted = "'";

    for (const auto c : text)
        quoted += (c == '\'') ? std::string ("'\\''") : std::string (1, c);

    return quoted + "'";
}
} // namespace

std::string readWhole (const fs::path& path)
{
    std::ifstream stream (path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void makeFile (const fs::path& path, const std::string& content)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary) << content;
}

//==============================================================================
void HostTool::SetUp()
{
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // folder is set from it only after success.
    auto pattern = (fs::temp_directory_path() / "vst3host-test-XXXXXX").string();
    ASSERT_NE (mkdtemp (pattern.data()), nullptr);
    folder = pattern;
}

void HostTool::TearDown()
{
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all (folder, ignored);
}

ToolRun HostTool::run (const std::vector<std::string>& arguments) const
{
    std::string command = shellQuoted (toolPath());

    for (const auto& argument : arguments)
        command += " " + shellQuoted (argument);

    const auto outPath = folder / "tool.out", errPath = folder / "tool.err";
    command += " >" + shellQuoted (outPath.string()) + " 2>" + shellQuoted (errPath.string());

    ToolRun result;
    const auto status = std::system (command.c_str());
    // std::system returns a wait status, not the exit code, and WEXITSTATUS has a meaning only
    // when WIFEXITED holds.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.out = readWhole (outPath);
    result.err = readWhole (errPath);
    fs::remove (outPath);
    fs::remove (errPath);
    return result;
}

std::vector<std::string> HostTool::leftovers (const std::vector<std::string>& expected) const
{
    std::vector<std::string> names;

    for (const auto& entry : fs::recursive_directory_iterator (folder))
    {
        // Names are relative to the scratch folder, so a nested file must be expected with its
        // subfolder; folders themselves are not reported.
        const auto name = fs::relative (entry.path(), folder).string();

        if (entry.is_regular_file() && std::find (expected.begin(), expected.end(), name) == expected.end())
            names.push_back (name);
    }

    return names;
}

//==============================================================================
Wav readWav (const fs::path& path, int expectedChannels)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    EXPECT_NE (file, nullptr) << path;

    Wav wav;

    if (file == nullptr)
        return wav;

    // These checks don't stop the function, because a fatal assertion can't be used where a value
    // is returned.
    EXPECT_EQ (info.channels, expectedChannels);
    EXPECT_EQ (info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << "32-bit float WAV";
    wav.rate = info.samplerate;

    std::vector<float> interleaved (static_cast<std::size_t> (info.frames * info.channels));
    sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);

    // Splits the interleaved samples: in a stereo file, frame 3 of the right channel is at 3 * 2 +
    // 1 = 7. A mono file leaves channels[1] empty.
    for (sf_count_t frame = 0; frame < info.frames; ++frame)
        for (int channel = 0; channel < std::min (info.channels, 2); ++channel)
            wav.channels[static_cast<std::size_t> (channel)].push_back (interleaved[static_cast<std::size_t> (frame * info.channels + channel)]);

    return wav;
}

void writeWav (const fs::path& path, int rate, const std::vector<std::vector<float>>& channels)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = static_cast<int> (channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    ASSERT_NE (file, nullptr) << path;

    std::vector<float> interleaved;

    // The first channel sets the frame count, so there must be at least one channel and none may
    // be shorter than it.
    for (std::size_t frame = 0; frame < channels[0].size(); ++frame)
        for (const auto& channel : channels)
            interleaved.push_back (channel[frame]);

    sf_writef_float (file, interleaved.data(), static_cast<sf_count_t> (channels[0].size()));
    sf_close (file);
}

} // namespace hosttest
