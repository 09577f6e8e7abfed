// Sonavel Studio FX as an LV2 plug-in: a thin adapter around ToneEngine that
// reads its control ports into the settings and calls the engine. No JUCE here.

#include "HostValue.h"
#include "Lv2Ports.h"

#include "../source/ToneEngine.h"

#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace
{
//==============================================================================
/** The sample rates accepted, as the VST 3 module accepts them: from twice the
    highest tone (lowestSampleRate, 2.04 kHz) to 1.536 MHz. */
constexpr double highestSampleRate = 1536000.0;

struct Instance
{
    ToneEngine engine;
    double sampleRate = 44100.0;

    const float* audioIn[2] = {};
    float* audioOut[2] = {};
    const float* controls[numParameters] = {};
    const float* enabledPort = nullptr;

    // The settings in use: each control's last finite value, settled on the
    // parameter's steps and range as the VST 3 module settles it.
    ToneSettings settings = defaultToneSettings();
    bool enabled = true;
};

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
    if (! (sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate))
    {
        std::fprintf (stderr,
                      "Sonavel Studio FX: a sample rate of %g Hz is not supported (it runs from %g Hz to %g Hz)\n",
                      sampleRate,
                      lowestSampleRate,
                      highestSampleRate);
        return nullptr;
    }

    auto* instance = new (std::nothrow) Instance;

    if (instance == nullptr)
        return nullptr;

    instance->sampleRate = sampleRate;
    instance->engine.prepare (sampleRate);
    return instance;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = *static_cast<Instance*> (handle);

    if (port < lv2port::firstControl)
    {
        if (port < lv2port::audioOutLeft)
            instance.audioIn[port - lv2port::audioInLeft] = static_cast<const float*> (data);
        else
            instance.audioOut[port - lv2port::audioOutLeft] = static_cast<float*> (data);
    }
    else if (port < lv2port::enabled)
    {
        instance.controls[port - lv2port::firstControl] = static_cast<const float*> (data);
    }
    else if (port == lv2port::enabled)
    {
        instance.enabledPort = static_cast<const float*> (data);
    }
}

void activate (LV2_Handle handle)
{
    auto& instance = *static_cast<Instance*> (handle);
    instance.engine.prepare (instance.sampleRate);
}

// The controls as the host has set them: a value that is not finite is ignored
// (the last good one stays), any other is settled on its parameter's steps and
// range; the enabled port is on above 0 (lv2:toggled).
void readControls (Instance& instance) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (const float* port = instance.controls[i]; port != nullptr && std::isfinite (*port))
            instance.settings.*parameterTable[i].setting = sonavel::hostvalue::settle (parameterTable[i], *port);

    if (const float* port = instance.enabledPort; port != nullptr && ! std::isnan (*port))
        instance.enabled = *port > 0.0f;
}

void run (LV2_Handle handle, uint32_t numFrames)
{
    auto& instance = *static_cast<Instance*> (handle);
    readControls (instance);

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* in = instance.audioIn[channel];
        float* out = instance.audioOut[channel];

        if (in != nullptr && out != nullptr && in != out)
            std::memmove (out, in, sizeof (float) * numFrames);
    }

    // Bypassed, the input passes untouched and the tones' phases hold.
    if (! instance.enabled || instance.audioOut[0] == nullptr || instance.audioOut[1] == nullptr)
        return;

    constexpr uint32_t longestRun = (uint32_t) std::numeric_limits<int>::max();

    for (uint32_t done = 0; done < numFrames;)
    {
        const uint32_t frames = numFrames - done < longestRun ? numFrames - done : longestRun;
        instance.engine.process (instance.audioOut[0] + done, instance.audioOut[1] + done, (int) frames, instance.settings);
        done += frames;
    }
}

void deactivate (LV2_Handle) {}

void cleanup (LV2_Handle handle)
{
    delete static_cast<Instance*> (handle);
}

const void* extensionData (const char*)
{
    return nullptr;
}

const LV2_Descriptor descriptor = {
    lv2port::pluginUri,
    instantiate,
    connectPort,
    activate,
    run,
    deactivate,
    cleanup,
    extensionData,
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
