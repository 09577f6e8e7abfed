#pragma once

// The float nearest to the exact value of a function, from MPFR, which rounds
// its results correctly to the precision asked for: a float's 24 bits, then the
// float subnormals below 2^-126. For the tests only; never linked into the module.

#include <mpfr.h>

class MpfrFloat
{
public:
    MpfrFloat()
    {
        mpfr_init2 (x, 53);
        mpfr_init2 (result, 24);
    }

    ~MpfrFloat()
    {
        mpfr_clear (x);
        mpfr_clear (result);
    }

    MpfrFloat (const MpfrFloat&) = delete;
    MpfrFloat& operator= (const MpfrFloat&) = delete;

    /** The float nearest to sin(phase). */
    float sine (double phase)
    {
        mpfr_set_d (x, phase, MPFR_RNDN);
        return toFloat (mpfr_sin (result, x, MPFR_RNDN));
    }

    /** The float nearest to 10^y. */
    float powerOfTen (float y)
    {
        mpfr_set_flt (x, y, MPFR_RNDN);
        return toFloat (mpfr_exp10 (result, x, MPFR_RNDN));
    }

private:
    float toFloat (int inexact)
    {
        const auto emin = mpfr_get_emin();
        const auto emax = mpfr_get_emax();
        mpfr_set_emin (-148);
        mpfr_set_emax (128);
        inexact = mpfr_check_range (result, inexact, MPFR_RNDN);
        mpfr_subnormalize (result, inexact, MPFR_RNDN);
        mpfr_set_emin (emin);
        mpfr_set_emax (emax);
        return mpfr_get_flt (result, MPFR_RNDN);
    }

    mpfr_t x, result;
};

/** log2 of |sin(phase) - m| / |sin(phase)|, m the midpoint between two floats
    nearest to sin(phase): how close the sine comes to a rounding tie. The
    nearest is the midpoint of the floats on either side of |sin(phase)|, or,
    just above a power of two, where the floats' spacing halves below it, the
    midpoint below that power.
*/
inline double log2DistanceToMidpoint (double phase)
{
    mpfr_t x, s, below, lower, upper, distance;
    mpfr_inits2 (400, x, s, lower, upper, distance, (mpfr_ptr) nullptr);
    mpfr_init2 (below, 24);

    mpfr_set_d (x, phase, MPFR_RNDN);
    mpfr_sin (s, x, MPFR_RNDN);
    mpfr_abs (s, s, MPFR_RNDN);

    mpfr_set (below, s, MPFR_RNDZ);
    mpfr_set (upper, below, MPFR_RNDN);
    mpfr_nextabove (below);
    mpfr_add (upper, upper, below, MPFR_RNDN);
    mpfr_div_2ui (upper, upper, 1, MPFR_RNDN); // exact

    mpfr_nextbelow (below);
    mpfr_set (lower, below, MPFR_RNDN);
    mpfr_nextbelow (below);
    mpfr_add (lower, lower, below, MPFR_RNDN);
    mpfr_div_2ui (lower, lower, 1, MPFR_RNDN);

    mpfr_sub (upper, upper, s, MPFR_RNDN);
    mpfr_abs (upper, upper, MPFR_RNDN);
    mpfr_sub (lower, s, lower, MPFR_RNDN);
    mpfr_min (distance, upper, lower, MPFR_RNDN);
    mpfr_div (distance, distance, s, MPFR_RNDN);
    mpfr_log2 (distance, distance, MPFR_RNDN);

    const auto result = mpfr_get_d (distance, MPFR_RNDN);
    mpfr_clears (x, s, lower, upper, distance, (mpfr_ptr) nullptr);
    mpfr_clear (below);
    return result;
}
