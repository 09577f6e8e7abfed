#include "TonePhases.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>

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
    starting from 0) and the wrap go one at a time; the wrap's subtraction is
    exact (Sterbenz: the phase is between 2 pi and twice that).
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

/** How many of p1 + t r, t = 0, 1, ..., are below limit, counting at most most. */
int runLength (double p1, double r, double limit, int most) noexcept
{
    int n = most;

    if (r > 0.0)
    {
        const auto room = (limit - p1) / r;
        if (room < (double) most)
            n = (int) room + 1;
    }

    // The estimate is within one of the count; the comparisons are exact.
    while (n > 0 && ! (p1 + (double) (n - 1) * r < limit))
        --n;

    while (n < most && p1 + (double) n * r < limit)
        ++n;

    return n;
}
} // namespace

void TonePhases::generate (double& phase, double increment, double* phases, int count) noexcept
{
    auto p = phase;
    int i = 0;

    while (i < count)
    {
        phases[i++] = p;

        const auto p1 = p + increment;
        const auto p2 = p1 + increment;

        // p >= DBL_MIN also turns away 0 and NaN; p2 < limit turns away infinities.
        if (! (p >= DBL_MIN && increment > 0.0 && p2 < std::min (binadeTop (p), twoPi)))
        {
            p = step (p, increment);
            continue;
        }

        const auto limit = std::min (binadeTop (p), twoPi);
        const auto r = p2 - p1;
        const auto n = runLength (p1, r, limit, count - i);

        for (int t = 0; t < n; ++t)
            phases[i + t] = p1 + (double) t * r;

        i += n;

        const auto next = p1 + (double) n * r;
        p = next < limit ? next : step (p1 + (double) (n - 1) * r, increment);
    }

    phase = p;
}
