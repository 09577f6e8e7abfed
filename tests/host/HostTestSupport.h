#pragma once

#include "HostModule.h"
#include "HostPlugin.h"
#include "HostProcess.h"

#include "Parameters.h"
#include "ToneReference.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hosttest
{

/** The freshly built bundle and the vst3host tool, as the build passes them in. */
std::string bundlePath();
std::string toolPath();

/** Loads the module once for the whole test run and unloads it at the end. */
class ModuleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

vst3host::Module& module();
Steinberg::FUnknown* hostContext();

/** A new instance (component + controller, connected), as a host creates it. */
std::unique_ptr<vst3host::Plugin> makePlugin();

//==============================================================================
/** A parameter as the plug-in defines it: an entry of its parameterTable. */
using ParameterRow = ::ParameterInfo;

/** The entry of the parameter with the given ID; throws if there is none. */
const ParameterRow& parameterRow (std::string_view id);

/** The entries in the byte order of their IDs, the order of a saved state. */
std::vector<const ParameterRow*> rowsInIdOrder();

/** The units text a host is given: JUCE's label, a space and the unit. */
std::string unitsText (const ParameterRow& row);

/** JUCE's default VST 3 parameter number: the 32-bit string hash of the ID
    (h = h * 31 + c, wrapping) with the top bit cleared. */
Steinberg::Vst::ParamID parameterNumber (std::string_view id);

/** The number of the bypass parameter the VST 3 client adds ('byps'). */
constexpr Steinberg::Vst::ParamID bypassNumber = 0x62797073;

/** The host's normalised value of a value in the parameter's own unit: the
    position in its linear range, computed in float as the parameter does. */
double normalisedValue (const ParameterRow& row, float value);

//==============================================================================
/** A value for every parameter in its own unit; the defaults unless set otherwise. */
using TestSettings = ::TestSettings;

/** Adds a point for each parameter to the host's changes. */
void addSettings (vst3host::ParameterChanges& changes, const TestSettings& settings, Steinberg::int32 sampleOffset = 0);

/** The audio the plug-in should produce for settings a host sent: the values as
    the parameters hold them after the host's normalised round trip
    (valueAfterHostChange), through the reference engine written from the
    formulas. Phases start at 0 and run on across blocks. */
class ToneReference
{
public:
    explicit ToneReference (double sampleRate) : engine (sampleRate) {}

    /** Processes the frames in place (left and right). */
    void process (const TestSettings& sent, float* left, float* right, std::size_t numFrames);

    void restart (double newSampleRate) { engine = ::ToneReference (newSampleRate); }

private:
    ::ToneReference engine;
};

/** The value a parameter holds after the host sent the normalised value of
    `value`: the float position in the linear range goes back to a value, which
    the parameter snaps to its 0.1 step (start + step * floor ((v - start) / step
    + 0.5), then clamped to the range); the audio thread's raw value is that
    value normalised and denormalised once more the same way. */
float valueAfterHostChange (const ParameterRow& row, float value);

//==============================================================================
enum class Signal
{
    silence,
    noise, ///< deterministic pseudo-random samples in [-0.5, 0.5)
    fullScaleSine ///< 997 Hz sine of amplitude 1
};

/** Test input for one channel, frames [start, start + numFrames). */
std::vector<float> makeSignal (Signal signal, std::size_t start, std::size_t numFrames, double sampleRate, int channel);

/** Succeeds if the two runs of samples are identical bit for bit; otherwise says
    where they first differ and how many differ. */
::testing::AssertionResult sameSamples (const std::vector<float>& actual, const std::vector<float>& expected);

//==============================================================================
/** A running stereo instance: the host's buffers, every frame that went in and
    came out so far, and the next input frames taken from a test signal. */
class StereoSession
{
public:
    StereoSession (double sampleRate, int maxSamplesPerBlock, Signal input = Signal::silence);
    ~StereoSession();

    vst3host::Plugin& plugin() { return *instance; }
    vst3host::ProcessBuffers& buffers() { return *hostBuffers; }

    /** Runs one block of the next numFrames input frames; asserts that the
        plug-in accepts it. */
    void run (int numFrames, vst3host::ParameterChanges* changes = nullptr);

    std::array<std::vector<float>, 2> in, out;
    double sampleRate;

private:
    Signal signal;
    std::unique_ptr<vst3host::Plugin> instance;
    std::unique_ptr<vst3host::ProcessBuffers> hostBuffers;
};

//==============================================================================
/** A block's automation: all six parameters move on every block. */
TestSettings automatedSettings (int block);

/** Whether a stream that automates bypass as well has it on in the block: on
    for three blocks, off for three. */
constexpr bool bypassedInBlock (int block) { return (block / 3) % 2 == 1; }

/** The host's audio side: blocks of noise, each with every parameter automated
    (and bypass too, if asked), each process call timed; what went in and came
    out is kept for the reference. Starts processing on construction and stops
    it, if it still runs, on destruction. */
class AudioStream
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr double blockSeconds = blockSize / sampleRate;

    enum class Bypass
    {
        never,
        automated
    };

    explicit AudioStream (vst3host::Plugin& plugin, Bypass bypass = Bypass::never);
    ~AudioStream();

    /** Whether the host's transport plays, as the process context says. */
    void setPlaying (bool playing);

    /** One process call; false if the plug-in refused it. */
    bool processNextBlock();

    /** Whether the output is the reference engine's for the same input and
        automation, bit for bit: a bypassed block is its input, and the tones
        wait through it. */
    ::testing::AssertionResult matchesReference() const;

    std::atomic<int> blocks { 0 };
    double worstSeconds = 0.0;

private:
    vst3host::Plugin& plugin;
    const Bypass bypass;
    vst3host::ProcessBuffers buffers { 2, 2, blockSize, sampleRate };
    vst3host::ParameterChanges changes;
    std::array<std::vector<float>, 2> in, out;
};

} // namespace hosttest
