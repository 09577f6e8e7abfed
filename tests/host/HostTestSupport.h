#pragma once

#include "HostModule.h"
#include "HostPlugin.h"
#include "HostProcess.h"

#include "../ToneReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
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
/** One of the plug-in's six parameters as the product defines it. */
struct ParameterRow
{
    const char* id;
    const char* title;
    float minimum, maximum, defaultValue;
    const char* units;
};

const std::array<ParameterRow, 6>& parameterTable();
const ParameterRow& parameterRow (const std::string& id);

/** JUCE's default VST 3 parameter number: the 32-bit string hash of the ID
    (h = h * 31 + c, wrapping) with the top bit cleared. */
Steinberg::Vst::ParamID parameterNumber (const std::string& id);

/** The number of the bypass parameter the VST 3 client adds ('byps'). */
constexpr Steinberg::Vst::ParamID bypassNumber = 0x62797073;

/** The host's normalised value of a value in the parameter's own unit: the
    position in its linear range, computed in float as the parameter does. */
double normalisedValue (const ParameterRow& row, float value);

//==============================================================================
/** The six values in their own units; the defaults unless set otherwise. */
using TestSettings = ::TestSettings;

/** Adds a point for each of the six parameters to the host's changes. */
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

} // namespace hosttest
