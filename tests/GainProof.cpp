// Checks powerOfTen against MPFR for every float exponent in [FIRST, LAST]
// (default -3 ... 1.2, every exponent the gain parameters give), on as many
// threads as asked, and prints a table: binade, floats, mismatches, seconds.
//
//   SonavelGainProof [THREADS [FIRST LAST]]
//
// Exits with 1 if any exponent's result differs from the float nearest to 10^y.
//
// MPFR's exp10 for every float would take hours here, so the exact values are
// walked instead: within a binade the exponents are y0 + i h with a fixed step
// h, and 10^(y0 + (i + 1) h) = 10^(y0 + i h) * 10^h. Both factors are kept to
// 160 bits, every product rounds by at most 2^-160 relative, and the walk starts
// again from MPFR's exp10 every 4096 steps, so the running value v lies within a
// relative 2^-145 of 10^y. The nearest double to v then decides the float
// unless it lies within one of its own ulps of a point half-way between two
// floats (29 low significand bits within 1 of 2^28): those few exponents are
// settled by MPFR's exp10 rounded straight to 24 bits.

#include "DecibelGain.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
std::uint32_t bitsOf (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof (bits));
    return bits;
}

float floatOf (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

struct Slice
{
    std::uint32_t firstBits, lastBits; // of the same sign and binade, firstBits <= lastBits
};

struct SliceResult
{
    std::uint64_t floats = 0, mismatches = 0, settledByExp10 = 0;
};

class Checker
{
public:
    Checker()
    {
        for (auto* v : { &value, &step, &x })
            mpfr_init2 (*v, 160);
        mpfr_init2 (exact24, 24);
        mpfr_init2 (x24, 24);
    }

    ~Checker()
    {
        for (auto* v : { &value, &step, &x })
            mpfr_clear (*v);
        mpfr_clear (exact24);
        mpfr_clear (x24);
    }

    float exactly (float y)
    {
        mpfr_set_flt (x24, y, MPFR_RNDN);
        mpfr_exp10 (exact24, x24, MPFR_RNDN);
        return mpfr_get_flt (exact24, MPFR_RNDN);
    }

    SliceResult run (const Slice& slice)
    {
        SliceResult result;
        const auto first = floatOf (slice.firstBits);

        // The step between neighbouring exponents of this binade (negative ones
        // grow in magnitude as their bits grow).
        const auto h = (double) floatOf (slice.firstBits + 1) - (double) first;
        mpfr_set_d (x, h, MPFR_RNDN);
        mpfr_exp10 (step, x, MPFR_RNDN);

        for (auto bits = slice.firstBits;; ++bits)
        {
            const auto y = floatOf (bits);

            if ((bits - slice.firstBits) % 4096 == 0)
            {
                mpfr_set_flt (x, y, MPFR_RNDN);
                mpfr_exp10 (value, x, MPFR_RNDN);
            }
            else
            {
                mpfr_mul (value, value, step, MPFR_RNDN);
            }

            const auto nearest = mpfr_get_d (value, MPFR_RNDN);
            std::uint64_t dbits;
            std::memcpy (&dbits, &nearest, sizeof (dbits));
            const auto fromMidpoint = (std::int64_t) (dbits & 0x1fffffff) - 0x10000000;

            float expected;
            if (fromMidpoint >= -1 && fromMidpoint <= 1)
            {
                expected = exactly (y);
                ++result.settledByExp10;
            }
            else
            {
                expected = (float) nearest;
            }

            ++result.floats;
            if (powerOfTen (y) != expected)
            {
                if (++result.mismatches <= 5)
                    std::printf ("MISMATCH: 10^%a: powerOfTen %a, nearest float %a\n", (double) y, (double) powerOfTen (y), (double) expected);
            }

            if (bits == slice.lastBits)
                break;
        }

        return result;
    }

private:
    mpfr_t value, step, x, exact24, x24;
};
} // namespace

int main (int argc, char** argv)
{
    const auto threads = argc > 1 ? std::max (1, std::atoi (argv[1])) : (int) std::max (1u, std::thread::hardware_concurrency());
    const auto low = argc > 3 ? std::strtof (argv[2], nullptr) : -3.0f;
    const auto high = argc > 3 ? std::strtof (argv[3], nullptr) : 1.2f;

    // The exponents by binade and sign, each binade cut into pieces for the threads.
    std::vector<Slice> slices;
    const auto addRange = [&slices] (std::uint32_t from, std::uint32_t to) // same sign, from <= to
    {
        for (auto start = from; start <= to;)
        {
            const auto binadeEnd = (start | 0x7fffff) < to ? (start | 0x7fffff) : to;
            for (auto piece = start; piece <= binadeEnd;)
            {
                const auto pieceEnd = binadeEnd - piece > (1u << 20) ? piece + (1u << 20) - 1 : binadeEnd;
                slices.push_back ({ piece, pieceEnd });
                if (pieceEnd == binadeEnd)
                    break;
                piece = pieceEnd + 1;
            }
            if (binadeEnd == to)
                break;
            start = binadeEnd + 1;
        }
    };

    if (low < 0.0f)
        addRange (bitsOf (high < 0.0f ? high : -0.0f), bitsOf (low));
    if (high >= 0.0f)
        addRange (bitsOf (std::max (0.0f, low)), bitsOf (high));

    std::vector<SliceResult> results (slices.size());
    std::atomic<std::size_t> next { 0 };
    const auto start = std::chrono::steady_clock::now();

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&]
                              {
                                  Checker checker;
                                  for (auto i = next++; i < slices.size(); i = next++)
                                      results[i] = checker.run (slices[i]); });
    for (auto& w : workers)
        w.join();

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    // One row per sign and binade of the exponent; the binades below 2^-10 in
    // one row for each sign.
    std::printf ("%-28s %14s %11s %13s\n", "exponents", "floats", "mismatches", "exp10 calls");
    SliceResult total;
    const auto printRow = [] (const char* label, const SliceResult& row)
    { std::printf ("%-28s %14" PRIu64 " %11" PRIu64 " %13" PRIu64 "\n", label, row.floats, row.mismatches, row.settledByExp10); };

    for (const auto sign : { 0x80000000u, 0u })
    {
        SliceResult tiny;
        for (std::size_t i = 0; i < slices.size();)
        {
            const auto binade = slices[i].firstBits & 0xff800000;
            SliceResult row;
            for (; i < slices.size() && (slices[i].firstBits & 0xff800000) == binade; ++i)
            {
                row.floats += results[i].floats;
                row.mismatches += results[i].mismatches;
                row.settledByExp10 += results[i].settledByExp10;
            }
            if ((binade & 0x80000000u) != sign)
                continue;

            total.floats += row.floats;
            total.mismatches += row.mismatches;
            total.settledByExp10 += row.settledByExp10;

            const auto magnitude = std::abs (floatOf (binade));
            if (magnitude < 0x1p-10f)
            {
                tiny.floats += row.floats;
                tiny.mismatches += row.mismatches;
                tiny.settledByExp10 += row.settledByExp10;
                continue;
            }

            char label[64];
            std::snprintf (label, sizeof (label), "%s[%g, %g)", sign != 0 ? "-" : "+", (double) magnitude, 2.0 * magnitude);
            printRow (label, row);
        }
        if (tiny.floats > 0)
            printRow (sign != 0 ? "-[0, 2^-10)" : "+[0, 2^-10)", tiny);
    }

    printRow ("all", total);
    std::printf ("%.0f s on %d threads\n", seconds, threads);

    return total.mismatches == 0 ? 0 : 1;
}
