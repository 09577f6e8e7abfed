#pragma once

// Running the vst3host tool as a user runs it, in a scratch folder per test,
// and reading what it writes.

#include "HostTestSupport.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace hosttest
{

/** What one run of the tool did. exitCode is -1 if it did not exit normally
    (a crash). */
struct ToolRun
{
    int exitCode = -1;
    std::string out, err;
};

/** A scratch folder per test, removed afterwards, and the tool run in it. */
class HostTool : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Runs the tool with the arguments, taking its standard output and error. */
    ToolRun run (const std::vector<std::string>& arguments) const;

    /** Files in the scratch folder other than the ones named. */
    std::vector<std::string> leftovers (const std::vector<std::string>& expected) const;

    std::filesystem::path folder;
};

/** A 32-bit float WAV file's rate and its first two channels. */
struct Wav
{
    int rate = 0;
    std::array<std::vector<float>, 2> channels;
};

/** Reads a WAV file the tool wrote; fails the test unless it has the expected
    number of channels in 32-bit float. */
Wav readWav (const std::filesystem::path& path, int expectedChannels);

void writeWav (const std::filesystem::path& path, int rate, const std::vector<std::vector<float>>& channels);

std::string readWhole (const std::filesystem::path& path);

/** Writes a file, making its folders. */
void makeFile (const std::filesystem::path& path, const std::string& content);

} // namespace hosttest
