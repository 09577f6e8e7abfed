// libFuzzer target: an LV2 host, as careless or hostile as it likes, driving
// the LV2 plug-in (lv2/SonavelLv2.cpp, compiled in) through its descriptor.
// The input is an instantiation's sample rate, then a sequence of calls: any
// control value (any float bits: NaN, infinities, denormals, huge), the
// enabled switch, run with any block size from 0 to 4096 on any way of sharing
// buffers between the audio ports that LV2 allows (an input on the same buffer
// as an output, both inputs on one buffer; the two outputs always apart),
// activate and deactivate in any order.
//
// Three instances get the same calls: one runs each block whole on the chosen
// buffers, one runs it as two runs split at a point the input chooses, and a
// twin runs it whole on four separate buffers.
//
// Invariants: no crash, leak or sanitizer report; instantiate accepts a rate
// that isSupportedSampleRate takes and refuses any other; every output sample
// lies within -1...1 (the input is finite); once the switch has been off for the
// bypass fade's frames (round (rate x 5 ms)), or since activate, the output is
// the input untouched; the whole and the split instance give the same bits as
// the twin on separate buffers.

#include "Lv2Ports.h"
#include "ToneEngine.h"

#include <lv2/core/lv2.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor (uint32_t index);

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "LV2 calls fuzzer: invariant violated: %s\n", what);
        std::abort();
    }
}

constexpr int longestBlock = 4096;

// The buffers of the four audio ports (in left, in right, out left, out right):
// ports given the same number share one buffer.
constexpr int connections[][4] = {
    { 0, 1, 2, 3 }, // separate
    { 0, 1, 0, 1 }, // in place
    { 0, 1, 1, 0 }, // crossed
    { 0, 1, 0, 3 }, // left in place
    { 0, 1, 2, 1 }, // right in place
    { 0, 1, 2, 0 }, // left in on right out
    { 0, 1, 1, 3 }, // right in on left out
    { 0, 0, 2, 3 }, // inputs on one buffer
    { 0, 0, 0, 3 }, // inputs on the left output's
    { 0, 0, 2, 0 }, // inputs on the right output's
};

// One instance, its ports connected to buffers of its own.
struct Instance
{
    Instance (const LV2_Descriptor* d, double rate) : descriptor (d)
    {
        const LV2_Feature* const features[] = { nullptr };
        handle = descriptor->instantiate (descriptor, rate, "/nonexistent/", features);
        if (handle != nullptr)
            for (uint32_t port = lv2port::firstControl; port < lv2port::numPorts; ++port)
                descriptor->connect_port (handle, port, &controls[port - lv2port::firstControl]);
    }

    ~Instance()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
    }

    // Runs frames of `input` (left, right) at offset `start` of the buffers,
    // connected as `buffer` says. Inputs on one buffer read the left input.
    void run (const std::vector<float> (&input)[2], int start, int frames, const int (&buffer)[4])
    {
        for (int c = 1; c >= 0; --c)
            std::memcpy (buffers[buffer[c]].data() + start, input[c].data() + start, sizeof (float) * (size_t) frames);
        for (uint32_t port = 0; port < 4; ++port)
            descriptor->connect_port (handle, port, buffers[buffer[port]].data() + start);
        descriptor->run (handle, (uint32_t) frames);
    }

    const float* output (int channel, const int (&buffer)[4]) const { return buffers[buffer[2 + channel]].data(); }

    const LV2_Descriptor* descriptor;
    LV2_Handle handle = nullptr;
    float controls[lv2port::numPorts - lv2port::firstControl] = { 0.0f, 220.0f, 8.0f, -24.0f, 100.0f, 0.0f, 1.0f };
    std::vector<float> buffers[4] { std::vector<float> (longestBlock), std::vector<float> (longestBlock), std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
};

double sampleRate (FuzzedDataProvider& data)
{
    static const double rates[] = { 44100.0, 48000.0, 96000.0, lowestSampleRate, 8000.0, 192000.0, highestSampleRate, std::nextafter (lowestSampleRate, 0.0), std::nextafter (highestSampleRate, 2.0e6), 0.0, -48000.0, NAN, INFINITY };
    const auto choice = data.ConsumeIntegral<uint8_t>();
    if (choice < 200)
        return rates[choice % std::size (rates)];
    double rate;
    const auto bytes = data.ConsumeBytes<uint8_t> (sizeof (rate));
    if (bytes.size() < sizeof (rate))
        return 48000.0;
    std::memcpy (&rate, bytes.data(), sizeof (rate));
    return rate;
}

float anyFloat (FuzzedDataProvider& data)
{
    if (data.ConsumeBool())
        return data.ConsumeFloatingPointInRange (-200.0f, 1200.0f);
    const auto bits = data.ConsumeIntegral<uint32_t>();
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data (bytes, size);
    const LV2_Descriptor* descriptor = lv2_descriptor (0);
    check (descriptor != nullptr && lv2_descriptor (1) == nullptr, "one descriptor");

    const double rate = sampleRate (data);
    const bool acceptable = isSupportedSampleRate (rate);
    Instance whole (descriptor, rate), split (descriptor, rate), twin (descriptor, rate);
    check ((whole.handle != nullptr) == acceptable, "a rate is accepted exactly when the VST 3 module accepts it");
    if (whole.handle == nullptr)
        return 0;

    Instance* const instances[] = { &whole, &split, &twin };
    const long fadeFrames = std::max (1L, std::lround (rate * 0.005));
    std::vector<float> input[2] { std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
    bool active = false;
    bool startsAtTheSwitch = true;
    float enabled = 1.0f;
    bool bypassed = false;
    long framesOff = 0; // frames run since the switch went off
    int framesLeft = 1 << 16;

    while (data.remaining_bytes() > 0 && framesLeft > 0)
    {
        switch (data.ConsumeIntegralInRange (0, 5))
        {
            case 0:
            {
                const auto index = data.ConsumeIntegralInRange<size_t> (0, lv2port::enabled - lv2port::firstControl - 1);
                const float value = anyFloat (data);
                for (auto* instance : instances)
                    instance->controls[index] = value;
                break;
            }
            case 1:
                enabled = anyFloat (data);
                for (auto* instance : instances)
                    instance->controls[lv2port::enabled - lv2port::firstControl] = enabled;
                break;
            case 2:
                for (auto* instance : instances)
                    descriptor->activate (instance->handle);
                active = true;
                startsAtTheSwitch = true;
                break;
            case 3:
                if (active)
                {
                    for (auto* instance : instances)
                        descriptor->deactivate (instance->handle);
                    active = false;
                }
                break;
            default:
            {
                if (! active)
                    break;
                const int frames = data.ConsumeIntegralInRange (0, longestBlock);
                const int cut = data.ConsumeIntegralInRange (0, frames);
                const auto& buffer = connections[data.ConsumeIntegralInRange<size_t> (0, std::size (connections) - 1)];
                framesLeft -= frames;

                const float level = data.ConsumeFloatingPointInRange (0.0f, 1.0f);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < frames; ++i)
                        input[c][(size_t) i] = level * std::sin (0.01f * (float) (i * (c + 1)));
                if (buffer[0] == buffer[1])
                    input[1] = input[0];

                whole.run (input, 0, frames, buffer);
                split.run (input, 0, cut, buffer);
                split.run (input, cut, frames - cut, buffer);
                twin.run (input, 0, frames, connections[0]);

                // The switch as the plug-in reads it: above 0 is on, NaN keeps
                // it; the first run after activate starts at it, without a fade.
                const bool wasBypassed = bypassed;
                if (! std::isnan (enabled))
                    bypassed = ! (enabled > 0.0f);
                if (startsAtTheSwitch)
                    framesOff = fadeFrames;
                else if (bypassed && ! wasBypassed)
                    framesOff = 0;
                startsAtTheSwitch = false;

                for (int c = 0; c < 2; ++c)
                {
                    const float* a = whole.output (c, buffer);
                    const float* b = split.output (c, buffer);
                    const float* t = twin.output (c, connections[0]);
                    check (std::memcmp (a, t, sizeof (float) * (size_t) frames) == 0, "shared buffers give the same bits as separate ones");
                    check (std::memcmp (b, t, sizeof (float) * (size_t) frames) == 0, "a split block gives the same bits");
                    for (int i = 0; i < frames; ++i)
                    {
                        check (a[i] >= -1.0f && a[i] <= 1.0f, "every output sample within -1...1");
                        if (bypassed && framesOff + i + 1 >= fadeFrames)
                            check (std::memcmp (&a[i], &input[c][(size_t) i], sizeof (float)) == 0, "a bypassed frame past the fade is its input");
                    }
                }
                if (bypassed)
                    framesOff += frames;
                break;
            }
        }
    }

    return 0;
}
