#include "AudioThreadWatch.h"

#include <csignal>
#include <cstdlib>

namespace
{
// Constant-initialised, so touching it needs no TLS constructor (nor, with
// glibc, an allocation; MinGW's emulated TLS allocates at a thread's first
// touch, in the executable, which the Windows watch does not count).
struct Watch
{
    bool armed, trap;
    std::size_t allocations, frees, locks;
};

thread_local Watch watch {};

// With SONAVEL_WATCH_TRAP=1 in the environment, every counted call raises
// SIGTRAP (where the system has it), so that a debugger stops right where the
// audio thread misbehaves.
void counted (std::size_t& counter) noexcept
{
    ++counter;

#ifdef SIGTRAP
    if (watch.trap)
        std::raise (SIGTRAP);
#endif
}
} // namespace

namespace audiothreadwatch
{
void countAllocation() noexcept
{
    if (watch.armed)
        counted (watch.allocations);
}

void countFree (const void* pointer) noexcept
{
    if (watch.armed && pointer != nullptr)
        counted (watch.frees);
}

void countLock() noexcept
{
    if (watch.armed)
        counted (watch.locks);
}
} // namespace audiothreadwatch

void armAudioThreadWatch() noexcept
{
    static const bool trap = std::getenv ("SONAVEL_WATCH_TRAP") != nullptr;
    watch = { true, trap, 0, 0, 0 };
}

AudioThreadCounts disarmAudioThreadWatch() noexcept
{
    watch.armed = false;
    AudioThreadCounts counts;
    counts.allocations = watch.allocations;
    counts.frees = watch.frees;
    counts.locks = watch.locks;
    return counts;
}
