#include "ToneKernelTemplates.h"

// One value at a time, the exact sine for every sample: the reference the
// vector paths reproduce, and the path on CPUs and systems without them.
namespace
{
struct Scalar
{
    using Floats = float;
    static constexpr int floatWidth = 1;

    static Floats load (const float* source) noexcept { return *source; }
    static void store (float* destination, Floats values) noexcept { *destination = values; }
    static Floats broadcast (float value) noexcept { return value; }
    static Floats min (Floats a, Floats b) noexcept { return a < b ? a : b; }
    static Floats max (Floats a, Floats b) noexcept { return a > b ? a : b; }
};

int exactSines (const double* phases, float* sines, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        sines[i] = sineToFloat (phases[i]);

    return 0;
}
} // namespace

extern const ToneKernels scalarKernels;
const ToneKernels scalarKernels { exactSines, mixTone<Scalar> };
