// The LV2 plug-in's audio-thread calls (connect_port and run, LV2's audio
// class) neither allocate nor free nor take a lock: counted by the test-only
// replacements of tests/reliability/AudioThreadWatch.cpp, which the module
// loaded with dlopen calls as this executable exports them.

#include "AudioThreadWatch.h"
#include "Lv2Module.h"
#include "Lv2Ports.h"

#include <lv2/core/lv2.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
TEST (Lv2AudioThread, RunsWithoutAllocationsOrLocks)
{
    ASSERT_NE (descriptor(), nullptr) << dlerror();
    const LV2_Feature* const features[] = { nullptr };
    LV2_Handle handle = descriptor()->instantiate (descriptor(), 48000.0, "/nonexistent/", features);
    ASSERT_NE (handle, nullptr);
    descriptor()->activate (handle);

    std::vector<float> in[2] = { std::vector<float> (4096, 0.25f), std::vector<float> (4096, -0.25f) };
    std::vector<float> out[2] = { std::vector<float> (4096), std::vector<float> (4096) };
    float controls[lv2port::numPorts - lv2port::firstControl] = { 0.0f, 220.0f, 8.0f, -24.0f, 100.0f, 0.0f, 1.0f };
    const float values[] = { 432.1f, std::numeric_limits<float>::quiet_NaN(), 1e30f, -5.0f, 0.05f, std::numeric_limits<float>::infinity() };

    // The audio ports' buffers (in left, in right, out left, out right):
    // separate, in place, crossed, and both inputs on one output's buffer.
    float* const connections[][4] = {
        { in[0].data(), in[1].data(), out[0].data(), out[1].data() },
        { in[0].data(), in[1].data(), in[0].data(), in[1].data() },
        { in[0].data(), in[1].data(), in[1].data(), in[0].data() },
        { in[0].data(), in[0].data(), in[0].data(), out[1].data() },
    };

    // Every block size up to 4096 once, on each connection in turn, with the
    // controls changing (to hostile values too) and the switch toggled between
    // blocks (so that blocks run through bypass fades).
    AudioThreadCounts counts;
    for (uint32_t frames = 0; frames <= 4096; frames += frames < 64 ? 1 : 61)
    {
        const auto& buffers = connections[frames % std::size (connections)];
        controls[frames % 6] = values[frames % std::size (values)];
        controls[6] = frames % 5 == 0 ? 0.0f : 1.0f;

        counts += countOnThisThread ([&]
                                     {
            for (uint32_t port = lv2port::firstControl; port < lv2port::numPorts; ++port)
                descriptor()->connect_port (handle, port, &controls[port - lv2port::firstControl]);
            for (uint32_t port = 0; port < 4; ++port)
                descriptor()->connect_port (handle, port, buffers[port]);
            descriptor()->run (handle, frames); });
    }

    descriptor()->deactivate (handle);
    descriptor()->cleanup (handle);

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.frees, 0u);
    EXPECT_EQ (counts.locks, 0u);
}

// The watch itself counts what the module would do wrong: an allocation made
// on the watched thread.
TEST (Lv2AudioThread, TheWatchSeesAnAllocation)
{
    const auto counts = countOnThisThread ([]
                                           {
        auto* volatile p = new int[16];
        delete[] p; });
    EXPECT_GE (counts.allocations, 1u);
    EXPECT_GE (counts.frees, 1u);
}
} // namespace
