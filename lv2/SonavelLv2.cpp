// Sonavel Studio FX as an LV2 plug-in: a thin adapter around ToneEngine that
// reads its control ports into the settings and calls the engine. No JUCE here.

#include "HostValue.h"
#include "Lv2Ports.h"

#include "ToneEngine.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
//==============================================================================
/** How long the crossfade between the input and the processed signal lasts when
    the enabled switch changes: the same time at every sample rate. */
constexpr double bypassFadeSeconds = 0.005;

/** The frames run through the scratch buffers at a time. */
constexpr int chunkFrames = 512;

/** The frames of a bypass fade at this rate: at least one. */
int bypassFadeFrames (double sampleRate) noexcept
{
    const auto frames = (long) std::lround (sampleRate * bypassFadeSeconds);
    return frames > 1 ? (int) frames : 1;
}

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

    // The bypass fade: the processed signal is heard at fadePosition / fadeFrames,
    // fadePosition stepping by one a frame towards fadeFrames while enabled and
    // towards 0 while bypassed. The first run after activate starts where the
    // switch is, without a fade.
    int fadeFrames = 1;
    int fadePosition = 0;
    bool startsAtTheSwitch = true;

    // Both inputs of a chunk are read here before either output is written, so
    // a host may put any input on the same buffer as any output.
    float dry[2][chunkFrames] = {};
    float wet[2][chunkFrames] = {};
};

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
{
    if (! isSupportedSampleRate (sampleRate))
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
    instance->fadeFrames = bypassFadeFrames (sampleRate);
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
    else if (port == lv2port::enabled)
    {
        instance.enabledPort = static_cast<const float*> (data);
    }
    else if (const auto parameter = lv2port::parameterAt (port); parameter >= 0)
    {
        instance.controls[parameter] = static_cast<const float*> (data);
    }
}

void activate (LV2_Handle handle)
{
    auto& instance = *static_cast<Instance*> (handle);
    instance.engine.prepare (instance.sampleRate);
    instance.startsAtTheSwitch = true;
}

// The controls as the host has set them: a value that is not finite is ignored
// (the last good one stays), any other is settled on its parameter's steps and
// range; the enabled port is on above 0 (lv2:toggled), NaN leaves it as it was.
void readControls (Instance& instance) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (const float* port = instance.controls[i]; port != nullptr && std::isfinite (*port))
            instance.settings.*parameterTable[i].setting = sonavel::hostvalue::settle (parameterTable[i], *port);

    if (const float* port = instance.enabledPort; port != nullptr && ! std::isnan (*port))
        instance.enabled = *port > 0.0f;
}

// The input and the processed signal blended at the given gain, kept between
// the two so that rounding never takes it outside the signals it blends.
inline float blend (float dry, float wet, float gain) noexcept
{
    const float y = dry + gain * (wet - dry);
    const float low = dry < wet ? dry : wet;
    const float high = dry < wet ? wet : dry;
    return y < low ? low : (y > high ? high : y);
}

// Runs the engine on the scratch signal's frames [start, start + frames).
void processWet (Instance& instance, int start, int frames) noexcept
{
    if (frames > 0)
        instance.engine.process (instance.wet[0] + start, instance.wet[1] + start, frames, instance.settings);
}

// One chunk, from instance.dry into instance.wet.
//
// Enabled, the output is the engine's, bit for bit; bypassed, it is the input,
// and the tones' phases hold. When the switch changes, the gain of the
// processed signal steps by 1 / fadeFrames a frame (from where it is, should
// the switch change again mid-fade) and the engine runs on every frame where
// the gain is above 0: the tones advance through the fade, and after a fade
// out their phases hold where its last faded frame left them.
void renderChunk (Instance& instance, int frames) noexcept
{
    const int target = instance.enabled ? instance.fadeFrames : 0;

    for (int c = 0; c < 2; ++c)
        std::memcpy (instance.wet[c], instance.dry[c], sizeof (float) * (size_t) frames);

    int done = 0;

    if (instance.fadePosition != target)
    {
        // The frames whose gain lies strictly between 0 and 1: the fade itself.
        const int step = target > instance.fadePosition ? 1 : -1;
        done = std::min (std::abs (target - instance.fadePosition) - 1, frames);
        processWet (instance, 0, done);

        for (int i = 0; i < done; ++i)
        {
            instance.fadePosition += step;
            const float gain = (float) instance.fadePosition / (float) instance.fadeFrames;

            for (int c = 0; c < 2; ++c)
                instance.wet[c][i] = blend (instance.dry[c][i], instance.wet[c][i], gain);
        }

        // The frame after the fade arrives where the switch is.
        if (done < frames)
            instance.fadePosition = target;
    }

    // The rest: the engine's output, or the input untouched.
    if (instance.fadePosition > 0)
        processWet (instance, done, frames - done);
}

void run (LV2_Handle handle, uint32_t numFrames)
{
    auto& instance = *static_cast<Instance*> (handle);
    readControls (instance);

    if (instance.startsAtTheSwitch)
    {
        instance.fadePosition = instance.enabled ? instance.fadeFrames : 0;
        instance.startsAtTheSwitch = false;
    }

    for (uint32_t done = 0; done < numFrames;)
    {
        const int frames = (int) std::min<uint32_t> (numFrames - done, (uint32_t) chunkFrames);

        // Both inputs first (a port left unconnected reads as silence) ...
        for (int c = 0; c < 2; ++c)
        {
            if (const float* in = instance.audioIn[c])
                std::memcpy (instance.dry[c], in + done, sizeof (float) * (size_t) frames);
            else
                std::fill_n (instance.dry[c], frames, 0.0f);
        }

        renderChunk (instance, frames);

        // ... then both outputs.
        for (int c = 0; c < 2; ++c)
            if (float* out = instance.audioOut[c])
                std::memcpy (out + done, instance.wet[c], sizeof (float) * (size_t) frames);

        done += (uint32_t) frames;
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
