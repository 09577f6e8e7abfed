#include "TonePhases.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SONAVEL_VECTOR_RUNS 1
#else
#define SONAVEL_VECTOR_RUNS 0
#endif

/*  Why whole runs of phases can be computed at once, exactly.

    Every double in [2^k, 2^(k+1)] is a multiple of u = 2^(k-52), and every double
    above 2^k is too. So while a phase y lies in the binade [2^k, 2^(k+1)), y +
    increment rounds to y plus a multiple of u: the multiple of u nearest the
    increment, or, if the increment lies exactly half-way between two of them, the
    one that leaves y's significand (y / u) even. Either way the step depends on y
    only through the parity of y / u, and after a half-way step y / u is even.

    Take three phases p, p1, p2 of the recursion, all in one binade and below 2 pi
    (so the wrap did not act). From p1 on, every step adds the same r = p2 - p1:
    if the increment is not half-way, every step adds the same nearest multiple;
    if it is, p1 came from a half-way rounding, so p1 / u is even, each step adds
    the even neighbour r and keeps the significand even. So p_n = p1 + (n - 1) r
    for as long as that stays below min (2^(k+1), 2 pi). Each of those values is
    a double, and (n - 1) r is a multiple of u below 2^k, that is an integer below
    2^52 times u, so the product and the sum are exact: no fused multiply-add is
    needed, and the comparison with the limit is exact too.

    Steps whose three phases do not share a binade (crossing into the next one,
    starting from 0), steps in a binade too narrow for a run to pay off, and the
    wrap go one at a time, exactly as the recursion takes them.
*/
namespace
{
/** The top of p's binade, 2^(k+1) for p in [2^k, 2^(k+1)); p positive and normal. */
double binadeTop (double p) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &p, sizeof bits);
    bits &= 0x7ff0000000000000u;

    double bottom;
    std::memcpy (&bottom, &bits, sizeof bottom);
    return 2.0 * bottom;
}

// The run p1 + t r, t = 0, 1, ... (or from a given t on), written into phases[t]
// while it stays below limit, up to t = most - 1; returns the first t not written. The values
// grow with t and each comparison is exact (an exact value below the limit is a
// double; one at or above it cannot round below it), so the run ends at the
// first value that fails. The vector forms compute the same products and sums.
int fillRun (double p1, double r, double limit, double* phases, int most, int t = 0) noexcept
{
    for (; t + 4 <= most && p1 + (double) (t + 3) * r < limit; t += 4)
        for (int j = t; j < t + 4; ++j)
            phases[j] = p1 + (double) j * r;

    for (; t < most && p1 + (double) t * r < limit; ++t)
        phases[t] = p1 + (double) t * r;

    return t;
}

#if SONAVEL_VECTOR_RUNS
__attribute__ ((target ("avx2"))) int fillRunAvx2 (double p1, double r, double limit, double* phases, int most) noexcept
{
    const auto base = _mm256_set1_pd (p1);
    const auto step = _mm256_set1_pd (r);
    const auto top = _mm256_set1_pd (limit);
    auto t = _mm256_setr_pd (0.0, 1.0, 2.0, 3.0);
    int i = 0;

    for (; i + 4 <= most; i += 4)
    {
        const auto values = _mm256_add_pd (base, _mm256_mul_pd (t, step));
        if (_mm256_movemask_pd (_mm256_cmp_pd (values, top, _CMP_LT_OQ)) != 15)
            break;

        _mm256_storeu_pd (phases + i, values);
        t = _mm256_add_pd (t, _mm256_set1_pd (4.0));
    }

    return fillRun (p1, r, limit, phases, most, i);
}

__attribute__ ((target ("avx512f"))) int fillRunAvx512 (double p1, double r, double limit, double* phases, int most) noexcept
{
    const auto base = _mm512_set1_pd (p1);
    const auto step = _mm512_set1_pd (r);
    const auto top = _mm512_set1_pd (limit);
    const auto eight = _mm512_set1_pd (8.0);
    auto t = _mm512_setr_pd (0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
    int i = 0;

    // Sixteen at a time while both halves are in the run, then eight at a time.
    for (; i + 16 <= most; i += 16)
    {
        const auto t2 = _mm512_add_pd (t, eight);
        const auto values = _mm512_add_pd (base, _mm512_mul_pd (t, step));
        const auto values2 = _mm512_add_pd (base, _mm512_mul_pd (t2, step));
        const auto inRun = _mm512_cmp_pd_mask (values, top, _CMP_LT_OQ);
        const auto inRun2 = _mm512_cmp_pd_mask (values2, top, _CMP_LT_OQ);

        if ((inRun & inRun2) != 0xff)
            break;

        _mm512_storeu_pd (phases + i, values);
        _mm512_storeu_pd (phases + i + 8, values2);
        t = _mm512_add_pd (t2, eight);
    }

    for (; i < most; i += 8)
    {
        const auto lanes = (__mmask8) (most - i >= 8 ? 0xff : (1 << (most - i)) - 1);
        const auto values = _mm512_add_pd (base, _mm512_mul_pd (t, step));
        const auto inRun = _mm512_mask_cmp_pd_mask (lanes, values, top, _CMP_LT_OQ);
        _mm512_mask_storeu_pd (phases + i, inRun, values);

        // The lanes in the run are a prefix: the first lane out of it is the count.
        if (inRun != lanes)
            return i + __builtin_ctz (~(unsigned) inRun);

        t = _mm512_add_pd (t, eight);
    }

    return most;
}
#endif

int fillRun (VectorPath path, double p1, double r, double limit, double* phases, int most) noexcept
{
#if SONAVEL_VECTOR_RUNS
    if (path == VectorPath::avx512)
        return fillRunAvx512 (p1, r, limit, phases, most);

    if (path == VectorPath::avx2)
        return fillRunAvx2 (p1, r, limit, phases, most);
#else
    (void) path;
#endif

    return fillRun (p1, r, limit, phases, most);
}
} // namespace

int TonePhases::generate (double& phase, double increment, double* phases, int count, VectorPath path) noexcept
{
    // Below this many steps left in the binade, single steps cost less than
    // setting up a run.
    constexpr double shortestRun = 16.0;

    auto p = phase;
    int i = 0, fromRuns = 0;

    // Below this phase no binade holds a run worth setting up: plain steps.
    const auto runFloor = shortestRun * increment;

    while (i < count)
    {
        while (p < runFloor && i < count - 1)
        {
            phases[i++] = p;
            p = step (p, increment);
        }

        phases[i++] = p;

        const auto limit = std::min (binadeTop (p), twoPi);
        const auto p1 = p + increment;
        const auto p2 = p1 + increment;

        // p >= DBL_MIN also turns away 0 and NaN; p2 < limit turns away infinities.
        if (! (p >= DBL_MIN && increment > 0.0 && p2 < limit && p + shortestRun * increment < limit))
        {
            p = step (p, increment);
            continue;
        }

        const auto r = p2 - p1;
        const auto n = fillRun (path, p1, r, limit, phases + i, count - i);
        i += n;
        fromRuns += n;

        const auto next = p1 + (double) n * r;
        p = next < limit ? next : step (p1 + (double) (n - 1) * r, increment);
    }

    phase = p;
    return count - fromRuns;
}
