// The LV2 plug-in as a host drives it: the built module loaded with dlopen, its
// descriptor found through lv2_descriptor, ports connected to our buffers. Its
// output is compared bit for bit with ToneReference, the tests' own model of
// the tone pair written from the formulas.

#include "../../tests/ToneReference.h"
#include "Lv2Module.h"

#include <lv2/core/lv2.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr const char* pluginUri = "https://tovrinstudios.com/plugins/sonavel-studio-fx";
constexpr double rate = 48000.0;

// Port indices, as the bundle's Turtle lists them.
enum Port : uint32_t
{
    inLeft,
    inRight,
    outLeft,
    outRight,
    inputPort,
    carrierPort,
    beatPort,
    tonePort,
    mixPort,
    outputPort,
    enabledPort,
    numPorts
};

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

    void set (const TestSettings& s) { controls = { s.input, s.carrier, s.beat, s.tone, s.mix, s.output, controls[6] }; }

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

TEST (Lv2Descriptor, OnePluginWithOurUri)
{
    ASSERT_NE (descriptor(), nullptr) << dlerror();
    EXPECT_STREQ (descriptor()->URI, pluginUri);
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
struct RateCase
{
    const char* name;
    double rate;
    bool accepted;
};

class Lv2SampleRates : public ::testing::TestWithParam<RateCase>
{
};

// The rates the VST 3 module accepts, 2.04 kHz to 1.536 MHz; any other (NaN,
// infinite, negative) is refused at instantiate, saying so on standard error.
TEST_P (Lv2SampleRates, AcceptedAsTheVst3ModuleAcceptsThem)
{
    const auto& c = GetParam();
    ::testing::internal::CaptureStderr();
    Instance instance (c.rate);
    const std::string message = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ (instance.handle != nullptr, c.accepted);
    if (c.accepted)
        EXPECT_EQ (message, "");
    else
        EXPECT_NE (message.find ("sample rate"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          Lv2SampleRates,
                          ::testing::Values (RateCase { "lowest", 2040.0, true },
                                             RateCase { "r8000", 8000.0, true },
                                             RateCase { "r44100", 44100.0, true },
                                             RateCase { "r768000", 768000.0, true },
                                             RateCase { "highest", 1536000.0, true },
                                             RateCase { "justBelowLowest", std::nextafter (2040.0, 0.0), false },
                                             RateCase { "justAboveHighest", std::nextafter (1536000.0, 2e6), false },
                                             RateCase { "zero", 0.0, false },
                                             RateCase { "negative", -48000.0, false },
                                             RateCase { "nan", std::numeric_limits<double>::quiet_NaN(), false },
                                             RateCase { "infinite", std::numeric_limits<double>::infinity(), false },
                                             RateCase { "huge", 1e300, false }),
                          [] (const auto& info)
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
    Port port;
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
TEST (Lv2Bypass, PassesTheInputAndHoldsThePhases)
{
    for (bool inPlace : { false, true })
    {
        SCOPED_TRACE (inPlace ? "in place" : "separate buffers");
        Instance instance (rate, inPlace);
        ASSERT_NE (instance.handle, nullptr);
        instance.activate();
        ToneReference reference (rate);
        const TestSettings settings;

        auto input = makeInput (1000, 1);
        ASSERT_TRUE (sameBits (instance.run (input.left, input.right), expected (reference, settings, input)));

        for (float off : { 0.0f, -1.0f, -inf })
        {
            instance.controls[enabledPort - inputPort] = off;
            input = makeInput (555, 2);
            auto untouched = input.left;
            untouched.insert (untouched.end(), input.right.begin(), input.right.end());
            EXPECT_TRUE (sameBits (instance.run (input.left, input.right), untouched)) << "enabled = " << off;
        }

        // NaN leaves the switch as it was: still bypassed.
        instance.controls[enabledPort - inputPort] = nan;
        input = makeInput (100, 3);
        auto untouched = input.left;
        untouched.insert (untouched.end(), input.right.begin(), input.right.end());
        EXPECT_TRUE (sameBits (instance.run (input.left, input.right), untouched)) << "enabled = NaN";

        for (float on : { 1.0f, 0.5f, inf })
        {
            instance.controls[enabledPort - inputPort] = on;
            input = makeInput (1234, 4);
            EXPECT_TRUE (sameBits (instance.run (input.left, input.right), expected (reference, settings, input)))
                << "enabled = " << on;
        }
    }
}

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
} // namespace
