#pragma once

// The vector sine library's sines, one per vector width: glibc's (libmvec,
// within 4 ulp) on Linux, SLEEF's (within 3.5 ulp) on Windows. Included only
// by the vector paths' files, each of which calls the one of its width.

#include <immintrin.h>

#if SONAVEL_HAVE_LIBMVEC
#define SONAVEL_SINE_SYMBOL(glibc, sleef) glibc
#else
#define SONAVEL_SINE_SYMBOL(glibc, sleef) sleef
#endif

// clang-format off
extern "C" __m128d vectorSine2 (__m128d) noexcept __asm__ (SONAVEL_SINE_SYMBOL ("_ZGVbN2v_sin", "Sleef_sind2_u35sse2"));
extern "C" __attribute__ ((target ("avx2"))) __m256d vectorSine4 (__m256d) noexcept __asm__ (SONAVEL_SINE_SYMBOL ("_ZGVdN4v_sin", "Sleef_sind4_u35avx2"));
extern "C" __attribute__ ((target ("avx512f"))) __m512d vectorSine8 (__m512d) noexcept __asm__ (SONAVEL_SINE_SYMBOL ("_ZGVeN8v_sin", "Sleef_sind8_u35avx512f"));
// clang-format on
