// libFuzzer target: an LV2 host, as careless or hostile as it likes, driving
// the LV2 plug-in (lv2/SonavelLv2.cpp, compiled in) through its descriptor.
// The input is an instantiation's sample rate, then a sequence of calls: any
// control value (any float bits: NaN, infinities, denormals, huge), the
// enabled switch, run with any block size from 0 to 4096, in place or not,
// activate and deactivate in any order.
//
// A second instance gets the same calls, but runs each block as two runs split
// at a point the input chooses.
//
// Invariants: no crash, leak or sanitizer report; instantiate accepts a rate
// from 2.04 kHz to 1.536 MHz and refuses any other; every output sample lies
// within -1...1 (the input is finite); a bypassed block is its input untouched;
// the split instance gives the same bits as the whole one.

#include "../lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>

#include <fuzzer/FuzzedDataProvider.h>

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
    // in place or into the separate outputs.
    void run (const std::vector<float> (&input)[2], int start, int frames, bool inPlace)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::memcpy (in[c].data() + start, input[c].data() + start, sizeof (float) * (size_t) frames);
            float* output = inPlace ? in[c].data() : out[c].data();
            descriptor->connect_port (handle, lv2port::audioInLeft + (uint32_t) c, in[c].data() + start);
            descriptor->connect_port (handle, lv2port::audioOutLeft + (uint32_t) c, output + start);
        }
        descriptor->run (handle, (uint32_t) frames);
    }

    const float* output (int channel, bool inPlace) const { return inPlace ? in[channel].data() : out[channel].data(); }

    const LV2_Descriptor* descriptor;
    LV2_Handle handle = nullptr;
    float controls[lv2port::numPorts - lv2port::firstControl] = { 0.0f, 220.0f, 8.0f, -24.0f, 100.0f, 0.0f, 1.0f };
    std::vector<float> in[2] { std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
    std::vector<float> out[2] { std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
};

double sampleRate (FuzzedDataProvider& data)
{
    static constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 2040.0, 8000.0, 192000.0, 1536000.0, 2039.0, 1536001.0, 0.0, -48000.0, NAN, INFINITY };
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
    const bool acceptable = rate >= 2040.0 && rate <= 1536000.0;
    Instance whole (descriptor, rate), split (descriptor, rate);
    check ((whole.handle != nullptr) == acceptable, "a rate is accepted exactly when the VST 3 module accepts it");
    if (whole.handle == nullptr)
        return 0;

    std::vector<float> input[2] { std::vector<float> (longestBlock), std::vector<float> (longestBlock) };
    bool active = false;
    float enabled = 1.0f;
    bool bypassed = false;
    int framesLeft = 1 << 16;

    while (data.remaining_bytes() > 0 && framesLeft > 0)
    {
        switch (data.ConsumeIntegralInRange (0, 5))
        {
            case 0:
            {
                const auto index = data.ConsumeIntegralInRange<size_t> (0, lv2port::enabled - lv2port::firstControl - 1);
                whole.controls[index] = split.controls[index] = anyFloat (data);
                break;
            }
            case 1:
                enabled = whole.controls[lv2port::enabled - lv2port::firstControl] = anyFloat (data);
                split.controls[lv2port::enabled - lv2port::firstControl] = enabled;
                break;
            case 2:
                descriptor->activate (whole.handle);
                descriptor->activate (split.handle);
                active = true;
                break;
            case 3:
                if (active)
                {
                    descriptor->deactivate (whole.handle);
                    descriptor->deactivate (split.handle);
                    active = false;
                }
                break;
            default:
            {
                if (! active)
                    break;
                const int frames = data.ConsumeIntegralInRange (0, longestBlock);
                const int cut = data.ConsumeIntegralInRange (0, frames);
                const bool inPlace = data.ConsumeBool();
                framesLeft -= frames;

                const float level = data.ConsumeFloatingPointInRange (0.0f, 1.0f);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < frames; ++i)
                        input[c][(size_t) i] = level * std::sin (0.01f * (float) (i * (c + 1)));

                whole.run (input, 0, frames, inPlace);
                split.run (input, 0, cut, inPlace);
                split.run (input, cut, frames - cut, inPlace);

                // The switch as the plug-in reads it: above 0 is on, NaN keeps it.
                if (! std::isnan (enabled))
                    bypassed = ! (enabled > 0.0f);

                for (int c = 0; c < 2; ++c)
                {
                    const float* a = whole.output (c, inPlace);
                    const float* b = split.output (c, inPlace);
                    check (std::memcmp (a, b, sizeof (float) * (size_t) frames) == 0, "a split block gives the same bits");
                    for (int i = 0; i < frames; ++i)
                        check (a[i] >= -1.0f && a[i] <= 1.0f, "every output sample within -1...1");
                    if (bypassed)
                        check (std::memcmp (a, input[c].data(), sizeof (float) * (size_t) frames) == 0,
                               "a bypassed block is its input");
                }
                break;
            }
        }
    }

    return 0;
}
