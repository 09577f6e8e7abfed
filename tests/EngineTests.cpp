/*
 * Runs the tone engine next to a reference implementation and demands the same output bits, over a
 * table of settings, several sample rates and many block sizes. The Engine struct holds both
 * sides: change() passes settings through a real processor's parameters, and processAndCompare()
 * gives the same block to the two and compares the results. Both carry their phases from block to
 * block, so they must see the same blocks in the same order, and restarting one means restarting
 * the other. Some checks use plain sine formulas or fixed values instead, so that the reference is
 * not the only yardstick. Tests of buffer shapes, block splitting and rate fallback drive a whole
 * TovrinAudioProcessor with its default parameters.
 */
#include "SampleRateCases.h"
#include "TestProcessor.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double testRate = 48000.0;

struct EngineRun
{
    juce::AudioBuffer<float> buffer;
    juce::AudioBuffer<float> expected;
};

// A prepared engine, given the settings as the plug-in's parameters hold them
// (snapped to their steps, as a host's values are), and a reference that starts
// from the same phases.
struct Engine
{
    // The reference takes the rate when it is constructed, the engine through prepare(). change()
    // fills held, which processAndCompare() reads, so it has to run before the first block.
    explicit Engine (double rate = testRate, const TestSettings& settings = {}) : reference (rate)
    {
        engine.setVectorPath (testVectorPath);
        engine.prepare (rate);
        change (settings);
    }

    // Runs one block of the given input through both and checks them bit for bit.
    void processAndCompare (juce::AudioBuffer<float>& buffer, const char* what = "")
    {
        // The copy must be taken before the engine runs: both sides work in place, and the
        // reference would otherwise be fed the engine's output.
        juce::AudioBuffer<float> expected (buffer);
        reference.process (held, expected.getWritePointer (0), expected.getWritePointer (1), (size_t) buffer.getNumSamples());

        // Built from held, not from the values a test asked for, so a value the parameters round
        // reaches both sides already rounded.
        const ToneSettings settings { held.input, held.carrier, held.beat, held.tone, held.mix, held.output };
        engine.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), settings);

        // Two channels are read whatever the buffer holds, so callers must pass at least two.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (bitIdentical (buffer.getReadPointer (channel), expected.getReadPointer (channel), (size_t) buffer.getNumSamples()))
                << what << " channel " << channel;
    }

    // Touches neither the engine nor the reference, so their phases run on and the new values
    // count from the next processAndCompare().
    void change (const TestSettings& settings) { held = applySettings (parameters, settings); }

    TovrinAudioProcessor parameters; // its parameters snap the settings
    ToneEngine engine;
    // Has its own phases, apart from the engine's. A test that prepares the engine again must also
    // replace this object, or the two drift apart.
    ToneReference reference;
    // The settings as applySettings() returned them. Expected values that depend on a setting
    // should be worked out from these.
    TestSettings held;
};

juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A new AudioBuffer's samples are undefined until they are cleared or written.
    buffer.clear();
    return buffer;
}

juce::AudioBuffer<float> fullScaleSine (int numSamples, double frequency, double rate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (float) std::sin (6.283185307179586 * frequency * i / rate);
        buffer.setSample (0, i, x);
        // The right channel is the left one inverted, so an engine that swapped the inputs or fed
        // one to both sides would not match.
        buffer.setSample (1, i, -x);
    }
    return buffer;
}
} // namespace

//==============================================================================
TEST (Engine, DefaultTonePairOnSilenceIs216HzLeftAnd224HzRight)
{
    Engine engine;
    auto buffer = silence (4800);
    engine.processAndCompare (buffer);

    // Independently of the reference: each channel is a plain sine of the
    // expected frequency and amplitude, starting at phase 0.
    const double amplitude = std::pow (10.0, -1.2);
    double peakLeft = 0.0, peakRight = 0.0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / testRate;
        EXPECT_NEAR (buffer.getSample (0, i), amplitude * std::sin (2.0 * M_PI * 216.0 * t), 1.0e-6) << i;
        EXPECT_NEAR (buffer.getSample (1, i), amplitude * std::sin (2.0 * M_PI * 224.0 * t), 1.0e-6) << i;
        // The peaks are gathered over 0.1 s, which is 21.6 cycles on the left and 22.4 on the
        // right, so both tones pass their crests many times.
        peakLeft = std::max (peakLeft, (double) std::abs (buffer.getSample (0, i)));
        peakRight = std::max (peakRight, (double) std::abs (buffer.getSample (1, i)));
    }

    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.0f);
    // A sample can miss the crest by half a phase step, at most about 0.0147 rad here. That lowers
    // the peak by less than 7e-6 at this amplitude of 0.0631, hence a tolerance of 1e-5.
    EXPECT_NEAR (peakLeft, amplitude, 1.0e-5);
    EXPECT_NEAR (peakRight, amplitude, 1.0e-5);
}

//==============================================================================
namespace
{
// What a row checks beyond the reference, independently of it: the processed
// block, the input it came from and the settings as the parameters hold them.
using ExtraCheck = void (*) (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, const TestSettings& held);

// Expects a tone at 0 dB, full mix and a silent input, so the amplitude is 1. A carrier of 20 Hz
// with a beat of 40 Hz asks for 20 - 20 = 0 Hz on the left, which is held at 1 Hz, and 20 + 20 =
// 40 Hz on the right.
void lowerToneIs1HzAndUpperIs40Hz (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>&, const TestSettings&)
{
    for (int i = 0; i < output.getNumSamples(); i += 7)
    {
        const double t = i / testRate;
        EXPECT_NEAR (output.getSample (0, i), std::sin (2.0 * M_PI * 1.0 * t), 1.0e-6) << i;
        EXPECT_NEAR (output.getSample (1, i), std::sin (2.0 * M_PI * 40.0 * t), 1.0e-6) << i;
    }
}

// With the mix at 0 no tone is added, so the output can be worked out from the input alone. The
// comparison is exact, so the gains must be floats and multiplied in this order: input gain first,
// then output gain, then the limiter.
void onlyTheGainedInputIsLeft (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, const TestSettings& held)
{
    // Decibels to a linear factor, 0.05 being 1/20: 6 dB gives about 1.995 and -3 dB about 0.708.
    const float gain = std::pow (10.0f, held.input * 0.05f), outGain = std::pow (10.0f, held.output * 0.05f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            EXPECT_EQ (output.getSample (channel, i), ToneReference::limit ((gain * input.getSample (channel, i)) * outGain)) << channel << ":" << i;
}

void everySampleAboveFullScaleIsClipped (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, const TestSettings&)
{
    int clipped = 0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto y = output.getSample (channel, i);
            EXPECT_LE (std::abs (y), 1.0f);
            // 15.85 is the row's 24 dB input gain as a factor. The margin up to 1.1 allows for the
            // tone, which at -24 dB can take off at most 0.063: 1.1 - 0.063 is still above 1, so
            // such a sample must clip.
            if (std::abs (input.getSample (channel, i)) * 15.85f > 1.1f)
            {
                EXPECT_EQ (std::abs (y), 1.0f) << channel << ":" << i;
                ++clipped;
            }
        }

    // Guards against a loop that checked nothing. The sine exceeds 1.1 / 15.85, about 0.069, for
    // some 96 % of the 9600 samples, so 1000 is a low bar.
    EXPECT_GT (clipped, 1000);
}

void amplitudeIsOneThousandthTimesHalfMix (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>&, const TestSettings&)
{
    // -60 dB is a factor of 0.001 and the half mix makes it 0.0005. The left tone is at 249 Hz,
    // where the sample nearest a crest can fall short by about 6.6e-8, which the tolerance of 1e-7
    // just covers.
    EXPECT_NEAR (output.getMagnitude (0, 0, output.getNumSamples()), 0.001 * 0.5, 1.0e-7);
}
} // namespace

// One row of the table below: the settings as requested, before the parameters snap them, the
// sample rate, and whether the input is a full-scale sine or silence.
struct SettingsCase
{
    const char* name;
    TestSettings settings;
    double rate;
    bool sineInput;
    // Null for rows that rest on the reference comparison alone.
    ExtraCheck check = nullptr;

    // GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
    // instead of the struct's raw bytes.
    friend void PrintTo (const SettingsCase& c, std::ostream* os) { *os << c.name; }
};

class EngineSettings : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P (EngineSettings, MatchesTheReferenceBitForBit)
{
    const auto& c = GetParam();
    Engine engine (c.rate, c.settings);
    auto buffer = c.sineInput ? fullScaleSine (4800, 441.0, c.rate) : silence (4800);
    // Kept because processing overwrites buffer, while the extra checks need the samples that went
    // in.
    const juce::AudioBuffer<float> input (buffer);
    engine.processAndCompare (buffer, c.name);

    if (c.check != nullptr)
        c.check (buffer, input, engine.held);
}

// The names become part of the test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Table,
    EngineSettings,
    ::testing::Values (
        //            name                  input carrier beat  tone  mix  output rate     sine in
        SettingsCase { "LowToneClampedTo1Hz", { 0, 20, 40, 0, 100, 0 }, 48000, false, lowerToneIs1HzAndUpperIs40Hz },
        SettingsCase { "Beat05AtCarrier1000", { 0, 1000, 0.5f, -24, 100, 0 }, 48000, false },
        SettingsCase { "MixZeroPassesGainedInput", { 6, 220, 8, -24, 0, -3 }, 48000, true, onlyTheGainedInputIsLeft },
        SettingsCase { "ToneMinus60AtHalfMix", { 0, 250, 2, -60, 50, 0 }, 48000, false, amplitudeIsOneThousandthTimesHalfMix },
        SettingsCase { "Input24IntoTheLimiter", { 24, 220, 8, -24, 100, 0 }, 48000, true, everySampleAboveFullScaleIsClipped },
        SettingsCase { "OutputGainAfterTheSum", { -6, 500, 3, 0, 50, 12 }, 48000, true },
        SettingsCase { "HalfMixAt96k", { 0, 700, 12.5f, -10, 50, -6 }, 96000, true },
        // Mixes whose fraction is no power of two, with every gain in play: a
        // product taken in another order, or / 100 for * 0.01, changes samples.
        SettingsCase { "MixOfAThirdWithEveryGain", { -3.1f, 440, 5, -7.7f, 33.3f, -1.3f }, 48000, true },
        SettingsCase { "MixNearlyFullWithEveryGain", { 2.2f, 317.9f, 13.1f, -2.9f, 96.7f, 1.9f }, 44100, true },
        SettingsCase { "Extremes44k1", { -24, 1000, 40, 0, 100, 12 }, 44100, true },
        SettingsCase { "HighestTonesAt8k", { 0, 1000, 40, 0, 100, 0 }, 8000, true },
        // Just above twice the upper tone's 1020 Hz, the lowest rate there is.
        SettingsCase { "HighestTonesJustAbove2040Hz", { 0, 1000, 40, 0, 100, 0 }, 2040.001, true },
        SettingsCase { "LowestTonesAt192k", { 0, 20, 0.5f, -24, 100, 0 }, 192000, false },
        // The left phase lands exactly on the double 2 pi (after 70, 40 and 280
        // steps), where the wrap must already subtract.
        SettingsCase { "LeftPhaseHits2PiAt44k1", { 0, 630.3f, 0.6f, -24, 100, 0 }, 44100, false },
        SettingsCase { "LeftPhaseHits2PiAt22k05", { 0, 551.5f, 0.5f, -24, 100, 0 }, 22050, false },
        SettingsCase { "LeftPhaseHits2PiAt88k2", { 0, 945.3f, 0.6f, -24, 100, 0 }, 88200, true }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// The rows above only pin the wrap if the parameters, as the processor holds
// them, really put the left phase on 2 pi: step the recursion here to be sure.
TEST (Engine, WrapRowsPutTheLeftPhaseExactlyOn2Pi)
{
    // These settings and rates repeat the three LeftPhaseHits2Pi rows and must change with them.
    // The left tone lies half the beat below the carrier: 630.3 - 0.3 = 630 Hz takes 44100 / 630 =
    // 70 steps a cycle, and 551.25 Hz takes 40 at 22050. At 88200, 945 Hz takes 93.33 steps, so
    // the phase meets 2 pi only after three cycles, or 280 steps.
    const struct
    {
        TestSettings settings;
        double rate;
        int stepsToTwoPi;
    } rows[] = { { { 0, 630.3f, 0.6f, -24, 100, 0 }, 44100, 70 },
                 { { 0, 551.5f, 0.5f, -24, 100, 0 }, 22050, 40 },
                 { { 0, 945.3f, 0.6f, -24, 100, 0 }, 88200, 280 } };

    for (const auto& row : rows)
    {
        Engine engine (row.rate, row.settings);
        const auto twoPi = ToneReference::twoPi;
        // Taken from the held values, because a last-bit difference in the carrier or beat changes
        // the step and may miss 2 pi.
        const auto step = ToneReference::increments (engine.held.carrier, engine.held.beat, row.rate).left;

        double phase = 0.0;
        for (int i = 0; i < row.stepsToTwoPi; ++i)
        {
            phase += step;
            // Wraps as the recursion does, except after the last step, so that the sum itself can
            // be compared with 2 pi below.
            if (i + 1 < row.stepsToTwoPi && phase >= twoPi)
                phase -= twoPi;
        }

        EXPECT_EQ (phase, twoPi) << engine.held.carrier << " Hz at " << row.rate;
    }
}

//==============================================================================
TEST (Engine, TwoBlocksOfNEqualOneBlockOf2N)
{
    for (int n : { 1, 3, 7, 63, 64, 65, 127, 128, 129, 480, 1001 })
    {
        auto split = fullScaleSine (2 * n, 300.0, testRate);
        auto whole = split;

        // One processor runs the path under test on two halves and the other the scalar path on
        // the whole, so a match shows both that the split does not matter and that the paths
        // agree.
        TovrinAudioProcessor a, b;
        a.setVectorPath (testVectorPath);
        b.setVectorPath (VectorPath::scalar);
        a.prepareToPlay (testRate, 2 * n);
        b.prepareToPlay (testRate, 2 * n);
        juce::MidiBuffer midi;

        // Both buffers refer to split's own memory, at samples 0 and n, so the two results end up
        // side by side in split.
        juce::AudioBuffer<float> first (split.getArrayOfWritePointers(), 2, 0, n);
        juce::AudioBuffer<float> second (split.getArrayOfWritePointers(), 2, n, n);
        a.processBlock (first, midi);
        a.reset(); // a host stopping and restarting keeps the phases
        a.processBlock (second, midi);
        b.processBlock (whole, midi);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (bitIdentical (split.getReadPointer (channel), whole.getReadPointer (channel), (size_t) (2 * n))) << "N = " << n;
    }
}

TEST (Engine, BlocksOfEverySizeFrom1To700MatchTheReference)
{
    // About 250,000 samples in blocks of changing size, so that blocks, chunks and
    // runs of phases end at every position, with a phase that lands on 2 pi.
    Engine engine (44100.0, { 0, 630.3f, 0.6f, -24, 100, 0 });

    for (int size = 1; size <= 700; ++size)
    {
        auto buffer = fullScaleSine (size, 441.0, 44100.0);
        engine.processAndCompare (buffer, ("block of " + std::to_string (size)).c_str());
        // Later blocks continue from the same phases, so one mismatch could repeat in hundreds of
        // messages.
        if (HasFailure())
            break;
    }
}

TEST (Engine, CarrierChangeBetweenBlocksKeepsThePhase)
{
    Engine engine;
    auto first = silence (1000);
    engine.processAndCompare (first, "first block");

    engine.change ({ 0.0f, 440.0f, 8.0f, -24.0f, 100.0f, 0.0f });
    auto second = silence (1000);
    engine.processAndCompare (second, "after the change");

    // No jump: the first new sample continues from where the old tone was heading.
    const double amplitude = std::pow (10.0, -1.2);
    const double phaseLeft = 2.0 * M_PI * 216.0 * 1000.0 / testRate;
    EXPECT_NEAR (second.getSample (0, 0), amplitude * std::sin (phaseLeft), 1.0e-6);
}

TEST (Engine, GainChangesBetweenBlocksTakeEffectInTheNextBlock)
{
    // Each gain changes alone, then back to an earlier value, then all at once.
    const TestSettings sequence[] = { { 0, 220, 8, -24, 100, 0 },
                                      { 6, 220, 8, -24, 100, 0 },
                                      { 6, 220, 8, -24, 100, -12 },
                                      { 6, 220, 8, -3, 100, -12 },
                                      { 0, 220, 8, -3, 100, -12 },
                                      { 0, 220, 8, -24, 100, 0 },
                                      { -24, 220, 8, -60, 100, 12 } };

    // One engine serves the whole sequence, so a gain left over from an earlier block would show
    // up as a mismatch.
    Engine engine;
    for (const auto& settings : sequence)
    {
        engine.change (settings);
        auto buffer = fullScaleSine (300, 441.0, testRate);
        engine.processAndCompare (buffer, "after a change");
    }
}

TEST (Engine, NarrowOrEmptyBuffersAreUntouchedAndPhasesStay)
{
    TovrinAudioProcessor processor;
    processor.setVectorPath (testVectorPath);
    processor.prepareToPlay (testRate, 512);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    mono.setSample (0, 10, 0.5f);
    processor.processBlock (mono, midi);
    EXPECT_EQ (mono.getSample (0, 10), 0.5f);
    EXPECT_EQ (mono.getMagnitude (0, 256), 0.5f);

    juce::AudioBuffer<float> none (0, 256);
    processor.processBlock (none, midi);

    juce::AudioBuffer<float> emptyStereo (2, 0);
    processor.processBlock (emptyStereo, midi);

    // The next real block still starts at phase 0.
    auto buffer = silence (512);
    auto expected = buffer;
    // A fresh reference with default settings stands for a processor that has not yet advanced.
    // This relies on the default TestSettings being equal to the processor's default parameters.
    ToneReference (testRate).process ({}, expected.getWritePointer (0), expected.getWritePointer (1), 512);
    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (bitIdentical (buffer.getReadPointer (channel), expected.getReadPointer (channel), 512)) << channel;
}

TEST (Engine, ChannelsBeyondTheFirstTwoAreLeftAlone)
{
    TovrinAudioProcessor processor;
    processor.setVectorPath (testVectorPath);
    processor.prepareToPlay (testRate, 64);
    juce::AudioBuffer<float> buffer (3, 64);
    buffer.clear();
    buffer.setSample (2, 3, 0.25f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // The input is silent, so any level here is the tone, which shows that the wide buffer was
    // processed and not skipped.
    EXPECT_GT (buffer.getMagnitude (0, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 64), 0.25f);
    EXPECT_EQ (buffer.getSample (2, 3), 0.25f);
}

// Speed: every path gives the same bits, so only this pins a new processor to the
// fastest path its CPU has.
TEST (Engine, ANewProcessorTakesTheFastestPath)
{
    // No path is set here, unlike in the other tests, so this reads the constructor's own choice.
    const TovrinAudioProcessor processor;
    EXPECT_EQ (processor.getVectorPath(), fastestVectorPath()) << nameOf (processor.getVectorPath());
}

TEST (Engine, SupportsExactlyTheRatesOfItsRule)
{
    for (const auto& rateCase : sampleRateCases)
        EXPECT_EQ (isSupportedSampleRate (rateCase.rate), rateCase.supported) << rateCase.name;
}

TEST (Engine, UnsupportedSampleRatesGivenDirectlyFallBackTo44100)
{
    for (const auto& rateCase : sampleRateCases)
    {
        if (rateCase.supported)
            continue;

        TovrinAudioProcessor processor;
        processor.setVectorPath (testVectorPath);
        processor.prepareToPlay (rateCase.rate, 512);
        ToneReference reference (44100.0);

        auto buffer = silence (1000);
        auto expected = buffer;
        reference.process ({}, expected.getWritePointer (0), expected.getWritePointer (1), 1000);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (bitIdentical (buffer.getReadPointer (channel), expected.getReadPointer (channel), 1000)) << rateCase.name;
    }
}

TEST (Engine, PrepareToPlayRestartsBothTonesAtPhaseZero)
{
    Engine engine;
    auto first = silence (333);
    engine.processAndCompare (first);

    engine.engine.prepare (testRate);
    // Replaced together with prepare() to bring the reference back to phase 0 too.
    engine.reference = ToneReference (testRate);
    auto second = silence (333);
    engine.processAndCompare (second);
    // Without a restart the left tone would be 333 * 216 / 48000, about 1.5 cycles, further on and
    // nearly inverted, so equal blocks prove it.
    EXPECT_TRUE (bitIdentical (first.getReadPointer (0), second.getReadPointer (0), 333));
}

TEST (Engine, MixZeroWithDenormalInputGivesExactZeros)
{
    // Denormal samples count as zero on the audio thread, however much input gain
    // follows (1e-39 * 24 dB would otherwise be a normal float), and a zero keeps
    // the sign the sum gives it.
    const float denormals[] = { 1.0e-39f, -1.0e-39f, 1.0e-45f, -1.0e-45f, 1.0e-40f, -1.1e-38f, 5.0e-39f, -5.0e-39f };

    Engine engine (testRate, { 24.0f, 220.0f, 8.0f, 0.0f, 0.0f, 12.0f });
    juce::AudioBuffer<float> buffer (2, 800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, denormals[i % std::size (denormals)]);
        buffer.setSample (1, i, -denormals[i % std::size (denormals)]);
    }

    // If the samples had already become zeros on the way in, the test would pass without showing
    // anything, so it stops here.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (std::fpclassify (buffer.getSample (channel, i)), FP_SUBNORMAL) << "the input must be denormal";

    engine.processAndCompare (buffer);

    // EXPECT_EQ takes -0 and 0 as equal. The sign of the zeros is left to the bitwise comparison
    // above.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            EXPECT_EQ (buffer.getSample (channel, i), 0.0f) << channel << ":" << i;
}

TEST (Engine, NonFiniteAndDenormalSamples)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    const float inputs[] = { inf, -inf, nan, 3.0e38f, -3.0e38f, 1.0e-40f, -1.0e-41f, 0.5f };

    Engine engine;
    juce::AudioBuffer<float> buffer (2, (int) std::size (inputs));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample (0, i, inputs[i]);
        buffer.setSample (1, i, inputs[i]);
    }

    auto copy = buffer;
    engine.processAndCompare (copy);

    for (int channel = 0; channel < 2; ++channel)
    {
        // The indices follow the order of inputs. Infinities and the huge finite values end at
        // full scale with their sign, while the NaN stays a NaN.
        EXPECT_EQ (copy.getSample (channel, 0), 1.0f);
        EXPECT_EQ (copy.getSample (channel, 1), -1.0f);
        EXPECT_TRUE (std::isnan (copy.getSample (channel, 2)));
        EXPECT_EQ (copy.getSample (channel, 3), 1.0f);
        EXPECT_EQ (copy.getSample (channel, 4), -1.0f);
        // The two denormals and 0.5 come after the NaN, so finite results here also show that it
        // does not spread to later samples.
        for (int i = 5; i < buffer.getNumSamples(); ++i)
            EXPECT_TRUE (std::isfinite (copy.getSample (channel, i)));
    }
}
