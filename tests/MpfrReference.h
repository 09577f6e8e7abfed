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
