// The factory presets and VST 3 preset files: every file the build wrote from
// the table, loaded into a fresh instance and rendered through the vst3host
// tool; presets the tool saves; damaged preset files, refused.

#include "FactoryPresetTable.h"
#include "HostPresets.h"
#include "HostToolSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

namespace hosttest
{
namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// FactoryPresetFiles compares this folder's whole content with the table, so a stray file or
// subfolder in it fails that test.
fs::path presetFolder()
{
    return SONAVEL_TEST_PRESET_DIR;
}

/** One row of the preset table: the name and each parameter's value as written. */
struct PresetRow
{
    // Used as it stands for the preset's file name, and through testName() for the name of its
    // GoogleTest case.
    std::string name;
    // Kept as text because the table test matches the digits as written, which a float no longer
    // shows. The order is that of parameterTable.
    std::vector<std::pair<std::string, std::string>> values; ///< parameter ID, value text

    // Looks the ID up by linear search and converts its text with strtof, which stops at the first
    // character that is not part of a number. The written form of the text is checked separately,
    // by the regular expression in the table test.
    float value (const std::string& id) const
    {
        for (const auto& [column, text] : values)
            if (column == id)
                return std::strtof (text.c_str(), nullptr);

        // Not fatal: the calling test is marked as failed but runs on with 0.0, so later failures
        // in the same test may only follow from this one.
        ADD_FAILURE() << name << " has no value for " << id;
        return 0.0f;
    }

    // The name goes into the path unchanged. The table reader refuses names that cannot be a file
    // name, such as "A/B" or "A.".
    fs::path file() const { return presetFolder() / (name + ".vstpreset"); }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PresetRow. Without it a failing case would be printed as raw bytes.
void PrintTo (const PresetRow& row, std::ostream* out)
{
    *out << row.name;
}

/** The table's presets, as the build's one reader of it gives them. */
std::vector<PresetRow> readPresetTable()
{
    std::vector<PresetRow> rows;

    // The reader throws on a bad table. Inside a test that fails the test, but this function also
    // runs while the FactoryPreset cases are being registered, before any test has started.
    for (const auto& preset : readFactoryPresets (SONAVEL_TEST_PRESET_TABLE))
    {
        PresetRow row { preset.name, {} };

        // The reader's text array runs parallel to parameterTable, so the same index gives a
        // parameter's ID and its value, whatever the column order in the table.
        for (int i = 0; i < numParameters; ++i)
            row.values.emplace_back (std::string (parameterTable[i].id), preset.text[i]);

        rows.push_back (row);
    }

    return rows;
}

// GoogleTest does not take spaces or punctuation in case names, so they are dropped: "Alpha 10 Hz"
// becomes "Alpha10Hz". Two presets must differ in more than the dropped characters, as "A 1.5" and
// "A 15" would both become "A15" and GoogleTest refuses duplicate names.
std::string testName (const std::string& text)
{
    std::string name;

    // The cast matters for names beyond ASCII: where char is signed, a UTF-8 byte is negative, and
    // isalnum is undefined for such values.
    for (const auto c : text)
        if (std::isalnum (static_cast<unsigned char> (c)))
            name += c;

    return name;
}

Bytes readBytes (const fs::path& path)
{
    // Each char turns into the byte of the same bit pattern, so 0xFF stays 255 even where char is
    // signed. writeBytes() goes the other way.
    const auto text = readWhole (path);
    return Bytes (text.begin(), text.end());
}

void writeBytes (const fs::path& path, const Bytes& bytes)
{
    makeFile (path, std::string (bytes.begin(), bytes.end()));
}

// Gives the form in which the tests expect the plug-in to show a value: 8 becomes "8.0", and the
// float nearest to 432.1 becomes "432.1" again.
std::string oneDecimal (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", static_cast<double> (value));
    return text;
}

/** The class identifier of the module's first class of a category, as a
    preset file spells it. */
std::string classIdOf (const std::string& category)
{
    // The order is the factory's own, so with several classes of one category the first one it
    // lists wins.
    for (const auto& entry : vst3host::readClasses (module().factory()))
        if (entry.category == category)
            return vst3host::presetClassId (entry.cid);

    // The failure is not fatal, and the caller goes on with an empty identifier.
    ADD_FAILURE() << "the module has no class of category " << category;
    return {};
}

//==============================================================================
/** A pure tone measured from its samples, without the plug-in's numbers: the
    frequency from the rising zero crossings, each placed between its two
    samples by linear interpolation (whole periods between the first and the
    last crossing over the time between them); the amplitude and what is left
    over from a least-squares fit of a cosine and a sine at that frequency. */
struct MeasuredTone
{
    // The zeros are also the answer for a signal without a measurable tone; expectTone() then
    // fails on frequency and amplitude, while the residual alone would pass.
    double frequency = 0, amplitude = 0, residualRms = 0;
};

MeasuredTone measureTone (const std::vector<float>& samples, double sampleRate)
{
    std::vector<double> crossings;

    // Starts at 1 because each step looks at a sample and the one before it.
    for (std::size_t i = 1; i < samples.size(); ++i)
    {
        const double before = samples[i - 1], after = samples[i];

        // Strict on one side only, so a sample of exactly zero counts once: in -1, 0, 1 the first
        // pair is a crossing and the second is not. It also keeps the divisor below zero. With
        // before = -0.25, after = 0.75 and i = 5, the crossing lies at 4 + 0.25 = 4.25.
        if (before < 0.0 && after >= 0.0)
            crossings.push_back (static_cast<double> (i - 1) + before / (before - after));
    }

    MeasuredTone tone;

    // One crossing marks no whole period, and the division below would be by zero.
    if (crossings.size() < 2)
        return tone;

    // n crossings enclose n - 1 periods. 23 crossings from position 100 to 4900 at 48000 Hz give
    // 22 * 48000 / 4800 = 220 Hz. Spreading the interpolation error over the whole render is what
    // makes the narrow tolerance in expectTone() possible.
    tone.frequency = static_cast<double> (crossings.size() - 1) * sampleRate / (crossings.back() - crossings.front());

    // The phase advance per sample in radians, about 0.0288 for 220 Hz at 48000 Hz.
    const double step = 2.0 * M_PI * tone.frequency / sampleRate;
    // Sums for the normal equations of samples[n] = a * cos + b * sin: cc, ss and cs depend on the
    // frequency and length alone, xc and xs are the samples projected on the cosine and the sine.
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;

    for (std::size_t n = 0; n < samples.size(); ++n)
    {
        const double c = std::cos (step * static_cast<double> (n)), s = std::sin (step * static_cast<double> (n));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += samples[n] * c;
        xs += samples[n] * s;
    }

    // Cramer's rule for the two equations. Over many periods cc and ss come close to half the
    // number of samples and cs close to zero, but a render seldom ends on a whole period, so the
    // cross term is kept rather than dropped.
    const double determinant = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / determinant;
    const double b = (xs * cc - xc * cs) / determinant;
    // Combining both parts makes the result independent of the phase the tone starts at: a = 0.03
    // and b = 0.04 give 0.05.
    tone.amplitude = std::hypot (a, b);

    double squares = 0;

    for (std::size_t n = 0; n < samples.size(); ++n)
    {
        // Takes the fitted sine away sample by sample. Whatever it cannot explain stays: a second
        // tone, an offset, noise, or a level that changes during the render.
        const double rest = samples[n] - a * std::cos (step * static_cast<double> (n)) - b * std::sin (step * static_cast<double> (n));
        squares += rest * rest;
    }

    tone.residualRms = std::sqrt (squares / static_cast<double> (samples.size()));
    return tone;
}

/** Checks one channel of a render: a single sine at the frequency, at the
    amplitude of the tone level and mix (silence in, gains at 0 dB). The
    frequency must be within 0.01 Hz: a carrier or beat one 0.1 step off moves a
    tone by at least 0.05 Hz. */
void expectTone (const std::vector<float>& samples, double sampleRate, double frequency, double amplitude, const char* channel)
{
    // Both channels go through the same checks, so the trace tells which one failed.
    SCOPED_TRACE (channel);
    const auto tone = measureTone (samples, sampleRate);

    EXPECT_NEAR (tone.frequency, frequency, 0.01);
    // One part in a thousand is about 0.009 dB. A tone level one 0.1 dB step off changes the
    // amplitude by about 1.2 %, so it fails here.
    EXPECT_NEAR (tone.amplitude, amplitude, amplitude * 1e-3);
    // A stray sine of amplitude r leaves r / sqrt (2) as its RMS, so one of more than about 0.14 %
    // of the tone's amplitude is noticed.
    EXPECT_LT (tone.residualRms, amplitude * 1e-3) << "more than one sine";
}

//==============================================================================
TEST (FactoryPresetTable, GivesEveryParameterInItsRangeOnItsStepsAndChangesOnlyTheTones)
{
    const auto rows = readPresetTable();
    // Without rows the loops below would check nothing and the test would pass.
    ASSERT_FALSE (rows.empty()) << SONAVEL_TEST_PRESET_TABLE;

    // regex_match needs the whole text to fit: "8", "-24" and "432.1" pass, while "220.05", ".5"
    // and "+3" do not. One decimal at most is what keeps a value on the 0.1 steps.
    const std::regex onAStep ("-?[0-9]+(\\.[0-9])?");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::set<std::string> ids;

        for (const auto& [id, text] : row.values)
        {
            // insert() reports whether the ID was new, which shows a repeated one; the loop still
            // goes on to check its value.
            EXPECT_TRUE (ids.insert (id).second) << id << " given twice";
            EXPECT_TRUE (std::regex_match (text, onAStep)) << id << " = " << text;
            // Has to be an ASSERT, because the lookup is repeated outside the macro right after.
            // It ends the whole test, not just this row.
            ASSERT_NO_THROW (parameterRow (id)) << id << " is not a parameter";

            const auto& parameter = parameterRow (id);
            EXPECT_GE (row.value (id), parameter.minimum) << id;
            EXPECT_LE (row.value (id), parameter.maximum) << id;
        }

        // Every ID in the set is a known parameter by now and counts once, so equal sizes mean
        // that none is missing.
        EXPECT_EQ (ids.size(), std::size (parameterTable)) << "one value per parameter";

        // Only the tones differ from a fresh instance: the carrier, the beat and the tone's level.
        for (const auto& parameter : parameterTable)
        {
            // Pointers to members of ToneSettings, compared with the one each parameter row
            // carries. A parameter that presets are to be free to change has to be added here.
            const auto tones = { &ToneSettings::carrier, &ToneSettings::beat, &ToneSettings::tone };

            if (std::find (tones.begin(), tones.end(), parameter.setting) == tones.end())
            {
                // Compared exactly, without a tolerance: the text has to convert to the very float
                // the parameter table holds.
                EXPECT_EQ (row.value (std::string (parameter.id)), parameter.defaultValue) << parameter.id;
            }
        }
    }
}

// The reader takes a table whose columns come in another order, with comments,
// blank lines and Windows line ends, each value to its own parameter.
TEST (FactoryPresetTable, ReadsEachColumnIntoItsParameter)
{
    // The parameter columns stand in the reverse of the table's order and all six values differ,
    // so two values swapped or read by position would show up below.
    std::istringstream table ("# a comment\r\n\r\nname,output,mix,tone,beat,carrier,input\r\n"
                              "  # another\r\nMy Tones,-3.2,55.5,-30.5,7.3,432.1,1.5\r\n");
    const auto presets = readFactoryPresets (table, "table");

    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].name, "My Tones");
    // Listed in the order of the struct's members: input, carrier, beat, tone, mix, output.
    const ToneSettings expected { 1.5f, 432.1f, 7.3f, -30.5f, 55.5f, -3.2f };

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (presets[0].settings.*parameterTable[i].setting, expected.*parameterTable[i].setting) << parameterTable[i].id;

    // Index 1 is the carrier's place in parameterTable. By the order of the columns it would be
    // the mix, "55.5".
    EXPECT_EQ (presets[0].text[1], "432.1");
}

struct BadPresetTable
{
    // Becomes the GoogleTest case name unchanged, so it has to be unique and made of letters and
    // digits.
    const char* what;
    std::string table;
    // Matched as a substring, so the wording around it can change without breaking the test.
    const char* message; // a part of what the reader says
};

// Shows the case's short name in a failure instead of the bytes of the struct.
void PrintTo (const BadPresetTable& table, std::ostream* out)
{
    *out << table.what;
}

// Must stay above badPresetTables: both are initialised at run time in the order of definition,
// and the array's entries are built from this string. The line end is part of it, so that a row
// can be appended directly.
const std::string header = "name,input,carrier,beat,tone,mix,output\n";

// Tables the reader refuses, saying what is wrong; each differs from a good
// table (header, then "A,0,220,8,-24,100,0") in one place.
const BadPresetTable badPresetTables[] = {
    { "OffTheCarriersStep", header + "A,0,220.05,8,-24,100,0\n", "carrier = \"220.05\"" },
    { "AboveTheCarriersRange", header + "A,0,1000.1,8,-24,100,0\n", "carrier = \"1000.1\"" },
    { "BelowTheBeatsRange", header + "A,0,220,0.4,-24,100,0\n", "beat = \"0.4\"" },
    { "NotANumber", header + "A,0,220Hz,8,-24,100,0\n", "carrier = \"220Hz\"" },
    { "NotFinite", header + "A,0,220,8,-24,nan,0\n", "mix = \"nan\"" },
    { "AnEmptyValue", header + "A,0,,8,-24,100,0\n", "carrier = \"\"" },
    { "AValueMissing", header + "A,0,220,8,-24,100\n", "one value for every parameter" },
    { "AValueTooMany", header + "A,0,220,8,-24,100,0,0\n", "one value for every parameter" },
    { "AnUnknownColumn", "name,input,carrier,beat,tone,mix,volume\nA,0,220,8,-24,100,0\n", "\"volume\" is not a parameter ID" },
    { "AColumnTwice", "name,input,carrier,beat,tone,mix,input\nA,0,220,8,-24,100,0\n", "\"input\" is not a parameter ID, or is given twice" },
    { "AColumnMissing", "name,input,carrier,beat,tone,mix\nA,0,220,8,-24,100\n", "the first row must be" },
    { "NoNameColumn", "preset,input,carrier,beat,tone,mix,output\nA,0,220,8,-24,100,0\n", "the first row must be" },
    { "ANameWithASlash", header + "A/B,0,220,8,-24,100,0\n", "\"A/B\" does not make a file name" },
    { "ANameEndingInADot", header + "A.,0,220,8,-24,100,0\n", "\"A.\" does not make a file name" },
    { "AnEmptyName", header + ",0,220,8,-24,100,0\n", "\"\" does not make a file name" },
    { "TwoPresetsOfOneName", header + "A,0,220,8,-24,100,0\nA,0,230,8,-24,100,0\n", "two presets are named \"A\"" },
    { "NoPresets", "# only comments\n" + header, "no presets" },
};

class FactoryPresetTableRefuses : public ::testing::TestWithParam<BadPresetTable>
{
};

TEST_P (FactoryPresetTableRefuses, SayingWhy)
{
    std::istringstream table (GetParam().table);

    // Written out rather than as EXPECT_THROW because the text of the exception is checked too. An
    // exception of another type is not caught here and fails the test.
    try
    {
        readFactoryPresets (table, "bad.csv");
        ADD_FAILURE() << "the reader took it";
    }
    catch (const FactoryPresetTableError& error)
    {
        // The second argument of the reader is the label its messages carry, so that a user can
        // tell which table is meant.
        EXPECT_NE (std::string (error.what()).find ("bad.csv: "), std::string::npos) << error.what();
        EXPECT_NE (std::string (error.what()).find (GetParam().message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P (Tables,
                          FactoryPresetTableRefuses,
                          ::testing::ValuesIn (badPresetTables),
                          [] (const auto& info)
                          { return std::string (info.param.what); });

TEST (FactoryPresetFiles, AreTheTablesRowsAndNothingElse)
{
    // Sets, because a directory is iterated in no particular order. Comparing them whole finds
    // both a preset that was not built and a file left from a row that is gone.
    std::set<std::string> expected, built;

    for (const auto& row : readPresetTable())
        expected.insert (row.name + ".vstpreset");

    // This form of the iterator throws if the folder does not exist, which fails the test.
    for (const auto& entry : fs::directory_iterator (presetFolder()))
        built.insert (entry.path().filename().string());

    EXPECT_EQ (built, expected) << presetFolder();
}

// HostTool is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second ::testing::Test base.
class FactoryPreset : public HostTool,
                      public ::testing::WithParamInterface<PresetRow>
{
};

TEST_P (FactoryPreset, GivesTheTablesValues)
{
    // Loaded into a fresh instance, and into one with every parameter at its
    // minimum (so that a preset of default values shows that it was loaded too).
    const auto& row = GetParam();
    // Parsed once, outside the loop; both instances are given the same const object.
    const auto preset = vst3host::readPreset (vst3host::readFileBytes (row.file().string(), 1 << 20));

    for (const bool fromMinimum : { false, true })
    {
        SCOPED_TRACE (fromMinimum ? "instance at its minimum" : "fresh instance");
        // A new instance for each pass, so that nothing the first load set can make the second one
        // look right.
        auto plugin = makePlugin();

        // 0.0 is the lowest normalised value. It is set on the controller, which is also where the
        // checks below read from.
        if (fromMinimum)
            for (const auto& parameter : parameterTable)
                plugin->controller().setParamNormalized (parameterNumber (parameter.id), 0.0);

        // Stops the test here, since the values of an instance whose load failed say nothing about
        // the preset.
        ASSERT_NO_THROW (vst3host::loadPreset (*plugin, preset));

        for (const auto& [id, text] : row.values)
        {
            const auto number = parameterNumber (id);
            const auto normalised = plugin->controller().getParamNormalized (number);

            EXPECT_NEAR (normalised, normalisedValue (parameterRow (id), row.value (id)), 1e-6) << id;
            // Looks at what a user would see: a table value written "8" has to be shown as "8.0".
            EXPECT_EQ (plugin->textForValue (number, normalised), oneDecimal (row.value (id))) << id;
        }
    }
}

TEST_P (FactoryPreset, RendersTheTonesAtCarrierMinusAndPlusHalfTheBeat)
{
    const auto& row = GetParam();
    const auto output = folder / "preset.wav";
    // Two seconds at 48000 Hz make the 96000 samples per channel checked below. The rate is given
    // because the measurement needs to know it.
    const auto result = run ({ "render", bundlePath(), output.string(), "--preset", row.file().string(), "--seconds", "2", "--rate", "48000" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto wav = readWav (output, 2);
    ASSERT_EQ (wav.channels[0].size(), 96000u);

    // The two ears get tones that differ by the beat: a carrier of 220 Hz and a beat of 8 Hz give
    // 216 Hz on the left and 224 Hz on the right.
    const double carrier = row.value ("carrier"), beat = row.value ("beat");
    // From decibels to a linear amplitude, scaled by the mix: -24 dB at 100 % is about 0.063, at
    // 50 % half of that. The input and output gains are left out because the table test holds both
    // at their defaults.
    const double amplitude = std::pow (10.0, row.value ("tone") / 20.0) * row.value ("mix") / 100.0;

    expectTone (wav.channels[0], 48000.0, carrier - beat / 2.0, amplitude, "left");
    expectTone (wav.channels[1], 48000.0, carrier + beat / 2.0, amplitude, "right");
}

// Registers one case per table row for each TEST_P above, so a preset added to the table is tested
// without a change here.
INSTANTIATE_TEST_SUITE_P (Table,
                          FactoryPreset,
                          ::testing::ValuesIn (readPresetTable()),
                          [] (const auto& info)
                          { return testName (info.param.name); });

//==============================================================================
TEST_F (HostTool, PresetSaveWritesAPresetThatAFreshInstanceLoads)
{
    const auto file = folder / "My Sound.vstpreset";
    // One parameter is given by its title, "Binaural Difference", and the others by ID, so both
    // spellings are covered. The input is left out on purpose, to see its default saved.
    const auto result = run ({ "preset", "save", bundlePath(), file.string(), "--set", "carrier=432.1", "--set", "Binaural Difference=7.3", "--set", "tone=-30.5", "--set", "mix=55.5", "--set", "output=-3.2" });

    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (leftovers ({ "My Sound.vstpreset" }), std::vector<std::string> {});

    const auto bytes = readBytes (file);
    // 48 bytes is the length of the header. The ranges below would run past the end of a shorter
    // file, hence the ASSERT.
    ASSERT_GE (bytes.size(), 48u);
    EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 4), "VST3");
    // Bytes 8 to 39 hold the class identifier. It has to be the audio effect's and not the
    // controller's, which is what ClassOfTheModulesController checks from the other side.
    EXPECT_EQ (std::string (bytes.begin() + 8, bytes.begin() + 40), classIdOf (kVstAudioEffectClass)) << "the component's class";

    // Since this instance never saw the --set arguments, values other than the defaults can only
    // have come from the file.
    auto plugin = makePlugin();
    ASSERT_NO_THROW (vst3host::loadPreset (*plugin, vst3host::readPreset (bytes)));

    // The values given, and the default for every parameter not given (input).
    const std::map<std::string_view, std::string> given = {
        { "carrier", "432.1" },
        { "beat", "7.3" },
        { "tone", "-30.5" },
        { "mix", "55.5" },
        { "output", "-3.2" },
    };

    // Goes over all parameters rather than over the given ones, so that a value saved under the
    // wrong parameter is noticed.
    for (const auto& parameter : parameterTable)
    {
        const auto found = given.find (parameter.id);
        const auto expected = found != given.end() ? found->second : oneDecimal (parameter.defaultValue);
        const auto number = parameterNumber (parameter.id);
        EXPECT_EQ (plugin->textForValue (number, plugin->controller().getParamNormalized (number)), expected) << parameter.id;
    }
}

TEST_F (HostTool, SettingsGivenWithAPresetOverrideIt)
{
    // front() has a row to give, because the reader refuses a table without presets.
    const auto row = readPresetTable().front();
    const auto output = folder / "out.wav";
    // Only the carrier is overridden. Beat and level still have to match the row, which shows that
    // the preset was loaded and not just ignored. No rate is given, so the 48000 Hz below is the
    // tool's default.
    const auto result = run ({ "render", bundlePath(), output.string(), "--preset", row.file().string(), "--set", "carrier=300", "--seconds", "1" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto wav = readWav (output, 2);
    // The mix is left out of the amplitude, which holds as long as presets keep its default and
    // that default is 100 %.
    const double beat = row.value ("beat"), amplitude = std::pow (10.0, row.value ("tone") / 20.0);

    expectTone (wav.channels[0], 48000.0, 300.0 - beat / 2.0, amplitude, "left");
    expectTone (wav.channels[1], 48000.0, 300.0 + beat / 2.0, amplitude, "right");
}

//==============================================================================
/** A preset file taken apart along the VST 3 preset format: the header ("VST3",
    version, class identifier in 32 ASCII hexadecimal digits, offset of the
    chunk list), the chunks' data, and the chunk list ("List", count, then per
    chunk its ID, offset and size), numbers little-endian. assemble() lays it out
    as the SDK's PresetFile does: chunks back to back after the header, the list
    last. */
struct PresetLayout
{
    struct Chunk
    {
        // Four characters, since the offset is written right behind them in the list entry.
        std::string id;
        Bytes data;
    };

    std::string classId;
    std::vector<Chunk> chunks;

    // The header is 4 bytes of magic, 4 of version, 32 of class identifier and 8 for the offset of
    // the chunk list, which therefore starts at 40.
    static constexpr std::size_t headerSize = 48, listOffsetPosition = 40;

    // Starts at the highest byte and shifts the value up by 8 bits for each one below it: the
    // bytes 0x10 0x01 give 0x01, then 0x0110 = 272. at() throws when the position lies past the
    // end.
    static std::uint64_t number (const Bytes& bytes, std::size_t position, int numBytes)
    {
        std::uint64_t value = 0;

        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | bytes.at (position + static_cast<std::size_t> (i));

        return value;
    }

    // Overwrites bytes that are already there and does not grow the vector, so callers make room
    // first. Bits above numBytes are dropped; 272 in two bytes becomes 0x10 0x01.
    static void putNumber (Bytes& bytes, std::size_t position, std::uint64_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            bytes.at (position + static_cast<std::size_t> (i)) = static_cast<std::uint8_t> (value >> (8 * i));
    }

    // Expects a well-formed file: the offsets and sizes read from it are used as iterator ranges
    // without a check. The tests therefore parse the good preset and put the damage in afterwards.
    static PresetLayout parse (const Bytes& file)
    {
        PresetLayout layout;
        layout.classId.assign (file.begin() + 8, file.begin() + 40);
        const auto list = number (file, listOffsetPosition, 8);
        const auto count = number (file, list + 4, 4);

        for (std::uint64_t i = 0; i < count; ++i)
        {
            // The first 8 bytes of the list are its ID and the count, then come 20 bytes per
            // chunk: ID at 0, offset at 4, size at 12. In a list at byte 1000 the second entry
            // starts at 1028.
            const auto entry = list + 8 + 20 * i;
            const auto offset = static_cast<std::ptrdiff_t> (number (file, entry + 4, 8));
            const auto size = static_cast<std::ptrdiff_t> (number (file, entry + 12, 8));
            layout.chunks.push_back ({ std::string (file.begin() + static_cast<std::ptrdiff_t> (entry), file.begin() + static_cast<std::ptrdiff_t> (entry) + 4),
                                       Bytes (file.begin() + offset, file.begin() + offset + size) });
        }

        return layout;
    }

    Bytes assemble() const
    {
        Bytes file { 'V', 'S', 'T', '3', 1, 0, 0, 0 };
        file.insert (file.end(), classId.begin(), classId.end());
        // Makes room for the list's offset as zeros; the value is filled in once the length of the
        // chunk data is known.
        file.resize (headerSize);

        for (const auto& chunk : chunks)
            file.insert (file.end(), chunk.data.begin(), chunk.data.end());

        const auto list = file.size();
        putNumber (file, listOffsetPosition, list, 8);
        // The four zeros hold the place of the count, which putNumber() then overwrites.
        file.insert (file.end(), { 'L', 'i', 's', 't', 0, 0, 0, 0 });
        putNumber (file, list + 4, chunks.size(), 4);
        // Adds up the sizes in the order in which the data was appended above. Chunks of 100 and
        // 20 bytes get the offsets 48 and 148, and the list lies at 168.
        auto offset = headerSize;

        for (const auto& chunk : chunks)
        {
            const auto entry = file.size();
            file.insert (file.end(), chunk.id.begin(), chunk.id.end());
            // Leaves 16 zero bytes behind the ID for the offset and the size, as putNumber() needs
            // them to exist.
            file.resize (entry + 20);
            putNumber (file, entry + 4, offset, 8);
            putNumber (file, entry + 12, chunk.data.size(), 8);
            offset += chunk.data.size();
        }

        return file;
    }

    /** Where the chunk list and the nth chunk's entry lie in assemble()'s bytes. */
    std::size_t listOffset() const
    {
        // Has to follow the layout of assemble(). The result holds for the chunks as they are now,
        // so ask again after changing one.
        auto offset = headerSize;

        for (const auto& chunk : chunks)
            offset += chunk.data.size();

        return offset;
    }

    // Gives the start of the entry; callers add 4 to reach its offset field or 12 for its size.
    // With 120 bytes of chunk data the list lies at 168 and the second entry at 168 + 8 + 20 =
    // 196.
    std::size_t entryOffset (const std::string& id) const
    {
        for (std::size_t i = 0; i < chunks.size(); ++i)
            if (chunks[i].id == id)
                return listOffset() + 8 + 20 * i;

        ADD_FAILURE() << "no chunk " << id;
        return 0;
    }

    // Returns a reference, so that a case can change a chunk's data or ID in place. If two chunks
    // share an ID the first one is found. An unknown ID throws, because there is no chunk to refer
    // to.
    Chunk& chunk (const std::string& id)
    {
        for (auto& chunk : chunks)
            if (chunk.id == id)
                return chunk;

        throw std::invalid_argument ("no chunk " + id);
    }
};

/** A shipped preset, the good file the damaged ones are made from. */
Bytes goodPresetFile()
{
    return readBytes (readPresetTable().front().file());
}

TEST (PresetLayout, PutsTheGoodFileBackTogetherUnchanged)
{
    const auto good = goodPresetFile();
    const auto layout = PresetLayout::parse (good);

    // The damaged files build on this: as assembling alone changes no byte, a refusal can be put
    // down to the one change a case makes.
    EXPECT_EQ (layout.assemble(), good);
    ASSERT_EQ (layout.chunks.size(), 2u);
    EXPECT_EQ (layout.chunks[0].id, "Comp");
    EXPECT_EQ (layout.chunks[1].id, "Cont");
    // The cases that halve this state or take 16 bytes off its size need data here. Nothing is
    // asked of the size of "Cont".
    EXPECT_GT (layout.chunks[0].data.size(), 0u);
}

struct BadPresetCase
{
    const char* name;
    // Takes the layout by value, so that each case is free to change its own copy, and returns the
    // bytes of the file to write.
    std::function<Bytes (PresetLayout good)> make;
    const char* message;
};

void PrintTo (const BadPresetCase& badCase, std::ostream* out)
{
    *out << badCase.name;
}

class BadPresetFile : public HostTool,
                      public ::testing::WithParamInterface<BadPresetCase>
{
};

TEST_P (BadPresetFile, IsRefusedWithTheReasonAndNoOutput)
{
    const auto& badCase = GetParam();
    const auto preset = folder / "bad.vstpreset";
    // The good preset is read and parsed anew for every case, so no damage carries over to the
    // next one.
    writeBytes (preset, badCase.make (PresetLayout::parse (goodPresetFile())));

    const auto result = run ({ "render", bundlePath(), (folder / "out.wav").string(), "--preset", preset.string(), "--seconds", "0.01" });

    EXPECT_EQ (result.exitCode, 1) << "1 for a refused preset; -1 is a crash";
    EXPECT_EQ (result.out, "");
    // rfind() with position 0 can match only at the very start, so this checks that the error
    // output begins with the text.
    EXPECT_EQ (result.err.rfind ("vst3host: cannot load the preset '" + preset.string() + "': ", 0), 0u) << result.err;
    EXPECT_NE (result.err.find (badCase.message), std::string::npos) << result.err;
    // Nothing may be in the folder besides the damaged preset, so the render must not leave an
    // out.wav, not even a partial one.
    EXPECT_EQ (leftovers ({ "bad.vstpreset" }), std::vector<std::string> {});
}

// The size must not exceed that of the file, as the range is not checked.
Bytes cut (const Bytes& file, std::size_t size)
{
    return Bytes (file.begin(), file.begin() + static_cast<std::ptrdiff_t> (size));
}

/** The assembled file with one number changed. */
Bytes withNumber (const PresetLayout& layout, std::function<std::size_t (const PresetLayout&)> position, std::uint64_t value, int numBytes)
{
    // The position is a function because it depends on the chunk sizes. It is worked out from the
    // same layout that was just assembled, so the rest of the file stays as it was and contradicts
    // the one number.
    auto file = layout.assemble();
    PresetLayout::putNumber (file, position (layout), value, numBytes);
    return file;
}

// A change made to the layout before assemble() gives a file whose offsets and sizes still agree,
// so the content is what gets refused. A change made to the bytes afterwards, by cut() or
// withNumber(), leaves the numbers contradicting the file. Taking 16 off the size of "Comp", for
// example, moves neither "Cont" nor the list, which leaves 16 bytes that no chunk claims. A count
// of 0xFFFFFFFF is expected back as -1, since the message gives it as a signed 32-bit number.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    BadPresetFile,
    ::testing::Values (
        // Cut short.
        BadPresetCase { "Empty", [] (PresetLayout)
                        { return Bytes {}; },
                        "it is too short for a VST 3 preset (0 bytes)" },
        BadPresetCase { "CutInsideTheHeader", [] (PresetLayout good)
                        { return cut (good.assemble(), 40); },
                        "it is too short for a VST 3 preset (40 bytes)" },
        BadPresetCase { "CutInsideTheComponentState", [] (PresetLayout good)
                        { return cut (good.assemble(), 48 + good.chunk ("Comp").data.size() / 2); },
                        "its chunk list (at byte " },
        BadPresetCase { "CutInsideTheChunkList", [] (PresetLayout good)
                        { const auto file = good.assemble(); return cut (file, file.size() - 1); },
                        "it is cut short: its chunk list of 2 chunks ends at byte" },
        // Not a VST 3 preset, or one for another plug-in.
        BadPresetCase { "WrongMagic", [] (PresetLayout good)
                        { auto file = good.assemble(); file[3] = '2'; return file; },
                        "it is not a VST 3 preset (it does not start with \"VST3\")" },
        BadPresetCase { "ClassOfTheModulesController", [] (PresetLayout good)
                        { good.classId = classIdOf (kVstComponentControllerClass); return good.assemble(); },
                        "it is for another plug-in (class " },
        BadPresetCase { "ClassOfAnotherPlugIn", [] (PresetLayout good)
                        { good.classId = "0123456789ABCDEF0123456789ABCDEF"; return good.assemble(); },
                        "it is for another plug-in (class 0123456789ABCDEF0123456789ABCDEF; this module's class is " },
        BadPresetCase { "ClassNotHexadecimal", [] (PresetLayout good)
                        { good.classId = "Sonavel Studio FX preset file...."; return good.assemble(); },
                        "its class identifier is not 32 hexadecimal digits" },
        // The chunk list, or a chunk, pointing past the end.
        BadPresetCase { "ChunkListPastTheEnd", [] (PresetLayout good)
                        { return withNumber (
                              good, [] (const auto&)
                              { return PresetLayout::listOffsetPosition; },
                              good.assemble().size() + 100,
                              8); },
                        "lies outside the file's" },
        BadPresetCase { "ChunkListInsideTheHeader", [] (PresetLayout good)
                        { return withNumber (
                              good, [] (const auto&)
                              { return PresetLayout::listOffsetPosition; },
                              8,
                              8); },
                        "its chunk list (at byte 8) lies outside" },
        BadPresetCase { "ComponentStatePastTheEnd", [] (PresetLayout good)
                        { return withNumber (
                              good, [] (const auto& l)
                              { return l.entryOffset ("Comp") + 4; },
                              1u << 20,
                              8); },
                        "its chunk 'Comp' (" },
        BadPresetCase { "ChunkCountPastTheEnd", [] (PresetLayout good)
                        { return withNumber (
                              good, [] (const auto& l)
                              { return l.listOffset() + 4; },
                              3,
                              4); },
                        "it is cut short: its chunk list of 3 chunks" },
        BadPresetCase { "ImpossibleChunkCount", [] (PresetLayout good)
                        { return withNumber (
                              good, [] (const auto& l)
                              { return l.listOffset() + 4; },
                              0xFFFFFFFFu,
                              4); },
                        "its chunk list gives an impossible number of chunks (-1)" },
        BadPresetCase { "BytesAfterTheChunkList", [] (PresetLayout good)
                        { auto file = good.assemble(); file.resize (file.size() + 10); return file; },
                        "it goes on for 10 bytes after its chunk list" },
        // A component state of another size than its chunk, or than the plug-in's.
        BadPresetCase { "ComponentChunkSizeLargerThanTheState", [] (PresetLayout good)
                        { return withNumber (
                              good, [] (const auto& l)
                              { return l.entryOffset ("Comp") + 12; },
                              good.chunk ("Comp").data.size() + 16,
                              8); },
                        "does not lie between the header and the chunk list" },
        BadPresetCase { "ComponentChunkSizeSmallerThanTheState", [] (PresetLayout good)
                        { return withNumber (
                              good, [] (const auto& l)
                              { return l.entryOffset ("Comp") + 12; },
                              good.chunk ("Comp").data.size() - 16,
                              8); },
                        "leaves 16 bytes before it that belong to no chunk" },
        BadPresetCase { "ComponentStateCutInHalf", [] (PresetLayout good)
                        { auto& state = good.chunk ("Comp").data; state.resize (state.size() / 2); return good.assemble(); },
                        "the plug-in does not take its component state" },
        BadPresetCase { "ComponentStateEmpty", [] (PresetLayout good)
                        { good.chunk ("Comp").data.clear(); return good.assemble(); },
                        "the plug-in refuses its component state (kResultFalse)" },
        // Chunks missing or twice.
        BadPresetCase { "NoComponentState", [] (PresetLayout good)
                        { good.chunk ("Comp").id = "Prog"; return good.assemble(); },
                        "it holds no component state" },
        BadPresetCase { "TwoComponentStates", [] (PresetLayout good)
                        { good.chunk ("Cont").id = "Comp"; return good.assemble(); },
                        "it has more than one chunk 'Comp'" }),
    [] (const auto& info)
    { return std::string (info.param.name); });

} // namespace
} // namespace hosttest
