// The long runs of the tones' sine against MPFR (scripts/prove-sines.sh).
//
//   SonavelSineProof sweep PHASES THREADS
//       Checks sineToFloat and every vector path this machine runs against
//       MPFR's correctly rounded sine for PHASES random phases of [0, 2 pi): a
//       third uniform in value, a third uniform in binade from 2^-30 up, and a
//       third in the neighbourhoods of 0, pi/2, pi, 3 pi/2 and 2 pi. Prints a
//       table (phases, mismatches, seconds) and how many phases sineToFloat's
//       rounding test sent to its accurate path, and exits with 1 on any
//       mismatch.
//
//   SonavelSineProof time PHASES
//       Times sineToFloat on PHASES random phases, half uniform in [0, 2 pi),
//       half uniform in binade from 2^-29 up, and prints nanoseconds per sine
//       (fastest of five rounds).
//       A measurement to read, never a test.
//
//   SonavelSineProof closest CSV
//       Searches every binade of sine the phases reach, from 2^-26 to 1, for
//       the phases of [0, 2 pi) whose sine lies closest to a midpoint between
//       two floats, relative to the sine, near each of 0, pi/2, pi, 3 pi/2
//       and 2 pi; prints the two closest of each binade and region with MPFR's
//       measure of the distance and writes them to CSV (the tests keep them
//       in tests/data/sine-hard-cases.csv and check them against MPFR).

#include "MpfrReference.h"

#include "DoubleDouble.h"
#include "ExactSine.h"
#include "ToneKernels.h"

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
    SineSteps steps;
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
                        sines[(std::size_t) i] = sineToFloatCounting<fastSineBoundExponent> (phases[(std::size_t) i], &result.steps);
                else
                    result.fallbacks[pathIndex] += (std::uint64_t) toneKernels (path).floatSines (phases.data(), sines.data(), n);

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
        total.steps.accurate += r.steps.accurate;
        total.steps.wider += r.steps.wider;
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

    std::printf ("\nsineToFloat's accurate path: %llu of %llu phases (%.3g), %llu of them wider than 256 bits\n", (unsigned long long) total.steps.accurate, (unsigned long long) total.phases, (double) total.steps.accurate / (double) total.phases, (unsigned long long) total.steps.wider);
    std::printf ("%llu phases on %d threads, %llu mismatches, %.0f s\n", (unsigned long long) total.phases, threads, (unsigned long long) total.mismatches, seconds);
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
/*  The search for the phases whose sine lies closest to a midpoint m between two
    floats, relative to the sine: for every midpoint of every binade of sine
    from 2^-26 to 1, a = asin(m), and the targets a, pi - a, pi + a and 2 pi - a
    (sine m or -m; the phases near 0, pi/2, pi, 3 pi/2 and 2 pi). How far each
    target lies from its nearest double x, in x's ulps, says how close sin(x)
    comes to m; the closest of each binade and target are measured by MPFR.
    a comes from MPFR's asin to 160 bits from 1/8 up, and below from its series
    in double-double (24 terms, the rest under 2^-144 of a).
*/
constexpr int firstSineBinade = -26;
constexpr int numSineBinades = 26; // 2^-26 to 1
constexpr int numTargets = 4;
constexpr std::size_t numKept = 8;

struct Candidate
{
    double phase;
    double ulps; // from the target to the phase, in the phase's ulps
};

// Keeps the closest candidates, closest first.
void keep (std::vector<Candidate>& best, Candidate candidate)
{
    if (best.size() >= numKept && candidate.ulps >= best.back().ulps)
        return;

    best.insert (std::upper_bound (best.begin(), best.end(), candidate, [] (auto& a, auto& b)
                                   { return a.ulps < b.ulps; }),
                 candidate);
    if (best.size() > numKept)
        best.pop_back();
}

// value to about 160 bits as hi + mid + lo, each the double nearest the rest.
struct TripleDouble
{
    double hi = 0.0, mid = 0.0, lo = 0.0;
};

TripleDouble split (mpfr_t value)
{
    mpfr_t rest;
    mpfr_init2 (rest, mpfr_get_prec (value));
    mpfr_set (rest, value, MPFR_RNDN);

    TripleDouble result;
    for (auto* part : { &result.hi, &result.mid, &result.lo })
    {
        *part = mpfr_get_d (rest, MPFR_RNDN);
        mpfr_sub_d (rest, rest, *part, MPFR_RNDN);
    }

    mpfr_clear (rest);
    return result;
}

DoubleDouble plus (DoubleDouble a, DoubleDouble b) // |a| >= |b|
{
    auto sum = twoSum (a.hi, b.hi);
    sum.lo += a.lo + b.lo;
    return fastTwoSum (sum.hi, sum.lo);
}

class HardCaseSearch
{
public:
    HardCaseSearch()
    {
        mpfr_t value;
        mpfr_init2 (value, 200);

        for (int k = 0; k < numTargets; ++k) // 0, pi, pi, 2 pi
        {
            mpfr_const_pi (value, MPFR_RNDN);
            mpfr_mul_ui (value, value, (unsigned long) ((k + 1) / 2), MPFR_RNDN);
            centres[k] = split (value);
        }

        // c(k) = (2k)! / (4^k k!^2 (2k + 1)) = c(k - 1) (2k - 1)^2 / (2k (2k + 1)), exactly to 200 bits.
        mpfr_set_ui (value, 1, MPFR_RNDN);
        for (int k = 0; k < numAsinTerms; ++k)
        {
            if (k > 0)
            {
                mpfr_mul_ui (value, value, (unsigned long) ((2 * k - 1) * (2 * k - 1)), MPFR_RNDN);
                mpfr_div_ui (value, value, (unsigned long) ((2 * k) * (2 * k + 1)), MPFR_RNDN);
            }
            const auto parts = split (value);
            asinTerms[k] = { parts.hi, parts.mid };
        }

        mpfr_clear (value);
    }

    // The closest candidates of one binade of sine, for each target.
    void searchBinade (int binade, std::vector<Candidate> (&best)[numTargets]) const
    {
        mpfr_t m, a;
        mpfr_inits2 (160, m, a, (mpfr_ptr) nullptr);
        const auto floatStep = std::ldexp (1.0, binade - 23);

        for (std::uint32_t j = 0; j < (1u << 23); ++j)
        {
            const auto midpoint = std::ldexp (1.0, binade) + (j + 0.5) * floatStep; // exact: 25 bits
            DoubleDouble asin;

            if (binade < -3)
                asin = asinSeries (midpoint);
            else
            {
                mpfr_set_d (m, midpoint, MPFR_RNDN);
                mpfr_asin (a, m, MPFR_RNDN);
                const auto parts = split (a);
                asin = { parts.hi, parts.mid };
            }

            for (int k = 0; k < numTargets; ++k)
                consider (best[k], centres[k], k % 2 == 0 ? asin : negated (asin));
        }

        mpfr_clears (m, a, (mpfr_ptr) nullptr);
    }

private:
    static constexpr int numAsinTerms = 24;

    DoubleDouble asinSeries (double m) const
    {
        const DoubleDouble m2 { m * m, 0.0 }; // exact: m has 25 bits
        auto sum = asinTerms[numAsinTerms - 1];
        for (auto k = numAsinTerms - 2; k >= 0; --k)
            sum = plus (asinTerms[k], multiply (sum, m2));
        return multiply (sum, { m, 0.0 });
    }

    // The target centre + a, its nearest double, and how far apart they are.
    static void consider (std::vector<Candidate>& best, const TripleDouble& centre, DoubleDouble a)
    {
        const auto sum = twoSum (centre.hi, a.hi); // exact
        const auto rest = ((sum.lo + centre.mid) + a.lo) + centre.lo;
        const auto ulp = std::nextafter (sum.hi, INFINITY) - sum.hi;
        const auto position = rest / ulp;
        const auto whole = std::nearbyint (position);

        if (best.size() < numKept || std::abs (position - whole) < best.back().ulps)
            keep (best, { sum.hi + whole * ulp, std::abs (position - whole) });
    }

    TripleDouble centres[numTargets];
    DoubleDouble asinTerms[numAsinTerms];
};

const char* regionOf (double phase)
{
    static const char* names[] = { "0", "pi/2", "pi", "3pi/2", "2pi" };
    return names[(int) std::nearbyint (phase / (twoPi / 4))];
}

int closest (const char* csvPath)
{
    const HardCaseSearch search;
    std::vector<Candidate> best[numSineBinades][numTargets];
    std::atomic<int> next { 0 };
    std::vector<std::thread> workers;

    for (unsigned t = 0; t < std::max (1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back ([&]
                              {
                                  for (int b; (b = next++) < numSineBinades;)
                                      search.searchBinade (firstSineBinade + b, best[b]); });

    for (auto& worker : workers)
        worker.join();

    auto* csv = std::fopen (csvPath, "w");
    if (csv == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", csvPath);
        return 2;
    }

    std::fprintf (csv, "phase,sine binade,phase near,log2 distance to the midpoint\n");
    std::printf ("| sine binade | phase near | phase | log2 of the distance to the midpoint, relative | sineToFloat | MPFR |\n|---|---|---|---|---|---|\n");

    int mismatches = 0;
    MpfrFloat exact;

    // The two closest of each binade and target, by MPFR's measure.
    for (int b = 0; b < numSineBinades; ++b)
    {
        for (const auto& candidates : best[b])
        {
            std::vector<std::pair<double, double>> measured; // log2 distance, phase
            for (const auto& candidate : candidates)
                if (candidate.phase > 0.0 && candidate.phase < twoPi)
                    measured.emplace_back (log2DistanceToMidpoint (candidate.phase), candidate.phase);

            std::sort (measured.begin(), measured.end());

            for (std::size_t i = 0; i < 2 && i < measured.size(); ++i)
            {
                const auto [distance, phase] = measured[i];
                const auto ours = sineToFloat (phase);
                const auto theirs = exact.sine (phase);
                mismatches += std::memcmp (&ours, &theirs, sizeof (float)) != 0;
                std::fprintf (csv, "%a,%d,%s,%.1f\n", phase, firstSineBinade + b, regionOf (phase), distance);
                std::printf ("| %d | %s | %a | %.1f | %a | %a |\n", firstSineBinade + b, regionOf (phase), phase, distance, (double) ours, (double) theirs);
            }
        }
    }

    std::fclose (csv);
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

    if (mode == "closest" && argc == 3)
        return closest (argv[2]);

    std::fprintf (stderr, "usage: SonavelSineProof sweep PHASES THREADS | time PHASES | closest CSV\n");
    return 2;
}
