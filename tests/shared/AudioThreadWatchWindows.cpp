// The watch on Windows. A DLL calls the functions it imports through its own
// import address table, which the loader fills in: pointing a loaded module's
// entries at counting stand-ins makes every call of that module pass through
// them, on every thread, and each stand-in hands on to the function the entry
// held before.
#include "AudioThreadWatch.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace
{
using audiothreadwatch::countAllocation;
using audiothreadwatch::countFree;
using audiothreadwatch::countLock;

// What each import table entry held before (the C runtime's or the system's function).
std::atomic<void*> originalMalloc { nullptr }, originalCalloc { nullptr }, originalRealloc { nullptr }, originalFree { nullptr },
    originalAlignedMalloc { nullptr }, originalAlignedFree { nullptr }, originalEnterCriticalSection { nullptr },
    originalAcquireExclusive { nullptr }, originalAcquireShared { nullptr }, originalSleepConditionCS { nullptr },
    originalSleepConditionSRW { nullptr }, originalWaitForSingleObject { nullptr }, originalWaitForSingleObjectEx { nullptr },
    originalWaitForMultipleObjects { nullptr };

/** The function an entry held, as the stand-in's own type. */
template <typename Function>
Function original (const std::atomic<void*>& kept, Function) noexcept
{
    return reinterpret_cast<Function> (kept.load (std::memory_order_acquire));
}

void* countedMalloc (std::size_t size)
{
    countAllocation();
    return original (originalMalloc, &countedMalloc) (size);
}

void* countedCalloc (std::size_t count, std::size_t size)
{
    countAllocation();
    return original (originalCalloc, &countedCalloc) (count, size);
}

void* countedRealloc (void* pointer, std::size_t size)
{
    countAllocation();
    return original (originalRealloc, &countedRealloc) (pointer, size);
}

void countedFree (void* pointer)
{
    countFree (pointer);
    original (originalFree, &countedFree) (pointer);
}

void* countedAlignedMalloc (std::size_t size, std::size_t alignment)
{
    countAllocation();
    return original (originalAlignedMalloc, &countedAlignedMalloc) (size, alignment);
}

void countedAlignedFree (void* pointer)
{
    countFree (pointer);
    original (originalAlignedFree, &countedAlignedFree) (pointer);
}

void WINAPI countedEnterCriticalSection (LPCRITICAL_SECTION section)
{
    countLock();
    original (originalEnterCriticalSection, &countedEnterCriticalSection) (section);
}

void WINAPI countedAcquireExclusive (PSRWLOCK lock)
{
    countLock();
    original (originalAcquireExclusive, &countedAcquireExclusive) (lock);
}

void WINAPI countedAcquireShared (PSRWLOCK lock)
{
    countLock();
    original (originalAcquireShared, &countedAcquireShared) (lock);
}

BOOL WINAPI countedSleepConditionCS (PCONDITION_VARIABLE condition, PCRITICAL_SECTION section, DWORD milliseconds)
{
    countLock();
    return original (originalSleepConditionCS, &countedSleepConditionCS) (condition, section, milliseconds);
}

BOOL WINAPI countedSleepConditionSRW (PCONDITION_VARIABLE condition, PSRWLOCK lock, DWORD milliseconds, ULONG flags)
{
    countLock();
    return original (originalSleepConditionSRW, &countedSleepConditionSRW) (condition, lock, milliseconds, flags);
}

DWORD WINAPI countedWaitForSingleObject (HANDLE handle, DWORD milliseconds)
{
    countLock();
    return original (originalWaitForSingleObject, &countedWaitForSingleObject) (handle, milliseconds);
}

DWORD WINAPI countedWaitForSingleObjectEx (HANDLE handle, DWORD milliseconds, BOOL alertable)
{
    countLock();
    return original (originalWaitForSingleObjectEx, &countedWaitForSingleObjectEx) (handle, milliseconds, alertable);
}

DWORD WINAPI countedWaitForMultipleObjects (DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    countLock();
    return original (originalWaitForMultipleObjects, &countedWaitForMultipleObjects) (count, handles, waitAll, milliseconds);
}

/** One imported function the watch stands in for: its name, where the entry's
    old target is kept, and the stand-in. */
struct StandIn
{
    const char* name;
    std::atomic<void*>& original;
    void* replacement;
};
} // namespace

bool watchLoadedModule (const char* fileName) noexcept
{
    auto* const module = GetModuleHandleA (fileName);

    if (module == nullptr)
        return false;

    const StandIn standIns[] = {
        { "malloc", originalMalloc, reinterpret_cast<void*> (&countedMalloc) },
        { "calloc", originalCalloc, reinterpret_cast<void*> (&countedCalloc) },
        { "realloc", originalRealloc, reinterpret_cast<void*> (&countedRealloc) },
        { "free", originalFree, reinterpret_cast<void*> (&countedFree) },
        { "_aligned_malloc", originalAlignedMalloc, reinterpret_cast<void*> (&countedAlignedMalloc) },
        { "_aligned_free", originalAlignedFree, reinterpret_cast<void*> (&countedAlignedFree) },
        { "EnterCriticalSection", originalEnterCriticalSection, reinterpret_cast<void*> (&countedEnterCriticalSection) },
        { "AcquireSRWLockExclusive", originalAcquireExclusive, reinterpret_cast<void*> (&countedAcquireExclusive) },
        { "AcquireSRWLockShared", originalAcquireShared, reinterpret_cast<void*> (&countedAcquireShared) },
        { "SleepConditionVariableCS", originalSleepConditionCS, reinterpret_cast<void*> (&countedSleepConditionCS) },
        { "SleepConditionVariableSRW", originalSleepConditionSRW, reinterpret_cast<void*> (&countedSleepConditionSRW) },
        { "WaitForSingleObject", originalWaitForSingleObject, reinterpret_cast<void*> (&countedWaitForSingleObject) },
        { "WaitForSingleObjectEx", originalWaitForSingleObjectEx, reinterpret_cast<void*> (&countedWaitForSingleObjectEx) },
        { "WaitForMultipleObjects", originalWaitForMultipleObjects, reinterpret_cast<void*> (&countedWaitForMultipleObjects) },
    };

    auto* const base = reinterpret_cast<BYTE*> (module);
    const auto* const dosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* const ntHeaders = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dosHeader->e_lfanew);
    const auto& imports = ntHeaders->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    if (imports.VirtualAddress == 0)
        return false;

    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress); library->Name != 0; ++library)
    {
        // The names (the original thunks) and, beside them, the entries the
        // loader filled in. Without the names, nothing says which entry is which.
        if (library->OriginalFirstThunk == 0)
            continue;

        const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*> (base + library->OriginalFirstThunk);
        auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*> (base + library->FirstThunk);

        for (; name->u1.AddressOfData != 0; ++name, ++entry)
        {
            if (IMAGE_SNAP_BY_ORDINAL (name->u1.Ordinal))
                continue;

            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + name->u1.AddressOfData);

            for (const auto& stand : standIns)
            {
                if (std::strcmp (reinterpret_cast<const char*> (byName->Name), stand.name) != 0)
                    continue;

                auto* const target = reinterpret_cast<void*> (entry->u1.Function);

                // Watched already (a second call), or a second DLL's function of
                // the same name, which the one stand-in cannot hand on to as well.
                if (target == stand.replacement)
                    continue;

                if (stand.original.load() != nullptr && stand.original.load() != target)
                    return false;

                // Written in place, keeping whatever else the page allows.
                MEMORY_BASIC_INFORMATION page {};
                VirtualQuery (&entry->u1.Function, &page, sizeof (page));
                const auto executable = (page.Protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
                DWORD protection = 0;

                if (! VirtualProtect (&entry->u1.Function, sizeof (entry->u1.Function), executable ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE, &protection))
                    return false;

                stand.original.store (target, std::memory_order_release);
                reinterpret_cast<std::atomic<ULONG_PTR>*> (&entry->u1.Function)->store (reinterpret_cast<ULONG_PTR> (stand.replacement));
                VirtualProtect (&entry->u1.Function, sizeof (entry->u1.Function), protection, &protection);
            }
        }
    }

    // The allocator and the critical sections JUCE locks with, at the least.
    return originalMalloc.load() != nullptr && originalFree.load() != nullptr && originalEnterCriticalSection.load() != nullptr;
}
