// The user guide's plot of the tones, made from a rendering of the built module
// (the editor's picture is vst3host's screenshot of the module's editor):
//
//   guide-pictures tones IN.wav OUT.png
//       the left and right tones of a stereo rendering of the tones alone, over
//       its first second, with the envelope of their sum (the beat), and the
//       first beat drawn large enough to see the two tones slide apart.
//
// The frequencies in the legend are measured from the rendering, not taken from
// the parameters, so the picture says what the module really produced.

#include "PluginProcessor.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

//==============================================================================
struct Tones
{
    std::vector<float> left, right;
    double sampleRate = 0;
};

bool readTones (const juce::File& file, Tones& tones)
{
    SF_INFO info {};
    auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (sound == nullptr)
        return false;

    std::vector<float> frames (static_cast<size_t> (info.frames * info.channels));
    const auto read = sf_readf_float (sound, frames.data(), info.frames);
    sf_close (sound);

    if (info.channels != 2 || read != info.frames || info.frames == 0)
        return false;

    tones.sampleRate = info.samplerate;
    const auto count = std::min<size_t> (static_cast<size_t> (read), static_cast<size_t> (info.samplerate));

    for (size_t i = 0; i < count; ++i)
    {
        tones.left.push_back (frames[2 * i]);
        tones.right.push_back (frames[2 * i + 1]);
    }

    return true;
}

/** A tone's frequency from its rising zero crossings (each placed between its two
    samples by linear interpolation): crossings - 1 periods between the first and
    the last. 0 when there are fewer than two. */
double measuredFrequency (const std::vector<float>& samples, double sampleRate)
{
    double first = -1, last = -1;
    int crossings = 0;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        const auto before = samples[i - 1], after = samples[i];

        if (before < 0.0f && after >= 0.0f)
        {
            const auto time = (static_cast<double> (i - 1) + before / (before - after)) / sampleRate;
            first = first < 0 ? time : first;
            last = time;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) / (last - first);
}

/** The envelope of the two channels' average: the peak of each of its half
    cycles (between two zero crossings), joined by straight lines. */
std::vector<float> beatEnvelope (const Tones& tones)
{
    const auto size = tones.left.size();
    std::vector<float> sum (size);

    for (size_t i = 0; i < size; ++i)
        sum[i] = 0.5f * (tones.left[i] + tones.right[i]);

    std::vector<std::pair<size_t, float>> peaks;
    size_t halfCycleStart = 0;

    for (size_t i = 1; i <= size; ++i)
    {
        if (i < size && (sum[i] >= 0.0f) == (sum[i - 1] >= 0.0f))
            continue;

        const auto peak = std::max_element (sum.begin() + static_cast<long> (halfCycleStart),
                                            sum.begin() + static_cast<long> (i),
                                            [] (float a, float b)
                                            { return std::abs (a) < std::abs (b); });
        peaks.emplace_back (static_cast<size_t> (peak - sum.begin()), std::abs (*peak));
        halfCycleStart = i;
    }

    // Before the first peak and after the last, the envelope holds their values.
    peaks.insert (peaks.begin(), { 0, peaks.front().second });
    peaks.emplace_back (size - 1, peaks.back().second);
    std::vector<float> envelope (size);

    for (size_t p = 1; p < peaks.size(); ++p)
    {
        const auto [from, fromValue] = peaks[p - 1];
        const auto [to, toValue] = peaks[p];

        for (auto i = from; i <= to; ++i)
            envelope[i] = to == from ? toValue : fromValue + (toValue - fromValue) * static_cast<float> (i - from) / static_cast<float> (to - from);
    }

    return envelope;
}

//==============================================================================
const auto leftColour = juce::Colour (0xff1f77b4);
const auto rightColour = juce::Colour (0xffe8710a);
const auto envelopeColour = juce::Colours::black;

/** A plot area: samples [from, to) across its width, the tones' amplitude and a
    margin up and down its height. */
struct Panel
{
    juce::Rectangle<float> area;
    size_t from, to;
    float amplitude;

    float x (double index) const { return area.getX() + area.getWidth() * static_cast<float> ((index - from) / (to - from)); }
    float y (float value) const { return area.getCentreY() - 0.5f * area.getHeight() * value / (1.1f * amplitude); }
};

void drawFrame (juce::Graphics& g, const Panel& panel, const juce::String& title, double sampleRate, double tickSeconds, double unitSeconds, const juce::String& unit)
{
    g.setColour (juce::Colours::grey.withAlpha (0.35f));
    g.drawHorizontalLine (juce::roundToInt (panel.y (0.0f)), panel.area.getX(), panel.area.getRight());

    g.setFont (15.0f);
    g.setColour (juce::Colours::black);
    g.drawText (title, panel.area.withY (panel.area.getY() - 26.0f).withHeight (22.0f), juce::Justification::left);
    g.drawRect (panel.area, 1.0f);

    const auto seconds = static_cast<double> (panel.to - panel.from) / sampleRate;
    const auto ticks = static_cast<int> (std::floor (seconds / tickSeconds + 1.0e-9));

    for (int tick = 0; tick <= ticks; ++tick)
    {
        const auto x = panel.x (panel.from + tick * tickSeconds * sampleRate);
        g.drawVerticalLine (juce::roundToInt (x), panel.area.getBottom(), panel.area.getBottom() + 5.0f);
        const auto label = juce::String (tick * tickSeconds / unitSeconds, tickSeconds / unitSeconds < 1.0 ? 1 : 0);
        g.drawText (label, juce::Rectangle<float> (x - 30.0f, panel.area.getBottom() + 6.0f, 60.0f, 18.0f), juce::Justification::centred);
    }

    g.drawText (unit, panel.area.withY (panel.area.getBottom() + 24.0f).withHeight (18.0f), juce::Justification::centred);

    // The tones' amplitude, full scale being 1.
    for (auto value : { panel.amplitude, 0.0f, -panel.amplitude })
        g.drawText (juce::String (value, 3), juce::Rectangle<float> (panel.area.getX() - 66.0f, panel.y (value) - 9.0f, 60.0f, 18.0f), juce::Justification::right);
}

/** Each pixel column's lowest and highest sample, filled: the shape of a tone
    too fast to draw cycle by cycle. */
void drawBand (juce::Graphics& g, const Panel& panel, const std::vector<float>& samples, juce::Colour colour)
{
    const auto width = static_cast<int> (panel.area.getWidth());
    g.setColour (colour);

    for (int column = 0; column < width; ++column)
    {
        const auto begin = panel.from + static_cast<size_t> (column) * (panel.to - panel.from) / static_cast<size_t> (width);
        const auto end = std::max (begin + 1, panel.from + static_cast<size_t> (column + 1) * (panel.to - panel.from) / static_cast<size_t> (width));
        const auto [low, high] = std::minmax_element (samples.begin() + static_cast<long> (begin), samples.begin() + static_cast<long> (end));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (panel.area.getX() + static_cast<float> (column), panel.y (*high), panel.area.getX() + static_cast<float> (column + 1), panel.y (*low) + 1.0f));
    }
}

void drawLine (juce::Graphics& g, const Panel& panel, const std::vector<float>& samples, float sign, juce::Colour colour, float thickness)
{
    juce::Path path;
    path.startNewSubPath (panel.x (static_cast<double> (panel.from)), panel.y (sign * samples[panel.from]));

    for (auto i = panel.from + 1; i < panel.to; ++i)
        path.lineTo (panel.x (static_cast<double> (i)), panel.y (sign * samples[i]));

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness));
}

void drawLegend (juce::Graphics& g, juce::Point<float> at, const juce::StringArray& texts, const juce::Array<juce::Colour>& colours)
{
    g.setFont (15.0f);

    for (int i = 0; i < texts.size(); ++i)
    {
        g.setColour (colours[i]);
        g.fillRect (at.x, at.y + 6.0f, 24.0f, 4.0f);
        g.setColour (juce::Colours::black);
        g.drawText (texts[i], juce::Rectangle<float> (at.x + 30.0f, at.y - 2.0f, 260.0f, 20.0f), juce::Justification::left);
        at.x += 280.0f;
    }
}

int saveTones (const juce::File& input, const juce::File& file)
{
    Tones tones;

    if (! readTones (input, tones))
    {
        std::fprintf (stderr, "guide-pictures: %s is not a readable stereo WAV file\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto left = measuredFrequency (tones.left, tones.sampleRate);
    const auto right = measuredFrequency (tones.right, tones.sampleRate);
    const auto beat = std::abs (right - left);

    if (left <= 0 || right <= 0 || beat < 0.1)
    {
        std::fprintf (stderr, "guide-pictures: %s holds no pair of tones a beat apart\n", input.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto envelope = beatEnvelope (tones);
    const auto size = tones.left.size();
    float amplitude = 0;

    for (size_t i = 0; i < size; ++i)
        amplitude = std::max ({ amplitude, std::abs (tones.left[i]), std::abs (tones.right[i]) });

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image image (juce::Image::ARGB, 1200, 760, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    const auto format = [] (double hz)
    { return juce::String (hz, 1) + " Hz"; };
    drawLegend (g, { 70.0f, 14.0f }, { "Left tone, " + format (left), "Right tone, " + format (right), "Beat envelope, " + format (beat) }, { leftColour, rightColour, envelopeColour });

    const Panel second { { 70.0f, 80.0f, 1100.0f, 260.0f }, 0, size, amplitude };
    drawBand (g, second, tones.left, leftColour.withAlpha (0.55f));
    drawBand (g, second, tones.right, rightColour.withAlpha (0.55f));
    drawLine (g, second, envelope, 1.0f, envelopeColour, 2.0f);
    drawLine (g, second, envelope, -1.0f, envelopeColour, 2.0f);
    drawFrame (g, second, "One second: the tones, too fast to see one by one, and the envelope of their sum", tones.sampleRate, 0.1, 1.0, "seconds");

    // One beat period: the two tones start together, drift half a cycle apart
    // (cancelling in the sum) and meet again.
    const auto beatFrames = std::min (size, static_cast<size_t> (std::lround (tones.sampleRate / beat)));
    const Panel oneBeat { { 70.0f, 440.0f, 1100.0f, 260.0f }, 0, beatFrames, amplitude };
    drawLine (g, oneBeat, tones.left, 1.0f, leftColour, 1.5f);
    drawLine (g, oneBeat, tones.right, 1.0f, rightColour, 1.5f);
    drawLine (g, oneBeat, envelope, 1.0f, envelopeColour, 2.0f);
    drawLine (g, oneBeat, envelope, -1.0f, envelopeColour, 2.0f);
    const auto tick = beatFrames / tones.sampleRate > 0.2 ? 0.05 : 0.01;
    drawFrame (g, oneBeat, "The first beat, " + juce::String (1000.0 / beat, 1) + " ms: the tones drift apart and meet again", tones.sampleRate, tick, 0.001, "milliseconds");

    if (! writePng (image, file))
    {
        std::fprintf (stderr, "guide-pictures: cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (argc == 4 && juce::String (argv[1]) == "tones")
        return saveTones (cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]));

    std::fprintf (stderr, "usage: guide-pictures tones IN.wav OUT.png\n");
    return 2;
}
