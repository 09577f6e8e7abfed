#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

// Counts what the calling thread does that an audio thread must not do: heap
// allocations, frees and blocking lock calls. Only the thread that armed the
// watch is counted; every other thread runs unobserved.
//
// The counting comes from test-only replacements, one set a system:
// - Linux (AudioThreadWatchLinux.cpp): malloc, calloc, realloc, free, the
//   aligned allocators, global operator new/delete, pthread_mutex_lock,
//   pthread_rwlock_rdlock/wrlock and sem_wait, linked into the test executable.
//   They also see calls made from a module the test loads, as the executable
//   exports them.
// - Windows (AudioThreadWatchWindows.cpp): a loaded module's own import table
//   is pointed at counting stand-ins for the C runtime's allocator (malloc,
//   calloc, realloc, free, _aligned_malloc, _aligned_free) and the system's
//   waits (EnterCriticalSection, AcquireSRWLock*, SleepConditionVariable*,
//   WaitForSingleObject(Ex), WaitForMultipleObjects): what that module does
//   is counted, the executable's own calls are not. A lock the module takes
//   without calling the system (the C++ library's mutex, linked in, when no
//   other thread holds it) is not seen there; the Linux watch sees every lock
//   of the same code.
struct AudioThreadCounts
{
    std::size_t allocations = 0;
    std::size_t frees = 0;
    std::size_t locks = 0;

    bool isClean() const { return allocations == 0 && frees == 0 && locks == 0; }

    AudioThreadCounts& operator+= (const AudioThreadCounts& other)
    {
        allocations += other.allocations;
        frees += other.frees;
        locks += other.locks;
        return *this;
    }
};

void armAudioThreadWatch() noexcept;
AudioThreadCounts disarmAudioThreadWatch() noexcept;

/** Makes the watch see the calls of a module the test has loaded, named by its
    file name ("Sonavel Studio FX.vst3" on Windows). Nothing to do on Linux.
    Returns false if the module is not loaded or its imports cannot be changed. */
bool watchLoadedModule (const char* fileName) noexcept;

// What the replacements report: each counts only on a thread whose watch is armed.
namespace audiothreadwatch
{
void countAllocation() noexcept;
void countFree (const void* pointer) noexcept;
void countLock() noexcept;
} // namespace audiothreadwatch

// Runs fn with the watch armed on the calling thread and returns what it counted.
template <typename Function>
AudioThreadCounts countOnThisThread (Function&& fn)
{
    armAudioThreadWatch();
    fn();
    return disarmAudioThreadWatch();
}

// Runs fn on another thread until the audio side is done.
class Background
{
public:
    explicit Background (std::function<void (int round)> fn)
        : worker ([this, fn = std::move (fn)]
                  {
                      for (int round = 0; ! stop.load(); ++round)
                          fn (round); })
    {
    }

    ~Background()
    {
        stop = true;
        worker.join();
    }

private:
    std::atomic<bool> stop { false };
    std::thread worker;
};
