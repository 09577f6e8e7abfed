// SonavelCompareRenders A.wav B.wav [--max-ulps N] [--max-difference D]
//
// Compares two renders of the same settings sample by sample (two systems, two
// CPUs, through vst3host render) and prints how many samples differ,
// by how much at most and by how many units in the last place (ulps).
//
// A sample is within tolerance when it differs by at most N ulps or by at most D
// in absolute value (both 0 by default: bit for bit, which is what the Linux and
// the Windows module must give).
//
// Exits 0 when every sample is within tolerance, 1 when some are not, 2 when the
// files cannot be compared (unreadable, other length, channel count or rate).

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Audio
{
    int channels = 0, rate = 0;
    std::vector<float> samples; // interleaved
};

bool readAudio (const char* path, Audio& audio)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path, SFM_READ, &info);

    if (file == nullptr)
    {
        std::fprintf (stderr, "compare-renders: cannot read %s: %s\n", path, sf_strerror (nullptr));
        return false;
    }

    audio.channels = info.channels;
    audio.rate = info.samplerate;
    audio.samples.resize (static_cast<std::size_t> (info.frames) * static_cast<std::size_t> (info.channels));
    const auto read = sf_readf_float (file, audio.samples.data(), info.frames);
    sf_close (file);

    if (read != info.frames)
    {
        std::fprintf (stderr, "compare-renders: %s ends early\n", path);
        return false;
    }

    return true;
}

/** The float's position on a line where neighbouring floats are 1 apart
    (+0 and -0 both at 0), so that the distance of two positions is in ulps. */
std::int64_t orderedPosition (float value)
{
    std::int32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits < 0 ? -static_cast<std::int64_t> (bits & 0x7fffffff) : bits;
}
} // namespace

int main (int argc, char** argv)
{
    std::int64_t allowedUlps = 0;
    double allowedDifference = 0.0;

    for (int i = 3; i < argc; i += 2)
    {
        if (i + 1 < argc && std::strcmp (argv[i], "--max-ulps") == 0)
            allowedUlps = std::strtoll (argv[i + 1], nullptr, 10);
        else if (i + 1 < argc && std::strcmp (argv[i], "--max-difference") == 0)
            allowedDifference = std::strtod (argv[i + 1], nullptr);
        else
            argc = 0;
    }

    if (argc < 3)
    {
        std::fprintf (stderr, "usage: compare-renders A.wav B.wav [--max-ulps N] [--max-difference D]\n");
        return 2;
    }

    Audio a, b;

    if (! readAudio (argv[1], a) || ! readAudio (argv[2], b))
        return 2;

    if (a.channels != b.channels || a.rate != b.rate || a.samples.size() != b.samples.size())
    {
        std::fprintf (stderr,
                      "compare-renders: %d channels at %d Hz, %zu samples against %d channels at %d Hz, %zu samples\n",
                      a.channels,
                      a.rate,
                      a.samples.size(),
                      b.channels,
                      b.rate,
                      b.samples.size());
        return 2;
    }

    std::size_t differing = 0, first = 0, outside = 0;
    std::int64_t largestUlps = 0;
    double largestDifference = 0.0;

    for (std::size_t i = 0; i < a.samples.size(); ++i)
    {
        const auto x = a.samples[i], y = b.samples[i];

        if (std::memcmp (&x, &y, sizeof (float)) == 0)
            continue;

        if (differing++ == 0)
            first = i;

        const std::int64_t distance = orderedPosition (x) - orderedPosition (y);
        const std::int64_t ulps = (std::isnan (x) || std::isnan (y)) ? INT64_MAX : (distance < 0 ? -distance : distance);
        const auto difference = std::fabs (static_cast<double> (x) - static_cast<double> (y));
        largestUlps = std::max (largestUlps, ulps);
        largestDifference = std::max (largestDifference, difference);

        if (ulps > allowedUlps && ! (difference <= allowedDifference))
            ++outside;
    }

    const auto frames = a.samples.size() / static_cast<std::size_t> (std::max (a.channels, 1));
    std::printf ("%zu frames x %d channels at %d Hz: %zu of %zu samples differ", frames, a.channels, a.rate, differing, a.samples.size());

    if (differing > 0)
        std::printf (" (first at frame %zu, channel %zu), largest difference %.3g = %lld ulp",
                     first / static_cast<std::size_t> (a.channels),
                     first % static_cast<std::size_t> (a.channels),
                     largestDifference,
                     static_cast<long long> (largestUlps));

    if (outside > 0)
        std::printf ("; %zu beyond %lld ulp and %.3g", outside, static_cast<long long> (allowedUlps), allowedDifference);

    std::printf ("\n");
    return outside == 0 ? 0 : 1;
}
