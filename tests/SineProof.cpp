// The long runs of the tones' sine against MPFR (scripts/prove-sines.sh).
//
//   SonavelSineProof sweep PHASES THREADS
//       Checks sineToFloat and every vector path this machine runs against
//       MPFR's correctly rounded sine for PHASES random phases of [0, 2 pi): a
//       third uniform in value, a third uniform in binade from 2^-30 up, and a
//       third in the neighbourhoods of 0, pi/2, pi, 3 pi/2 and 2 pi. Prints a
//       table (phases, mismatches, seconds) and exits with 1 on any mismatch.
//
//   SonavelSineProof time PHASES
//       Times sineToFloat on PHASES random phases of [0, 2 pi), the same mix as
//       the sweep's, and prints nanoseconds per sine (fastest of five rounds).
//       A measurement to read, never a test.
//
//   SonavelSineProof closest
//       Searches the small phases for those whose sine lies closest to a
//       midpoint between two floats, relative to the sine, and prints the
//       closest with MPFR's measure of the distance. For every midpoint m from
//       2^-26 to 2^-12 it takes asin(m) = m + m^3/6 + 3 m^5/40 + 5 m^7/112 +
//       35 m^9/1152 (the terms left out are below 2^-110 of m), the double x
//       nearest to it, and how far asin(m) lies from x in x's ulps: sin(x) then
//       lies that many of x's ulps from m, a relative 2^-52 each. From 1/8
//       to 1, MPFR's asin gives the same for phases in all four quadrants.

#include "MpfrReference.h"

#include "../source/ExactSine.h"
#include "../source/FloatSine.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

struct SweepResult
{
    std::uint64_t phases = 0, mismatches = 0, fallbacks[4] = {};
};

void sweepSlice (std::uint64_t seed, std::uint64_t count, SweepResult& result)
{
    std::mt19937_64 random (seed);
    std::uniform_real_distribution<double> full (0.0, twoPi), unit (1.0, 2.0), offset (-16.0, -1.0);
    constexpr double centres[] = { 0.0, twoPi / 4, twoPi / 2, 3 * twoPi / 4, twoPi };

    MpfrFloat exact;
    constexpr int block = 4096;
    std::vector<double> phases (block);
    std::vector<float> expected (block), sines (block);

    for (std::uint64_t done = 0; done < count; done += block)
    {
        const auto n = (int) std::min<std::uint64_t> (block, count - done);

        for (int i = 0; i < n; ++i)
        {
            double phase = 0.0;

            switch (i % 3)
            {
                case 0:
                    phase = full (random);
                    break;
                case 1:
                    phase = std::ldexp (unit (random), 2 - (int) (random() % 32));
                    break;
                default:
                    phase = centres[random() % 5] + (random() % 2 == 0 ? 1.0 : -1.0) * std::pow (10.0, offset (random));
                    break;
            }

            phases[(std::size_t) i] = phase > 0.0 && phase < twoPi ? phase : full (random);
            expected[(std::size_t) i] = exact.sine (phases[(std::size_t) i]);
        }

        int pathIndex = 0;
        for (const auto path : allVectorPaths)
        {
            if (isAvailable (path))
            {
                if (path == VectorPath::scalar)
                    for (int i = 0; i < n; ++i)
                        sines[(std::size_t) i] = sineToFloat (phases[(std::size_t) i]);
                else
                    result.fallbacks[pathIndex] += (std::uint64_t) computeFloatSines (path, phases.data(), sines.data(), n);

                for (int i = 0; i < n; ++i)
                {
                    if (std::memcmp (&sines[(std::size_t) i], &expected[(std::size_t) i], sizeof (float)) != 0)
                    {
                        if (++result.mismatches <= 10)
                            std::printf ("MISMATCH %s: phase %a gives %a, the nearest float is %a\n", nameOf (path), phases[(std::size_t) i], (double) sines[(std::size_t) i], (double) expected[(std::size_t) i]);
                    }
                }
            }

            ++pathIndex;
        }

        result.phases += (std::uint64_t) n;
    }
}

int sweep (std::uint64_t count, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<SweepResult> results ((std::size_t) threads);
    std::vector<std::thread> workers;

    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
                              { sweepSlice (0x5eed0000u + (std::uint64_t) t, count / (std::uint64_t) threads + (t == 0 ? count % (std::uint64_t) threads : 0), results[(std::size_t) t]); });

    for (auto& worker : workers)
        worker.join();

    SweepResult total;
    for (const auto& r : results)
    {
        total.phases += r.phases;
        total.mismatches += r.mismatches;
        for (int p = 0; p < 4; ++p)
            total.fallbacks[p] += r.fallbacks[p];
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::printf ("\n| path | phases | mismatches | left to sineToFloat |\n|---|---|---|---|\n");
    int pathIndex = 0;
    for (const auto path : allVectorPaths)
    {
        if (isAvailable (path))
            std::printf ("| %s | %llu | %s | %llu |\n", nameOf (path), (unsigned long long) total.phases, total.mismatches == 0 ? "0" : "see above", (unsigned long long) total.fallbacks[pathIndex]);
        else
            std::printf ("| %s | skipped: this CPU cannot run it | | |\n", nameOf (path));
        ++pathIndex;
    }

    std::printf ("\n%llu phases on %d threads, %llu mismatches, %.0f s\n", (unsigned long long) total.phases, threads, (unsigned long long) total.mismatches, seconds);
    return total.mismatches == 0 ? 0 : 1;
}

int timeSines (std::uint64_t count)
{
    std::mt19937_64 random (0x71e5);
    std::uniform_real_distribution<double> full (0.0, twoPi), unit (1.0, 2.0);
    std::vector<double> phases ((std::size_t) count);
    for (std::size_t i = 0; i < phases.size(); ++i)
        phases[i] = i % 2 == 0 ? full (random) : std::ldexp (unit (random), 2 - (int) (random() % 32));

    auto fastest = 1.0e30;
    float sum = 0.0f;
    for (int round = 0; round < 5; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (const auto phase : phases)
            sum += sineToFloat (phase);
        fastest = std::min (fastest, std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count());
    }

    std::printf ("%.2f ns per sine over %llu phases (checksum %g)\n", fastest / (double) count, (unsigned long long) count, (double) sum);
    return 0;
}

//==============================================================================
struct Candidate
{
    double phase;
    double ulpsFromAsin; // |asin(m) - x| in ulps of x
};

// log2 of |sin(x) - m| / |m|, m the float midpoint nearest to sin(x), by MPFR.
double log2DistanceToMidpoint (double phase)
{
    mpfr_t x, s, m, d;
    mpfr_inits2 (400, x, s, m, d, (mpfr_ptr) nullptr);
    mpfr_set_d (x, phase, MPFR_RNDN);
    mpfr_sin (s, x, MPFR_RNDN);

    // The midpoint: sin(x) rounded to 25 bits lies on a float or a midpoint;
    // which one is nearer the midpoint comes from the 25-bit neighbours.
    mpfr_t r;
    mpfr_init2 (r, 25);
    mpfr_set (r, s, MPFR_RNDN);
    mpfr_set (m, r, MPFR_RNDN);
    mpfr_clear (r);

    mpfr_sub (d, s, m, MPFR_RNDN);
    mpfr_div (d, d, s, MPFR_RNDN);
    mpfr_abs (d, d, MPFR_RNDN);
    mpfr_log2 (d, d, MPFR_RNDN);
    const auto result = mpfr_get_d (d, MPFR_RNDN);
    mpfr_clears (x, s, m, d, (mpfr_ptr) nullptr);
    return result;
}

// Keeps the closest candidates, best first.
void keep (std::vector<Candidate>& best, Candidate candidate)
{
    if (best.size() >= 64 && candidate.ulpsFromAsin >= best.back().ulpsFromAsin)
        return;

    best.insert (std::upper_bound (best.begin(), best.end(), candidate, [] (auto& a, auto& b)
                                   { return a.ulpsFromAsin < b.ulpsFromAsin; }),
                 candidate);
    if (best.size() > 64)
        best.pop_back();
}

/*  The larger phases: for every midpoint m from 1/8 to 1, a = asin(m) by MPFR to
    160 bits, and the doubles nearest a, pi - a, pi + a and 2 pi - a (the sine
    there is m or -m, from both the sine and the cosine series). How far each
    target lies from its double, in the double's ulps, says how close the sine
    comes to the midpoint. One binade a thread.
*/
void searchLargePhases (int binade, std::vector<Candidate>& best)
{
    mpfr_t m, a, pi, target, rounded, difference;
    mpfr_inits2 (160, m, a, pi, target, difference, (mpfr_ptr) nullptr);
    mpfr_init2 (rounded, 53);
    mpfr_const_pi (pi, MPFR_RNDN);

    const auto floatStep = std::ldexp (1.0, binade - 23);

    for (std::uint32_t j = 0; j < (1u << 23); ++j)
    {
        mpfr_set_d (m, std::ldexp (1.0, binade) + (j + 0.5) * floatStep, MPFR_RNDN); // exact: 25 bits
        mpfr_asin (a, m, MPFR_RNDN);

        for (int form = 0; form < 4; ++form)
        {
            if (form == 0)
                mpfr_set (target, a, MPFR_RNDN);
            else if (form == 1)
                mpfr_sub (target, pi, a, MPFR_RNDN);
            else if (form == 2)
                mpfr_add (target, pi, a, MPFR_RNDN);
            else
            {
                mpfr_mul_2ui (target, pi, 1, MPFR_RNDN);
                mpfr_sub (target, target, a, MPFR_RNDN);
            }

            mpfr_set (rounded, target, MPFR_RNDN);
            mpfr_sub (difference, target, rounded, MPFR_RNDN);
            const auto x = mpfr_get_d (rounded, MPFR_RNDN);
            const auto ulp = std::nextafter (x, 10.0) - x;
            keep (best, { x, std::abs (mpfr_get_d (difference, MPFR_RNDN)) / ulp });
        }
    }

    mpfr_clears (m, a, pi, target, difference, (mpfr_ptr) nullptr);
    mpfr_clear (rounded);
}

int closest()
{
    std::vector<Candidate> best;

    // Three binades of larger phases on threads of their own meanwhile.
    std::vector<Candidate> large[3];
    std::vector<std::thread> workers;
    for (int b = 0; b < 3; ++b)
        workers.emplace_back ([&large, b]
                              { searchLargePhases (-1 - b, large[b]); });

    for (int binade = -26; binade <= -13; ++binade)
    {
        const auto ulp = std::ldexp (1.0, binade - 52);
        const auto floatStep = std::ldexp (1.0, binade - 23);

        for (std::uint32_t j = 0; j < (1u << 23); ++j)
        {
            const auto m = std::ldexp (1.0, binade) + (j + 0.5) * floatStep;
            const auto m2 = m * m; // exact: 50 bits

            // m^3 / 6 as a double-double: m^3 exactly (Dekker), then the division.
            const auto m3 = m2 * m;
            const auto m3Low = std::fma (m2, m, -m3);
            const auto cubeHigh = m3 / 6.0;
            const auto cubeLow = (std::fma (-cubeHigh, 6.0, m3) + m3Low) / 6.0;
            const auto rest = m3 * m2 * (3.0 / 40 + m2 * (5.0 / 112 + m2 * (35.0 / 1152)));

            // (asin(m) - m) in ulps of x; m is a whole number of them.
            const auto scale = 1.0 / ulp;
            const auto high = cubeHigh * scale;
            const auto whole = std::nearbyint (high);
            const auto ulps = (high - whole) + (cubeLow + rest) * scale;
            const auto distance = std::abs (ulps - std::nearbyint (ulps));

            if (best.size() < 64 || distance < best.back().ulpsFromAsin)
                keep (best, { m + (whole + std::nearbyint (ulps)) * ulp, distance });
        }
    }

    for (auto& worker : workers)
        worker.join();

    // The small and the large phases' closest, by MPFR's measure.
    std::vector<std::pair<double, double>> measured; // log2 distance, phase
    for (const auto* list : { &best, &large[0], &large[1], &large[2] })
        for (std::size_t i = 0; i < 16 && i < list->size(); ++i)
            measured.emplace_back (log2DistanceToMidpoint ((*list)[i].phase), (*list)[i].phase);

    std::sort (measured.begin(), measured.end());

    std::printf ("| phase | log2 of the distance to the midpoint, relative | sineToFloat | MPFR |\n|---|---|---|---|\n");
    int mismatches = 0;
    MpfrFloat exact;

    for (const auto& [distance, phase] : measured)
    {
        const auto ours = sineToFloat (phase);
        const auto theirs = exact.sine (phase);
        mismatches += std::memcmp (&ours, &theirs, sizeof (float)) != 0;
        std::printf ("| %a | %.1f | %a | %a |\n", phase, distance, (double) ours, (double) theirs);
    }

    return mismatches == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "sweep" && argc == 4)
        return sweep (std::strtoull (argv[2], nullptr, 10), std::max (1, std::atoi (argv[3])));

    if (mode == "time" && argc == 3)
        return timeSines (std::strtoull (argv[2], nullptr, 10));

    if (mode == "closest" && argc == 2)
        return closest();

    std::fprintf (stderr, "usage: SonavelSineProof sweep PHASES THREADS | time PHASES | closest\n");
    return 2;
}
