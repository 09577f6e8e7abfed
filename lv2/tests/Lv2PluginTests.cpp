// The LV2 plug-in as a host drives it: the built module loaded with dlopen, its
// descriptor found through lv2_descriptor, ports connected to our buffers. Its
// output is compared bit for bit with ToneReference, the tests' own model of
// the tone pair written from the formulas, and with BypassReference below, the
// bypass crossfade written from its formulas on top of it.

#include "FloatMode.h"
#include "Lv2Module.h"
#include "Lv2Ports.h"
#include "SampleRateCases.h"
#include "ToneReference.h"

#include <lv2/core/lv2.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// The ports, from the plug-in's one definition (Lv2Ports.KeepTheIndicesHostsSaved
// pins them); the controls run from inputPort to enabledPort without a gap.
constexpr uint32_t portOf (float ToneSettings::*setting)
{
    return lv2port::control ((int) (&parameterInfo (setting) - parameterTable));
}

constexpr uint32_t inLeft = lv2port::audioInLeft, inRight = lv2port::audioInRight;
constexpr uint32_t outLeft = lv2port::audioOutLeft, outRight = lv2port::audioOutRight;
constexpr uint32_t inputPort = portOf (&ToneSettings::input), carrierPort = portOf (&ToneSettings::carrier),
                   beatPort = portOf (&ToneSettings::beat), tonePort = portOf (&ToneSettings::tone),
                   mixPort = portOf (&ToneSettings::mix), outputPort = portOf (&ToneSettings::output);
constexpr uint32_t enabledPort = lv2port::enabled, numPorts = lv2port::numPorts;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

//==============================================================================
// One instance with its ports connected: the audio to `in` and `out` (the same
// buffers when in place), the controls to `controls`.
struct Instance
{
    explicit Instance (double sampleRate = rate, bool inPlace = false) : inPlace (inPlace)
    {
        const LV2_Feature* const features[] = { nullptr };
        handle = descriptor()->instantiate (descriptor(), sampleRate, "/nonexistent/", features);
        controls = { 0.0f, 220.0f, 8.0f, -24.0f, 100.0f, 0.0f, 1.0f };
        if (handle != nullptr)
            for (uint32_t port = inputPort; port < numPorts; ++port)
                descriptor()->connect_port (handle, port, &controls[port - inputPort]);
    }

    ~Instance()
    {
        if (handle != nullptr)
            descriptor()->cleanup (handle);
    }

    void activate() { descriptor()->activate (handle); }
    void deactivate() { descriptor()->deactivate (handle); }

    // Runs one block over the given input, returns the output (left, right).
    std::vector<float> run (const std::vector<float>& left, const std::vector<float>& right)
    {
        const auto frames = left.size();
        in[0] = left;
        in[1] = right;
        // Separate outputs start as a pattern the plug-in must overwrite.
        out[0].assign (frames, 12345.0f);
        out[1].assign (frames, -12345.0f);
        float* outputs[2] = { inPlace ? in[0].data() : out[0].data(), inPlace ? in[1].data() : out[1].data() };
        descriptor()->connect_port (handle, inLeft, in[0].data());
        descriptor()->connect_port (handle, inRight, in[1].data());
        descriptor()->connect_port (handle, outLeft, outputs[0]);
        descriptor()->connect_port (handle, outRight, outputs[1]);
        descriptor()->run (handle, (uint32_t) frames);

        std::vector<float> result (outputs[0], outputs[0] + frames);
        result.insert (result.end(), outputs[1], outputs[1] + frames);
        return result;
    }

    // Runs one block with the four audio ports (in left, in right, out left,
    // out right) on the buffers `buffer` names: ports given the same number
    // share one buffer. Inputs that share a buffer read `left`. Returns the
    // output (left, right).
    std::vector<float> runConnected (const int (&buffer)[4], const std::vector<float>& left, const std::vector<float>& right)
    {
        const auto frames = left.size();
        std::vector<float> buffers[4];
        for (auto& b : buffers)
            b.assign (frames, 777.0f); // a pattern the plug-in must overwrite
        buffers[buffer[inRight]] = right;
        buffers[buffer[inLeft]] = left;
        for (uint32_t port = inLeft; port <= outRight; ++port)
            descriptor()->connect_port (handle, port, buffers[buffer[port]].data());
        descriptor()->run (handle, (uint32_t) frames);

        std::vector<float> result = buffers[buffer[outLeft]];
        result.insert (result.end(), buffers[buffer[outRight]].begin(), buffers[buffer[outRight]].end());
        return result;
    }

    void set (const TestSettings& s) { controls = { s.input, s.carrier, s.beat, s.tone, s.mix, s.output, controls[6] }; }
    void setEnabled (float value) { controls[enabledPort - inputPort] = value; }

    LV2_Handle handle = nullptr;
    bool inPlace;
    std::vector<float> controls;
    std::vector<float> in[2], out[2];
};

// A test input: a sine on each channel and a little noise, from a fixed seed.
struct Input
{
    std::vector<float> left, right;
};

Input makeInput (std::size_t frames, unsigned seed)
{
    Input input { std::vector<float> (frames), std::vector<float> (frames) };
    unsigned state = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < frames; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = (float) (state >> 8) / 16777216.0f - 0.5f;
        input.left[i] = 0.3f * (float) std::sin (0.0577 * (double) (i + seed)) + 0.05f * noise;
        input.right[i] = 0.25f * (float) std::sin (0.0431 * (double) (i + seed)) - 0.03f * noise;
    }
    return input;
}

// The reference's output for the same block.
std::vector<float> expected (ToneReference& reference, const TestSettings& settings, Input input)
{
    reference.process (settings, input.left.data(), input.right.data(), input.left.size());
    std::vector<float> result = input.left;
    result.insert (result.end(), input.right.begin(), input.right.end());
    return result;
}

//==============================================================================
// The bypass crossfade, from its formulas, frame by frame: N = max (1, round
// (rate x 5 ms)); the processed signal's gain g = k / N steps by 1/N a frame
// towards 1 while enabled and towards 0 while bypassed; the tones run on a frame
// only when g > 0; the output is the input at g = 0, the tones' output at g = 1,
// and dry + g (wet - dry) kept within [min (dry, wet), max (dry, wet)] between.
// The first block after activate starts at the switch, without a fade.
struct BypassReference
{
    // One frame of one channel: the input, what the tones made of it (the input
    // where they did not run) and the output.
    struct Frame
    {
        float dry, wet, out;
    };

    explicit BypassReference (double rate)
        : tones (rate), fadeFrames (std::max (1L, std::lround (rate * 0.005)))
    {
    }

    // The output of a block (left, right), each channel's frames in `trace`.
    std::vector<float> process (const TestSettings& s, bool enabled, const Input& input)
    {
        const std::size_t frames = input.left.size();
        if (fresh)
            step = enabled ? fadeFrames : 0;
        fresh = false;
        const long target = enabled ? fadeFrames : 0;
        std::vector<float> out (2 * frames);

        for (std::size_t i = 0; i < frames; ++i)
        {
            if (step != target)
                step += target > step ? 1 : -1;

            float dry[2] = { input.left[i], input.right[i] };
            float wet[2] = { dry[0], dry[1] };
            if (step > 0)
                tones.process (s, &wet[0], &wet[1], 1);

            for (int c = 0; c < 2; ++c)
            {
                float y = dry[c];
                if (step == fadeFrames)
                    y = wet[c];
                else if (step > 0)
                {
                    const float g = (float) step / (float) fadeFrames;
                    y = std::clamp (dry[c] + g * (wet[c] - dry[c]), std::min (dry[c], wet[c]), std::max (dry[c], wet[c]));
                }
                out[(std::size_t) c * frames + i] = y;
                trace[c].push_back ({ dry[c], wet[c], y });
            }
        }
        return out;
    }

    ToneReference tones;
    long fadeFrames;
    long step = 0;
    bool fresh = true;
    std::vector<Frame> trace[2];
};

// The number of samples whose bits differ, with the first reported.
::testing::AssertionResult sameBits (const std::vector<float>& actual, const std::vector<float>& wanted)
{
    if (actual.size() != wanted.size())
        return ::testing::AssertionFailure() << actual.size() << " samples, not " << wanted.size();
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp (&actual[i], &wanted[i], sizeof (float)) != 0 && differing++ == 0)
            first = i;
    if (differing == 0)
        return ::testing::AssertionSuccess();
    const std::size_t frames = actual.size() / 2;
    return ::testing::AssertionFailure() << differing << " of " << actual.size() << " samples differ, the first at frame "
                                         << first % frames << (first < frames ? " (left): " : " (right): ") << actual[first]
                                         << " instead of " << wanted[first];
}

// The ports hosts have saved in their sessions since the first release, by
// index and symbol: written out here, not read from the plug-in. A parameter
// added to the table takes a new index after enabled and moves none of these.
TEST (Lv2Ports, KeepTheIndicesHostsSaved)
{
    const struct
    {
        uint32_t index;
        const char* symbol;
    } saved[] = { { 0, "in_left" }, { 1, "in_right" }, { 2, "out_left" }, { 3, "out_right" }, { 4, "input" }, { 5, "carrier" }, { 6, "beat" }, { 7, "tone" }, { 8, "mix" }, { 9, "output" }, { 10, "enabled" } };

    const auto symbolAt = [] (uint32_t index) -> std::string
    {
        for (const auto& port : lv2port::audioPorts)
            if (port.index == index)
                return port.symbol;
        if (index == lv2port::enabled)
            return "enabled";
        if (const auto parameter = lv2port::parameterAt (index); parameter >= 0)
            return std::string (parameterTable[parameter].id);
        return {};
    };

    for (const auto& port : saved)
        EXPECT_EQ (symbolAt (port.index), port.symbol) << "port " << port.index;

    EXPECT_EQ (lv2port::numPorts, 11u);
}

TEST (Lv2Descriptor, OnePluginWithOurUri)
{
    ASSERT_NE (descriptor(), nullptr) << dlerror();
    EXPECT_STREQ (descriptor()->URI, "https://tovrinstudios.com/plugins/sonavel-studio-fx");
    EXPECT_EQ (descriptor()->extension_data ("http://lv2plug.in/ns/ext/state#interface"), nullptr);

    void* module = dlopen (SONAVEL_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr);
    auto* entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (module, "lv2_descriptor"));
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry (1), nullptr);
    EXPECT_EQ (entry (1000), nullptr);
    dlclose (module);
}

//==============================================================================
class Lv2SampleRates : public ::testing::TestWithParam<SampleRateCase>
{
};

// The rates the VST 3 module accepts are taken; any other (NaN, infinite,
// negative) is refused at instantiate, saying so on standard error.
TEST_P (Lv2SampleRates, AcceptedAsTheVst3ModuleAcceptsThem)
{
    const auto& c = GetParam();
    ::testing::internal::CaptureStderr();
    Instance instance (c.rate);
    const std::string message = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ (instance.handle != nullptr, c.supported);
    if (c.supported)
        EXPECT_EQ (message, "");
    else
        EXPECT_NE (message.find ("sample rate"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2SampleRates, ::testing::ValuesIn (sampleRateCases), [] (const auto& info)
                          { return std::string (info.param.name); });

//==============================================================================
struct BlockCase
{
    int blockSize;
    bool inPlace;
};

class Lv2Blocks : public ::testing::TestWithParam<BlockCase>
{
};

// Any block size from 0 to 4096, in place or not: the tones run on from block
// to block exactly as the reference's one long run, and a setting change
// between blocks takes effect at the next block with the phases running on.
TEST_P (Lv2Blocks, MatchTheReferenceAcrossBlocksAndChanges)
{
    const auto [blockSize, inPlace] = GetParam();
    Instance instance (rate, inPlace);
    ASSERT_NE (instance.handle, nullptr);
    instance.activate();
    ToneReference reference (rate);

    const TestSettings settings[] = {
        {},
        { -6.5f, 432.1f, 4.4f, -18.2f, 80.8f, -1.1f },
        { 24.0f, 1000.0f, 40.0f, 0.0f, 100.0f, 12.0f },
        { -24.0f, 20.0f, 0.5f, -60.0f, 0.0f, -24.0f },
    };
    const int blocks = blockSize == 0 ? 3 : std::max (4, 6000 / blockSize);

    for (int block = 0; block < blocks; ++block)
    {
        const auto& s = settings[(block * 4 / blocks) % 4];
        instance.set (s);
        const auto input = makeInput ((std::size_t) blockSize, (unsigned) block);
        ASSERT_TRUE (sameBits (instance.run (input.left, input.right), expected (reference, s, input)))
            << "block " << block << " of " << blockSize << " frames";
    }

    // An empty block changes nothing: the next one carries on.
    if (blockSize == 0)
    {
        instance.set (settings[1]);
        const auto input = makeInput (300, 7);
        EXPECT_TRUE (sameBits (instance.run (input.left, input.right), expected (reference, settings[1], input)));
    }
}

std::vector<BlockCase> blockCases()
{
    std::vector<BlockCase> cases;
    for (int size : { 0, 1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 63, 64, 65, 100, 127, 128, 255, 256, 511, 512, 1000, 1023, 1024, 2047, 2048, 3000, 4095, 4096 })
        for (bool inPlace : { false, true })
            cases.push_back ({ size, inPlace });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          Lv2Blocks,
                          ::testing::ValuesIn (blockCases()),
                          [] (const auto& info)
                          {
                              return std::to_string (info.param.blockSize) + (info.param.inPlace ? "_inPlace" : "_separate");
                          });

//==============================================================================
struct ControlCase
{
    const char* name;
    uint32_t port;
    float value; // set after the good value below
    float held; // the value the plug-in then uses
};

class Lv2HostileControls : public ::testing::TestWithParam<ControlCase>
{
};

// A control that is not finite is ignored (the last good value stays); one
// outside its range is clamped into it; one between steps goes to the nearest.
TEST_P (Lv2HostileControls, AreIgnoredClampedOrSnapped)
{
    const auto& c = GetParam();
    Instance instance;
    ASSERT_NE (instance.handle, nullptr);
    instance.activate();
    ToneReference reference (rate);

    // First a good value other than the default, then the case's.
    TestSettings good { 3.0f, 300.0f, 12.0f, -10.0f, 50.0f, -3.0f };
    instance.set (good);
    auto input = makeInput (500, 1);
    ASSERT_TRUE (sameBits (instance.run (input.left, input.right), expected (reference, good, input)));

    instance.controls[c.port - inputPort] = c.value;
    TestSettings held = good;
    float* fields[] = { &held.input, &held.carrier, &held.beat, &held.tone, &held.mix, &held.output };
    *fields[c.port - inputPort] = c.held;

    for (unsigned block = 2; block < 5; ++block)
    {
        input = makeInput (777, block);
        EXPECT_TRUE (sameBits (instance.run (input.left, input.right), expected (reference, held, input))) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Table,
    Lv2HostileControls,
    ::testing::Values (ControlCase { "inputNaN", inputPort, nan, 3.0f },
                       ControlCase { "carrierNaN", carrierPort, nan, 300.0f },
                       ControlCase { "beatNegativeNaN", beatPort, -nan, 12.0f },
                       ControlCase { "toneInfinite", tonePort, inf, -10.0f },
                       ControlCase { "mixMinusInfinite", mixPort, -inf, 50.0f },
                       ControlCase { "outputInfinite", outputPort, inf, -3.0f },
                       ControlCase { "inputAboveRange", inputPort, 100.0f, 24.0f },
                       ControlCase { "inputFarBelow", inputPort, -3e38f, -24.0f },
                       ControlCase { "carrierAboveRange", carrierPort, 5000.0f, 1000.0f },
                       ControlCase { "carrierZero", carrierPort, 0.0f, 20.0f },
                       ControlCase { "carrierLargestFloat", carrierPort, std::numeric_limits<float>::max(), 1000.0f },
                       ControlCase { "beatZero", beatPort, 0.0f, 0.5f },
                       ControlCase { "beatNegative", beatPort, -8.0f, 0.5f },
                       ControlCase { "toneAboveRange", tonePort, 6.0f, 0.0f },
                       ControlCase { "toneBelowRange", tonePort, -200.0f, -60.0f },
                       ControlCase { "mixAboveRange", mixPort, 150.0f, 100.0f },
                       ControlCase { "mixDenormal", mixPort, 1e-40f, 0.0f },
                       ControlCase { "outputAboveRange", outputPort, 13.0f, 12.0f },
                       ControlCase { "carrierBetweenSteps", carrierPort, 220.04f, 220.0f },
                       ControlCase { "carrierNearerTheNextStep", carrierPort, 220.06f, 220.1f },
                       ControlCase { "beatHalfAStepUp", beatPort, 7.96f, 8.0f },
                       ControlCase { "toneBetweenSteps", tonePort, -23.97f, -24.0f }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
// Bypassed (lv2:enabled 0), the input passes untouched, without tones, and the
// tones' phases hold: once enabled again they carry on where they stopped.
// Each switch crossfades over the fade's N frames (BypassReference); from the
// N-th frame after it, the output is the input untouched, or the tones'.
TEST (Lv2Bypass, PassesTheInputAndHoldsThePhases)
{
    const auto fadeFrames = (std::size_t) std::lround (rate * 0.005);

    for (bool inPlace : { false, true })
    {
        SCOPED_TRACE (inPlace ? "in place" : "separate buffers");
        Instance instance (rate, inPlace);
        ASSERT_NE (instance.handle, nullptr);
        instance.activate();
        ToneReference reference (rate);
        BypassReference bypass (rate);
        const TestSettings settings;

        auto input = makeInput (1000, 1);
        const auto first = instance.run (input.left, input.right);
        ASSERT_TRUE (sameBits (first, expected (reference, settings, input)));
        ASSERT_TRUE (sameBits (first, bypass.process (settings, true, input)));

        bool switched = true;
        for (float off : { 0.0f, -1.0f, -inf })
        {
            instance.setEnabled (off);
            input = makeInput (555, 2);
            const auto output = instance.run (input.left, input.right);
            EXPECT_TRUE (sameBits (output, bypass.process (settings, false, input))) << "enabled = " << off;

            // Past the fade, the input untouched.
            const std::size_t from = switched ? fadeFrames - 1 : 0;
            for (std::size_t i = from; i < input.left.size(); ++i)
            {
                EXPECT_EQ (std::memcmp (&output[i], &input.left[i], sizeof (float)), 0) << "enabled = " << off << ", frame " << i;
                EXPECT_EQ (std::memcmp (&output[555 + i], &input.right[i], sizeof (float)), 0) << "enabled = " << off << ", frame " << i;
            }
            switched = false;
        }

        // NaN leaves the switch as it was: still bypassed.
        instance.setEnabled (nan);
        input = makeInput (100, 3);
        auto untouched = input.left;
        untouched.insert (untouched.end(), input.right.begin(), input.right.end());
        const auto output = instance.run (input.left, input.right);
        EXPECT_TRUE (sameBits (output, untouched)) << "enabled = NaN";
        bypass.process (settings, false, input);

        for (float on : { 1.0f, 0.5f, inf })
        {
            instance.setEnabled (on);
            input = makeInput (1234, 4);
            EXPECT_TRUE (sameBits (instance.run (input.left, input.right), bypass.process (settings, true, input)))
                << "enabled = " << on;
        }

        // The phases held through the bypass: the tones ran only on the frames
        // they were heard, the fade out's included.
        ToneReference heard (rate);
        std::size_t framesHeard = 1000 + (fadeFrames - 1) + 3 * 1234;
        std::vector<float> left (framesHeard), right (framesHeard);
        heard.process (settings, left.data(), right.data(), framesHeard);
        EXPECT_EQ (heard.leftPhase, bypass.tones.leftPhase);
        EXPECT_EQ (heard.rightPhase, bypass.tones.rightPhase);
        input = makeInput (300, 5);
        EXPECT_TRUE (sameBits (instance.run (input.left, input.right), expected (heard, settings, input)));
    }
}

//==============================================================================
// The bypass fade's gain, measured on silence: with no input the output is the
// gain times the tones (ToneReference, run on the frames the gain is above 0).
// g = k / N with N = max (1, round (rate x 5 ms)), from where the gain is
// when the switch changes, towards 1 (on) or 0 (off).
struct FadeCase
{
    const char* name;
    double rate;
    int onFrames; // frames enabled before the switch goes off: fewer than N turn back mid-fade
};

class Lv2BypassFade : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P (Lv2BypassFade, StepsTheGainByOneNthAFrame)
{
    const auto& c = GetParam();
    const long n = std::max (1L, std::lround (c.rate * 0.005));
    Instance instance (c.rate);
    ASSERT_NE (instance.handle, nullptr);
    const TestSettings settings { 0.0f, 440.0f, 8.0f, 0.0f, 100.0f, 0.0f };
    instance.set (settings);
    instance.setEnabled (0.0f);
    instance.activate();
    ToneReference tones (c.rate);

    // Bypassed from the first run: silence in, silence out, no fade.
    std::vector<float> silence (300, 0.0f);
    EXPECT_TRUE (sameBits (instance.run (silence, silence), std::vector<float> (600, 0.0f)));

    // Checks out[i] = gain (i) x tone (i), the gain as the fade has it.
    auto checkRamp = [&] (const std::vector<float>& out, std::size_t frames, auto gainAt, const char* what)
    {
        std::vector<float> left (frames, 0.0f), right (frames, 0.0f);
        std::size_t toned = 0;
        while (toned < frames && gainAt (toned) > 0.0)
            ++toned;
        tones.process (settings, left.data(), right.data(), toned);

        for (std::size_t i = 0; i < frames; ++i)
        {
            const double g = gainAt (i);
            for (const auto& [y, tone] : { std::pair { out[i], left[i] }, std::pair { out[frames + i], right[i] } })
            {
                if (g == 1.0 || g == 0.0)
                    ASSERT_EQ (y, (float) g * tone) << what << ": frame " << i << " of a fade of " << n;
                else
                    ASSERT_NEAR (y, g * tone, 1e-6 * std::abs (tone)) << what << ": frame " << i << " of a fade of " << n;
            }
        }
    };

    // On: 1/N, 2/N, ... (N-1)/N, then the tones alone from the N-th frame.
    const std::size_t block = (std::size_t) (c.onFrames + 2 * n);
    silence.assign (block, 0.0f);
    instance.setEnabled (1.0f);
    const auto fadeIn = instance.run (silence, silence);
    checkRamp (
        fadeIn, block, [&] (std::size_t i)
        { return std::min (1.0, (double) (i + 1) / (double) n); },
        "fade in");

    // Off after onFrames more: from where the gain was (1, or mid-fade) down by 1/N a frame.
    Instance mid (c.rate);
    ASSERT_NE (mid.handle, nullptr);
    mid.set (settings);
    mid.setEnabled (0.0f);
    mid.activate();
    tones = ToneReference (c.rate);
    mid.run (std::vector<float> (5, 0.0f), std::vector<float> (5, 0.0f));
    mid.setEnabled (1.0f);
    silence.assign ((std::size_t) c.onFrames, 0.0f);
    checkRamp (
        mid.run (silence, silence), silence.size(), [&] (std::size_t i)
        { return std::min (1.0, (double) (i + 1) / (double) n); },
        "before the switch");
    const long reached = std::min ((long) c.onFrames, n);
    mid.setEnabled (0.0f);
    silence.assign (block, 0.0f);
    checkRamp (
        mid.run (silence, silence), block, [&] (std::size_t i)
        { return std::max (0.0, (double) (reached - 1 - (long) i) / (double) n); },
        "fade out");

    // The tones held: enabled again, they carry on from the fade out's last frame.
    mid.setEnabled (1.0f);
    silence.assign ((std::size_t) (2 * n), 0.0f);
    checkRamp (
        mid.run (silence, silence), silence.size(), [&] (std::size_t i)
        { return std::min (1.0, (double) (i + 1) / (double) n); },
        "fade in again");
}

INSTANTIATE_TEST_SUITE_P (Table,
                          Lv2BypassFade,
                          ::testing::Values (FadeCase { "lowestRate", twiceTheHighestTone, 500 },
                                             FadeCase { "lowestRateMidFade", twiceTheHighestTone, 4 },
                                             FadeCase { "r48000", 48000.0, 1000 },
                                             FadeCase { "r48000MidFade", 48000.0, 100 },
                                             FadeCase { "r48000OneFrameIn", 48000.0, 1 },
                                             FadeCase { "highestRate", highestRate, 8000 },
                                             FadeCase { "highestRateMidFade", highestRate, 3000 }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

//==============================================================================
// The switch toggled at every block (NaN, which leaves it as it is, now and
// then), over full-scale input: the output is BypassReference's, bit for bit,
// finite and within -1...1; every sample lies between the input and the tones'
// output of its frame, and no step between two frames is larger than the larger
// of the input's and the tones' steps plus 1/N of the gap between them (a few
// float ulps aside): the fade adds no click of its own.
class Lv2BypassToggled : public ::testing::TestWithParam<int>
{
};

TEST_P (Lv2BypassToggled, StaysBetweenTheInputAndTheTonesWithoutClicks)
{
    const int blockSize = GetParam();
    Instance instance;
    ASSERT_NE (instance.handle, nullptr);
    instance.activate();
    BypassReference bypass (rate);
    const TestSettings settings { 6.0f, 1000.0f, 40.0f, 0.0f, 100.0f, 0.0f };
    instance.set (settings);

    const int blocks = std::max (12, 12000 / blockSize);
    bool enabled = true;
    for (int block = 0; block < blocks; ++block)
    {
        const bool keep = block % 5 == 4;
        if (! keep)
            enabled = ! enabled;
        instance.setEnabled (keep ? nan : (enabled ? 1.0f : 0.0f));

        auto input = makeInput ((std::size_t) blockSize, (unsigned) block);
        for (std::size_t i = 0; i < input.left.size(); ++i)
        {
            input.left[i] = std::clamp (input.left[i] * 3.4f, -1.0f, 1.0f);
            input.right[i] = (i + (std::size_t) block) % 97 < 48 ? 1.0f : -1.0f;
        }
        const auto output = instance.run (input.left, input.right);
        ASSERT_TRUE (sameBits (output, bypass.process (settings, enabled, input))) << "block " << block << " of " << blockSize;
        for (float y : output)
            ASSERT_TRUE (std::isfinite (y) && y >= -1.0f && y <= 1.0f) << y;
    }

    for (const auto& frames : bypass.trace)
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            const auto& f = frames[i];
            ASSERT_GE (f.out, std::min (f.dry, f.wet)) << "frame " << i;
            ASSERT_LE (f.out, std::max (f.dry, f.wet)) << "frame " << i;
            if (i == 0)
                continue;
            const auto& p = frames[i - 1];
            const float bound = std::max (std::abs (f.dry - p.dry), std::abs (f.wet - p.wet)) + std::abs (p.wet - p.dry) / (float) bypass.fadeFrames;
            ASSERT_LE (std::abs (f.out - p.out), bound + 4.0f * FLT_EPSILON) << "frame " << i;
        }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, Lv2BypassToggled, ::testing::Values (1, 7, 64, 4096));

// A run that ends mid-fade, a deactivate and an activate: the first run after
// activate starts where the switch is, without a fade, with the tones at phase 0.
TEST (Lv2BypassFadeAndActivation, TheFirstRunStartsAtTheSwitch)
{
    Instance instance;
    ASSERT_NE (instance.handle, nullptr);
    const TestSettings settings;
    instance.activate();
    auto input = makeInput (1000, 8);
    instance.run (input.left, input.right);
    instance.setEnabled (0.0f);
    instance.run (std::vector<float> (50, 0.1f), std::vector<float> (50, 0.2f)); // mid-fade

    instance.deactivate();
    instance.activate();
    input = makeInput (700, 9);
    auto untouched = input.left;
    untouched.insert (untouched.end(), input.right.begin(), input.right.end());
    EXPECT_TRUE (sameBits (instance.run (input.left, input.right), untouched));

    instance.setEnabled (1.0f);
    instance.deactivate();
    instance.activate();
    ToneReference reference (rate);
    input = makeInput (700, 10);
    EXPECT_TRUE (sameBits (instance.run (input.left, input.right), expected (reference, settings, input)));
}

//==============================================================================
// A host may connect any input port to the same buffer as any output port. Every
// way the four audio ports can share buffers, outputs apart, gives the same
// output as four separate buffers (a twin instance with the same settings),
// and BypassReference's: enabled, bypassed, and toggled every block (fades
// across chunk boundaries and aliased buffers), block sizes 0 to beyond the
// plug-in's chunks. Both outputs on one buffer is no meaningful connection and
// is left out.
struct Connection
{
    const char* name;
    int buffer[4]; // in left, in right, out left, out right
};

constexpr Connection connections[] = {
    { "separate", { 0, 1, 2, 3 } },
    { "inPlace", { 0, 1, 0, 1 } },
    { "crossed", { 0, 1, 1, 0 } },
    { "leftInPlace", { 0, 1, 0, 3 } },
    { "rightInPlace", { 0, 1, 2, 1 } },
    { "leftInOnRightOut", { 0, 1, 2, 0 } },
    { "rightInOnLeftOut", { 0, 1, 1, 3 } },
    { "inputsShared", { 0, 0, 2, 3 } },
    { "inputsSharedWithLeftOut", { 0, 0, 0, 3 } },
    { "inputsSharedWithRightOut", { 0, 0, 2, 0 } },
};

enum class Switching
{
    enabled,
    bypassed,
    toggled
};

struct AliasCase
{
    Connection connection;
    Switching switching;
};

class Lv2Aliasing : public ::testing::TestWithParam<AliasCase>
{
};

TEST_P (Lv2Aliasing, GivesTheOutputOfSeparateBuffers)
{
    const auto& [connection, switching] = GetParam();
    constexpr int separate[4] = { 0, 1, 2, 3 };
    Instance aliased, twin;
    ASSERT_NE (aliased.handle, nullptr);
    ASSERT_NE (twin.handle, nullptr);
    const TestSettings settings { -3.0f, 300.0f, 12.0f, -6.0f, 75.0f, 1.0f };
    BypassReference bypass (rate);
    bool enabled = switching != Switching::bypassed;

    for (auto* instance : { &aliased, &twin })
    {
        instance->set (settings);
        instance->setEnabled (enabled ? 1.0f : 0.0f);
        instance->activate();
    }

    unsigned seed = 0;
    for (int blockSize : { 0, 1, 7, 300, 511, 512, 513, 1500, 4096, 1, 2000 })
    {
        if (switching == Switching::toggled)
            enabled = ! enabled;
        aliased.setEnabled (enabled ? 1.0f : 0.0f);
        twin.setEnabled (enabled ? 1.0f : 0.0f);

        auto input = makeInput ((std::size_t) blockSize, ++seed);
        if (connection.buffer[inLeft] == connection.buffer[inRight])
            input.right = input.left;

        const auto output = aliased.runConnected (connection.buffer, input.left, input.right);
        EXPECT_TRUE (sameBits (output, twin.runConnected (separate, input.left, input.right))) << blockSize << " frames";
        EXPECT_TRUE (sameBits (output, bypass.process (settings, enabled, input))) << blockSize << " frames";
    }
}

// Input ports left unconnected read as silence: the output is the tones alone.
TEST (Lv2UnconnectedInputs, ReadAsSilence)
{
    Instance instance;
    ASSERT_NE (instance.handle, nullptr);
    instance.activate();
    ToneReference reference (rate);
    const TestSettings settings;
    std::vector<float> out[2] = { std::vector<float> (1500, 5.0f), std::vector<float> (1500, -5.0f) };
    descriptor()->connect_port (instance.handle, inLeft, nullptr);
    descriptor()->connect_port (instance.handle, inRight, nullptr);
    descriptor()->connect_port (instance.handle, outLeft, out[0].data());
    descriptor()->connect_port (instance.handle, outRight, out[1].data());
    descriptor()->run (instance.handle, 1500);

    auto output = out[0];
    output.insert (output.end(), out[1].begin(), out[1].end());
    const Input silence { std::vector<float> (1500, 0.0f), std::vector<float> (1500, 0.0f) };
    EXPECT_TRUE (sameBits (output, expected (reference, settings, silence)));
}

std::vector<AliasCase> aliasCases()
{
    std::vector<AliasCase> cases;
    for (const auto& connection : connections)
        for (auto switching : { Switching::enabled, Switching::bypassed, Switching::toggled })
            cases.push_back ({ connection, switching });
    return cases;
}

std::string aliasCaseName (const ::testing::TestParamInfo<AliasCase>& info)
{
    const char* switching[] = { "_enabled", "_bypassed", "_toggled" };
    return std::string (info.param.connection.name) + switching[(int) info.param.switching];
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2Aliasing, ::testing::ValuesIn (aliasCases()), aliasCaseName);

// Activating starts both tones at phase 0 again; deactivating and activating
// again, or activating twice, is a fresh start; the controls stay as they are.
TEST (Lv2Activation, StartsThePhasesAtZeroEachTime)
{
    Instance instance;
    ASSERT_NE (instance.handle, nullptr);
    const TestSettings settings { 0.0f, 250.0f, 18.0f, -12.0f, 100.0f, 0.0f };
    instance.set (settings);
    const auto input = makeInput (2000, 5);

    std::vector<float> first;
    for (int round = 0; round < 4; ++round)
    {
        if (round == 3)
            instance.activate(); // twice in a row
        instance.activate();
        ToneReference reference (rate);
        const auto output = instance.run (input.left, input.right);
        EXPECT_TRUE (sameBits (output, expected (reference, settings, input))) << "round " << round;

        // And it runs on afterwards.
        const auto more = makeInput (300, 6);
        EXPECT_TRUE (sameBits (instance.run (more.left, more.right), expected (reference, settings, more))) << "round " << round;
        instance.deactivate();
    }
}

// Each instance has tones of its own.
TEST (Lv2Instances, RunIndependently)
{
    Instance a, b (96000.0, true);
    ASSERT_NE (a.handle, nullptr);
    ASSERT_NE (b.handle, nullptr);
    a.activate();
    b.activate();
    ToneReference referenceA (rate), referenceB (96000.0);
    const TestSettings settingsB { 0.0f, 400.0f, 40.0f, -6.0f, 100.0f, 0.0f };
    b.set (settingsB);

    for (unsigned block = 0; block < 5; ++block)
    {
        const auto input = makeInput (640, block);
        EXPECT_TRUE (sameBits (a.run (input.left, input.right), expected (referenceA, {}, input)));
        EXPECT_TRUE (sameBits (b.run (input.left, input.right), expected (referenceB, settingsB, input)));
    }
}

// run flushes denormals while it computes and gives the host's thread its
// floating-point mode back exactly as it found it, on every way through it:
// enabled, fading out, bypassed, fading in, empty blocks and long ones.
TEST (Lv2FloatMode, RunLeavesTheThreadsModeAsItFoundIt)
{
    using namespace floatmode;

    for (const auto& hostMode : hostModes)
    {
        Instance instance;
        ASSERT_NE (instance.handle, nullptr);
        instance.activate();

        const struct
        {
            float enabled;
            int frames;
        } blocks[] = { { 1.0f, 0 }, { 1.0f, 1 }, { 1.0f, 1500 }, { 0.0f, 100 }, { 0.0f, 1500 }, { 0.0f, 0 }, { 1.0f, 7 }, { 1.0f, 4096 } };

        for (const auto& block : blocks)
        {
            std::vector<float> left ((size_t) block.frames), right ((size_t) block.frames);
            fillWithDenormals (left.data(), block.frames);
            fillWithDenormals (right.data(), block.frames);
            instance.setEnabled (block.enabled);

            const ScopedHostMode scope (hostMode);
            const auto before = FloatMode::ofThisThread();
            instance.run (left, right);
            EXPECT_EQ (FloatMode::ofThisThread(), before) << hostMode.name << ", enabled " << block.enabled << ", " << block.frames << " frames";
        }
    }
}
} // namespace
