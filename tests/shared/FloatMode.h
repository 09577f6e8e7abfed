#pragma once

// The calling thread's floating-point mode, and the modes a host's audio thread
// may be in, for the tests that every process call gives the host's thread its
// mode back exactly as it found it.

#include <cfenv>
#include <limits>
#include <ostream>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace floatmode
{
// 64-bit ARM's floating-point control register (rounding, flush-to-zero, ...).
#if defined(__aarch64__)
inline unsigned long long armControlRegister()
{
    unsigned long long value;
    __asm__ volatile("mrs %0, fpcr"
                     : "=r"(value));
    return value;
}

inline void setArmControlRegister (unsigned long long value)
{
    __asm__ volatile("msr fpcr, %0"
                     :
                     : "r"(value));
}

inline constexpr unsigned long long armFlushToZero = 1ull << 24;
#endif

// The thread's floating-point mode: on x86 the SSE control and status register
// without its sticky status flags (they record what arithmetic happened, not
// how it is done) and the x87 control word; on 64-bit ARM its control
// register; and the rounding mode.
struct FloatMode
{
    unsigned int sse = 0;
    unsigned short x87 = 0;
    unsigned long long arm = 0;
    int rounding = 0;

    bool operator== (const FloatMode& other) const
    {
        return sse == other.sse && x87 == other.x87 && arm == other.arm && rounding == other.rounding;
    }

    static FloatMode ofThisThread()
    {
        FloatMode mode;
#if defined(__SSE__) || defined(__x86_64__)
        mode.sse = _mm_getcsr() & ~0x3fu;
        __asm__ volatile("fnstcw %0"
                         : "=m"(mode.x87));
#elif defined(__aarch64__)
        mode.arm = armControlRegister();
#endif
        mode.rounding = std::fegetround();
        return mode;
    }

    friend std::ostream& operator<< (std::ostream& os, const FloatMode& mode)
    {
        return os << "MXCSR controls 0x" << std::hex << mode.sse << ", x87 control 0x" << mode.x87 << ", ARM FPCR 0x" << mode.arm
                  << std::dec << ", rounding " << mode.rounding;
    }
};

// The modes a host's thread may be in when it calls us: the default, denormals
// already flushed by the host, and each of those with another rounding mode.
struct HostMode
{
    const char* name;
    bool flushDenormals;
    int rounding;
};

inline constexpr HostMode hostModes[] = {
    { "default", false, FE_TONEAREST },
    { "flushing denormals", true, FE_TONEAREST },
    { "rounding toward zero", false, FE_TOWARDZERO },
    { "flushing and rounding upward", true, FE_UPWARD },
};

// Puts this thread into a host's mode while it lives, and back afterwards.
struct ScopedHostMode
{
    explicit ScopedHostMode (const HostMode& mode) : savedRounding (std::fegetround())
    {
#if defined(__SSE__) || defined(__x86_64__)
        savedSse = _mm_getcsr();
        _mm_setcsr (mode.flushDenormals ? (savedSse | 0x8040u) : (savedSse & ~0x8040u));
#elif defined(__aarch64__)
        savedArm = armControlRegister();
        setArmControlRegister (mode.flushDenormals ? (savedArm | armFlushToZero) : (savedArm & ~armFlushToZero));
#endif
        std::fesetround (mode.rounding);
    }

    ~ScopedHostMode()
    {
        std::fesetround (savedRounding);
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr (savedSse);
#elif defined(__aarch64__)
        setArmControlRegister (savedArm);
#endif
    }

    int savedRounding;
    unsigned int savedSse = 0;
    unsigned long long savedArm = 0;
};

// Denormal samples, so that flushing them has something to do.
inline void fillWithDenormals (float* samples, int count)
{
    for (int i = 0; i < count; ++i)
        samples[i] = std::numeric_limits<float>::denorm_min() * (float) (i % 7 + 1);
}
} // namespace floatmode
