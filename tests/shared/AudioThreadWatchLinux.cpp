/*
 * Puts counting versions of the C and C++ heap functions and of four blocking lock calls in front
 * of glibc's own. Each reports to the watch first and then hands on: heap calls to the __libc_
 * entry points, lock calls to the next definition of the same name, found with dlsym and kept in
 * an atomic. The report has an effect only on a thread that has armed its watch; elsewhere the
 * call just passes through. Because the heap functions forward below malloc and free, one
 * allocation is counted once.
 */
#include "AudioThreadWatch.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

// glibc's own allocator entry points: the replacements below forward to them,
// so every pointer, whoever allocated it, belongs to the one glibc heap.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
using audiothreadwatch::countAllocation;
using audiothreadwatch::countFree;
using audiothreadwatch::countLock;

// The next definition of a symbol (glibc's), looked up once. dlsym takes only
// the dynamic loader's internal lock, never pthread_mutex_lock.
template <typename Function>
Function nextDefinition (std::atomic<Function>& cache, const char* name) noexcept
{
    // Two threads may both find the cache empty and look the symbol up. They get the same address,
    // so the second store changes nothing and no lock is needed.
    auto function = cache.load (std::memory_order_acquire);

    if (function == nullptr)
    {
        // RTLD_NEXT searches the objects after this one. An ordinary look-up could find the
        // replacement itself, which would then call itself without end.
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_release);
    }

    return function;
}

// Shared by the C aligned functions and aligned operator new, and the one place where these are
// counted. Returns null on failure.
void* alignedAllocation (std::size_t alignment, std::size_t size) noexcept
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* throwingAllocation (std::size_t size)
{
    countAllocation();

    // operator new must return a real pointer even for size 0, so one byte is asked for; null then
    // means only that memory ran out.
    if (auto* pointer = __libc_malloc (size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

void* throwingAlignedAllocation (std::size_t size, std::align_val_t alignment)
{
    // Takes the size first, as operator new does, while alignedAllocation takes the alignment
    // first. The counting happens there, so none is done here.
    if (auto* pointer = alignedAllocation ((std::size_t) alignment, size == 0 ? 1 : size))
        return pointer;

    throw std::bad_alloc();
}

// Serves free and all the operator delete forms. Plain and aligned blocks come from the same glibc
// heap, so one call releases both. Null is passed on but not counted.
void release (void* pointer) noexcept
{
    countFree (pointer);
    __libc_free (pointer);
}
} // namespace

bool watchLoadedModule (const char*) noexcept
{
    // The module's calls reach the executable's replacements below by themselves.
    return true;
}

//==============================================================================
// The C allocator.
extern "C" void* malloc (std::size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    countAllocation();
    return __libc_calloc (count, size);
}

// Counts as one allocation and no free, whether the block grows in place, moves or is given up.
extern "C" void* realloc (void* pointer, std::size_t size)
{
    countAllocation();
    return __libc_realloc (pointer, size);
}

extern "C" void free (void* pointer)
{
    release (pointer);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size)
{
    return alignedAllocation (alignment, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    return alignedAllocation (alignment, size);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // The alignment must be a power of two and at least a pointer's size. 64 & 63 is 0 and passes;
    // 24 & 23 is 16 and is refused. A refused call is not counted, as nothing is allocated.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* pointer = alignedAllocation (alignment, size);

    // Errors are returned as codes, and *result is left untouched.
    if (pointer == nullptr)
        return ENOMEM;

    *result = pointer;
    return 0;
}

//==============================================================================
// The C++ allocator (counted once: these go straight to glibc, not through malloc).
void* operator new (std::size_t size) { return throwingAllocation (size); }
void* operator new[] (std::size_t size) { return throwingAllocation (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return throwingAlignedAllocation (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return throwingAlignedAllocation (size, alignment); }

// Reports failure by returning null where the forms above throw.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

// Forwards to the single-object form, which does the counting; counting here too would make it
// two.
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }

// The size, alignment and tag arguments of the forms below are ignored, as glibc needs only the
// pointer.
void operator delete (void* pointer) noexcept { release (pointer); }
void operator delete[] (void* pointer) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept { release (pointer); }
void operator delete (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }
void operator delete[] (void* pointer, const std::nothrow_t&) noexcept { release (pointer); }

//==============================================================================
// Blocking locks. (Spin locks built on atomics, such as juce::SpinLock, are not
// seen here.)
namespace
{
// Null until the first call. Constant-initialised, so a lock taken while other static objects are
// still being constructed works too.
std::atomic<int (*) (pthread_mutex_t*)> nextMutexLock { nullptr };
std::atomic<int (*) (pthread_rwlock_t*)> nextReadLock { nullptr };
std::atomic<int (*) (pthread_rwlock_t*)> nextWriteLock { nullptr };
std::atomic<int (*) (sem_t*)> nextSemWait { nullptr };
} // namespace

// Counted before the call, so a mutex nobody holds counts as much as a contended one: the rule is
// that the audio thread makes no such call, not that it never waits.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    countLock();
    return nextDefinition (nextMutexLock, "pthread_mutex_lock") (mutex);
}

// Readers count too, since they can be made to wait for a writer.
extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    countLock();
    return nextDefinition (nextReadLock, "pthread_rwlock_rdlock") (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    countLock();
    return nextDefinition (nextWriteLock, "pthread_rwlock_wrlock") (lock);
}

// Counts even if the semaphore is available at once. The result, and errno on failure, reach the
// caller from glibc's version.
extern "C" int sem_wait (sem_t* semaphore)
{
    countLock();
    return nextDefinition (nextSemWait, "sem_wait") (semaphore);
}
