/*
 * Drives a plug-in module through the VST 3 interfaces and works out which samples it must give.
 * The instances made here share one module, which the test environment loads before the tests and
 * releases after them. StereoSession and AudioStream feed an instance generated input and record
 * input and output side by side. AudioStream also sends settings that depend only on the block
 * number, so its check can compute them again afterwards and run ToneReference over the recorded
 * input. The reference first puts each setting through the rounding that a host's change
 * undergoes.
 */
#include "HostTestSupport.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <math.h>
#include <stdexcept>

namespace hosttest
{

using namespace Steinberg;

namespace
{
std::unique_ptr<vst3host::Module> loadedModule;
IPtr<vst3host::HostContext> hostApplication;
} // namespace

std::string bundlePath()
{
    return SONAVEL_TEST_BUNDLE;
}

std::string toolPath()
{
    return SONAVEL_TEST_TOOL;
}

void ModuleEnvironment::SetUp()
{
    hostApplication = owned (new vst3host::HostContext());
    loadedModule = std::make_unique<vst3host::Module> (bundlePath());
}

void ModuleEnvironment::TearDown()
{
    // The reverse of SetUp's order: the host context outlives the module, whose code may still use
    // it while it unloads.
    loadedModule.reset();
    hostApplication = nullptr;
}

// Valid only between SetUp and TearDown; outside them the pointer dereferenced here is null.
vst3host::Module& module()
{
    return *loadedModule;
}

FUnknown* hostContext()
{
    return hostApplication;
}

std::unique_ptr<vst3host::Plugin> makePlugin()
{
    return std::make_unique<vst3host::Plugin> (module(), hostContext());
}

//==============================================================================
const ParameterRow& parameterRow (std::string_view id)
{
    for (const auto& row : parameterTable)
        if (id == row.id)
            return row;

    // The function returns a reference, so an unknown id cannot come back as "not found" and
    // throws instead.
    throw std::invalid_argument ("no parameter " + std::string (id));
}

// The pointers refer to the rows of parameterTable itself, which keeps its own order.
std::vector<const ParameterRow*> rowsInIdOrder()
{
    std::vector<const ParameterRow*> rows;

    for (const auto& row : parameterTable)
        rows.push_back (&row);

    // char_traits<char> compares the bytes as unsigned char.
    std::sort (rows.begin(), rows.end(), [] (auto* a, auto* b)
               { return a->id < b->id; });
    return rows;
}

std::string unitsText (const ParameterRow& row)
{
    return " " + std::string (row.unit);
}

// Computes the id's number as a polynomial hash with factor 31, which wraps modulo 2^32. For "ab"
// that is 97 * 31 + 98 = 3105.
Vst::ParamID parameterNumber (std::string_view id)
{
    std::uint32_t hash = 0;

    for (const auto c : id)
        hash = hash * 31u + static_cast<unsigned char> (c);

    // Clearing the top bit keeps the number within 0 to 2147483647, the range VST 3 leaves to
    // plug-ins.
    return hash & 0x7fffffffu;
}

double normalisedValue (const ParameterRow& row, float value)
{
    // Linear and unclamped: -30 in a range of -60 to 0 would give 0.5. The division is done in
    // float, so the double returned converts back to float without loss.
    const float proportion = (value - row.minimum) / (row.maximum - row.minimum);
    return static_cast<double> (proportion);
}

void addSettings (vst3host::ParameterChanges& changes, const TestSettings& settings, int32 sampleOffset)
{
    // Each row names its field through a member pointer, so one loop sends them all at the same
    // sample offset.
    for (const auto& row : parameterTable)
        changes.add (parameterNumber (row.id), sampleOffset, normalisedValue (row, settings.*row.setting));
}

//==============================================================================
float valueAfterHostChange (const ParameterRow& row, float value)
{
    const float step = row.step, start = row.minimum, end = row.maximum;

    auto snap = [&] (float v)
    {
        // Rounds to the nearest step counted from start, halves upwards: with start 0 and step
        // 0.5, 1.3 becomes 1.5. The step must not be zero.
        v = start + step * std::floor ((v - start) / step + 0.5f);
        // Rounding can overshoot a range that is no whole number of steps: from 0 to 1 in steps of
        // 0.6, 1 rounds to 1.2 and is brought back to 1.
        return v <= start ? start : (v >= end ? end : v);
    };

    auto toProportion = [&] (float v)
    { return std::clamp ((snap (v) - start) / (end - start), 0.0f, 1.0f); };

    auto fromProportion = [&] (float proportion)
    { return snap (start + (end - start) * std::clamp (proportion, 0.0f, 1.0f)); };

    const auto sent = static_cast<float> (normalisedValue (row, value));
    const auto held = fromProportion (sent);
    // The held value makes one more trip to a proportion and back, snapped both ways, so the
    // result carries the float rounding of both conversions.
    return fromProportion (toProportion (held));
}

void ToneReference::process (const TestSettings& sent, float* left, float* right, std::size_t numFrames)
{
    TestSettings held;

    for (const auto& row : parameterTable)
        held.*row.setting = valueAfterHostChange (row, sent.*row.setting);

    // Works in place: left and right hold the input before the call and the expected output after
    // it.
    engine.process (held, left, right, numFrames);
}

//==============================================================================
std::vector<float> makeSignal (Signal signal, std::size_t start, std::size_t numFrames, double sampleRate, int channel)
{
    std::vector<float> samples (numFrames, 0.0f);

    for (std::size_t i = 0; i < numFrames; ++i)
    {
        // Counted from the start of the stream, so consecutive calls join without a seam.
        const auto frame = start + i;

        switch (signal)
        {
            case Signal::silence:
                break;

            case Signal::noise:
            {
                // A small integer hash of (frame, channel): the same input whatever the block sizes.
                std::uint32_t x = static_cast<std::uint32_t> (frame) * 2654435761u + static_cast<std::uint32_t> (channel) * 40503u + 12345u;
                x ^= x >> 15;
                x *= 2246822519u;
                x ^= x >> 13;
                // The top 24 bits fit a float exactly, so the result lies from -0.5 up to, but not
                // including, 0.5.
                samples[i] = static_cast<float> (x >> 8) / 16777216.0f - 0.5f;
                break;
            }

            case Signal::fullScaleSine:
                // The phase comes from the frame number rather than a running sum, so block sizes
                // cannot change it. Channels other than 0 are one radian ahead, which keeps left
                // and right different.
                samples[i] = static_cast<float> (std::sin (6.283185307179586 * 997.0 * static_cast<double> (frame) / sampleRate
                                                           + (channel == 0 ? 0.0 : 1.0)));
                break;
        }
    }

    return samples;
}

::testing::AssertionResult sameSamples (const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " samples, expected " << expected.size();

    std::size_t mismatches = 0, first = 0;

    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        // Comparing bytes tells 0.0 from -0.0 and lets identical NaNs match, neither of which ==
        // would do.
        if (std::memcmp (&actual[i], &expected[i], sizeof (float)) != 0)
        {
            if (mismatches++ == 0)
                first = i;
        }
    }

    if (mismatches == 0)
        return ::testing::AssertionSuccess();

    char text[160];
    // Nine significant digits identify a float, and %a shows its exact value.
    std::snprintf (text,
                   sizeof (text),
                   "first at sample %zu: %.9g (%a), expected %.9g (%a)",
                   first,
                   static_cast<double> (actual[first]),
                   static_cast<double> (actual[first]),
                   static_cast<double> (expected[first]),
                   static_cast<double> (expected[first]));

    return ::testing::AssertionFailure() << mismatches << " of " << actual.size() << " samples differ; " << text;
}

//==============================================================================
StereoSession::StereoSession (double rate, int maxSamplesPerBlock, Signal input) : sampleRate (rate),
                                                                                   signal (input),
                                                                                   instance (makePlugin()),
                                                                                   hostBuffers (std::make_unique<vst3host::ProcessBuffers> (2, 2, maxSamplesPerBlock, rate))
{
    instance->startStereoProcessing (rate, maxSamplesPerBlock);
}

StereoSession::~StereoSession()
{
    instance->stopProcessing();
}

// numFrames must not exceed the block size given to the constructor, which also sized the buffers.
void StereoSession::run (int numFrames, vst3host::ParameterChanges* changes)
{
    // The input recorded so far gives the position at which the signal goes on.
    const auto start = in[0].size();
    const auto frames = static_cast<std::size_t> (numFrames);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto samples = makeSignal (signal, start, frames, sampleRate, channel);
        std::copy (samples.begin(), samples.end(), hostBuffers->input (channel));
        in[static_cast<std::size_t> (channel)].insert (in[static_cast<std::size_t> (channel)].end(), samples.begin(), samples.end());

        // Anything the plug-in fails to write shows up as this marker.
        std::fill_n (hostBuffers->output (channel), frames, -12345.0f);
    }

    // A failure returns from here only, with the input recorded but no output, so the two lengths
    // then differ.
    ASSERT_EQ (hostBuffers->process (plugin().processor(), numFrames, changes), kResultOk);

    for (int channel = 0; channel < 2; ++channel)
        out[static_cast<std::size_t> (channel)].insert (out[static_cast<std::size_t> (channel)].end(),
                                                        hostBuffers->output (channel),
                                                        hostBuffers->output (channel) + numFrames);
}

//==============================================================================
TestSettings automatedSettings (int block)
{
    // The cycle lengths are different primes, so the combination repeats only after 255255 blocks.
    // Block 14 gives -5.5, 340, 4, -27, 90 and -1.
    return { -6.0f + 0.5f * static_cast<float> (block % 13),
             200.0f + 10.0f * static_cast<float> (block % 17),
             4.0f + static_cast<float> (block % 7),
             -30.0f + static_cast<float> (block % 11),
             50.0f + 10.0f * static_cast<float> (block % 5),
             -3.0f + static_cast<float> (block % 3) };
}

AudioStream::AudioStream (vst3host::Plugin& p, Bypass b) : plugin (p), bypass (b)
{
    plugin.startStereoProcessing (sampleRate, blockSize);
}

// The stream holds only a reference, so the plug-in object must outlive it.
AudioStream::~AudioStream()
{
    plugin.stopProcessing();
}

void AudioStream::setPlaying (bool playing)
{
    buffers.context().state = playing ? Vst::ProcessContext::kPlaying : 0;
}

bool AudioStream::processNextBlock()
{
    const int block = blocks;
    const auto start = static_cast<std::size_t> (block) * blockSize;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto samples = makeSignal (Signal::noise, start, blockSize, sampleRate, channel);
        std::copy (samples.begin(), samples.end(), buffers.input (channel));
        in[static_cast<std::size_t> (channel)].insert (in[static_cast<std::size_t> (channel)].end(), samples.begin(), samples.end());
    }

    // Without this the previous block's changes would be sent again.
    changes.clear();
    addSettings (changes, automatedSettings (block));

    if (bypass == Bypass::automated)
        changes.add (bypassNumber, 0, bypassedInBlock (block) ? 1.0 : 0.0);

    // Only the plug-in's call is timed, not the making of the input or the recording.
    const auto before = std::chrono::steady_clock::now();
    const auto result = buffers.process (plugin.processor(), blockSize, &changes);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
    worstSeconds = std::max (worstSeconds, took.count());

    for (int channel = 0; channel < 2; ++channel)
        out[static_cast<std::size_t> (channel)].insert (out[static_cast<std::size_t> (channel)].end(), buffers.output (channel), buffers.output (channel) + blockSize);

    // Counted last, so a thread that sees the new count knows the block has been processed and
    // recorded. A failed block counts too.
    blocks = block + 1;
    return result == kResultOk;
}

::testing::AssertionResult AudioStream::matchesReference() const
{
    // Reads the recordings without a lock, so the thread that processes blocks must have finished.
    ToneReference reference (sampleRate);
    auto expected = in;

    for (int block = 0; block < blocks; ++block)
    {
        // A bypassed block must return its input unchanged, which expected already holds; the
        // reference engine does not run for it.
        if (bypass == Bypass::automated && bypassedInBlock (block))
            continue;

        const auto offset = static_cast<std::size_t> (block) * blockSize;
        reference.process (automatedSettings (block), expected[0].data() + offset, expected[1].data() + offset, blockSize);
    }

    for (std::size_t channel = 0; channel < 2; ++channel)
        if (auto same = sameSamples (out[channel], expected[channel]); ! same)
            return same << " (channel " << channel << ")";

    return ::testing::AssertionSuccess();
}

} // namespace hosttest
