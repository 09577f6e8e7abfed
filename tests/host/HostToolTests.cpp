// The vst3host command-line tool, run as a newcomer would run it.

#include "HostToolSupport.h"

#include <cstdio>
#include <functional>

namespace hosttest
{
namespace
{
namespace fs = std::filesystem;

// Gives the form in which the tool prints parameter numbers: 0x and eight upper-case digits,
// padded with zeros, so 0x1F becomes 0x0000001F. The tests use it both to find a row in the info
// text and to name a parameter in --set. The ten characters and the terminator fit the 16-byte
// buffer.
std::string hex32 (std::uint32_t value)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0x%08X", value);
    return text;
}

//==============================================================================
TEST_F (HostTool, InfoPrintsWhatAHostSees)
{
    const auto result = run ({ "info", bundlePath() });

    // The exit code is a fatal check because the text checks below would only add noise after a
    // failed run; the tool's error text is shown as the reason.
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");

    const char* const expectedLines[] = {
        "  vendor:  \"Tovrin Studios\"",
        "  flags:   16 (kUnicode)",
        "    sub-categories: \"Fx\"",
        "    class ID:       0xABCDEF01, 0x9182FAEB, 0x5476726E, 0x536E766C",
        "    class ID:       0xABCDEF01, 0x1234ABCD, 0x5476726E, 0x536E766C",
        "  input 0: \"Input\", 2 channels, main, active by default, arrangement 0x3",
        "  output 0: \"Output\", 2 channels, main, active by default, arrangement 0x3",
        "  unit 0: \"Root Unit\", parent -1, program list 0x70727374",
        "    program 0: \"\"",
    };

    // The appended newline pins the end of each line, so extra text after the expected part fails
    // the check. The start is not pinned, and the order of the lines is not checked.
    for (const auto* line : expectedLines)
        EXPECT_NE (result.out.find (std::string (line) + "\n"), std::string::npos) << line << "\n---\n"
                                                                                   << result.out;

    // The table's parameters and bypass.
    const auto parameterCount = "Parameters (" + std::to_string (std::size (parameterTable) + 1) + ")\n";
    // The added one is the bypass parameter, which is not in the table: a table of six entries has
    // to be announced as "Parameters (7)".
    EXPECT_NE (result.out.find (parameterCount), std::string::npos) << parameterCount << result.out;

    // One row per parameter: its number, title and units, and the default's text.
    for (const auto& parameter : parameterTable)
    {
        // The row is found by the parameter's number and cut at the next newline. The name, units
        // and default are then searched in that row alone, so a match in another parameter's row
        // can't hide a wrong one. The fatal check comes first because substr with npos as its
        // start would throw.
        const auto row = result.out.find (hex32 (parameterNumber (parameter.id)));
        ASSERT_NE (row, std::string::npos) << parameter.id;
        const auto line = result.out.substr (row, result.out.find ('\n', row) - row);

        EXPECT_NE (line.find ("\"" + std::string (parameter.name) + "\""), std::string::npos) << line;
        EXPECT_NE (line.find ("\"" + unitsText (parameter) + "\""), std::string::npos) << line;
        // The quotes are part of the searched text, so it must match a whole quoted field: "0.0"
        // in quotes is not found inside a quoted "10.0".
        char defaultText[32];
        std::snprintf (defaultText, sizeof (defaultText), "\"%.1f\"", static_cast<double> (parameter.defaultValue));
        EXPECT_NE (line.find (defaultText), std::string::npos) << line;
    }

    EXPECT_NE (result.out.find ("0x62797073  \"Bypass\""), std::string::npos);
}

TEST_F (HostTool, RenderWritesTheTonesBitForBit)
{
    // The four --set options address parameters in three ways: by ID (carrier, beat), by title
    // (Tone Level) and by hexadecimal number (mix). At 44100 Hz, 0.05 s is 2205 frames, which
    // blocks of 100 don't divide: 22 full blocks are followed by one of 5, so the short last block
    // is tested too.
    const auto output = folder / "tones.wav";
    const auto result = run ({ "render", bundlePath(), output.string(), "--seconds", "0.05", "--rate", "44100", "--block", "100", "--set", "carrier=440", "--set", "Tone Level=-12.5", "--set", hex32 (parameterNumber ("mix")) + "=80", "--set", "beat=3.3" });

    ASSERT_EQ (result.exitCode, 0) << result.err;
    // Checked before the audio, this shows that the render left no temporary file beside its
    // output. The captured output files are already gone, as run removes them.
    EXPECT_EQ (leftovers ({ "tones.wav" }), std::vector<std::string> {});

    const auto wav = readWav (output, 2);
    EXPECT_EQ (wav.rate, 44100);
    ASSERT_EQ (wav.channels[0].size(), 2205u) << "0.05 s at 44.1 kHz";

    // Only the four values given to the tool are changed. The remaining ones keep the defaults,
    // which a fresh plug-in instance has to have as well for the samples to agree.
    TestSettings settings;
    settings.carrier = 440.0f;
    settings.tone = -12.5f;
    settings.mix = 80.0f;
    settings.beat = 3.3f;

    // The reference works in place, so zeroed buffers stand for the silent input of a render
    // without --in. It processes all 2205 frames in one call while the tool works in blocks of
    // 100; the samples can be equal only if block borders leave no trace in the plug-in's output.
    std::vector<float> left (2205, 0.0f), right (2205, 0.0f);
    ToneReference reference (44100.0);
    reference.process (settings, left.data(), right.data(), left.size());

    EXPECT_TRUE (sameSamples (wav.channels[0], left));
    EXPECT_TRUE (sameSamples (wav.channels[1], right));
}

TEST_F (HostTool, SweepGivesEveryBlockTheNextValue)
{
    // Every 0.1-dB step of the tone level, 16 frames each, then 0 dB held.
    constexpr std::size_t block = 16, frames = 12000;
    // 0.25 s at 48000 Hz is 12000 frames, or 750 blocks of 16. The sweep from -60 to 0 in steps of
    // 0.1 has 601 values, one more than its 600 steps, so it ends before the render does and 149
    // blocks remain at the last value.
    const auto output = folder / "sweep.wav";
    const auto result = run ({ "render", bundlePath(), output.string(), "--seconds", "0.25", "--rate", "48000", "--block", "16", "--sweep", "tone=-60:0:0.1" });

    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.out.find ("Tone Level swept from -60.0 to 0.0 dB, 601 values, one a block"), std::string::npos) << result.out;

    const auto wav = readWav (output, 2);
    ASSERT_EQ (wav.channels[0].size(), frames);

    // Buffers and reference live outside the loop because the phases must run on from block to
    // block; a new reference for each block would restart the tones at phase 0.
    std::vector<float> left (frames, 0.0f), right (frames, 0.0f);
    ToneReference reference (48000.0);
    TestSettings settings;

    for (std::size_t start = 0; start < frames; start += block)
    {
        // The block's index is the sweep's index, held at 600 once the sweep is over: frame 32
        // starts block 2 and gives step 2, while block 700 still gives 600.
        const auto step = std::min<std::size_t> (start / block, 600);
        // Each value is computed from its index instead of by adding 0.1 repeatedly, since the
        // rounding errors of a running sum would break a comparison bit for bit. Step 0 gives
        // -60.0, step 1 gives -59.9 and step 600 gives exactly 0.
        settings.tone = static_cast<float> ((static_cast<double> (step) - 600.0) / 10.0);
        reference.process (settings, left.data() + start, right.data() + start, block);
    }

    EXPECT_TRUE (sameSamples (wav.channels[0], left));
    EXPECT_TRUE (sameSamples (wav.channels[1], right));
}

// One pass-through case: how many channels the input file has, and the options that should make
// the plug-in leave the signal alone.
struct InputCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // characters GoogleTest accepts there, such as letters and digits.
    const char* name;
    int inputChannels;
    std::vector<std::string> options;
};

class HostToolInput : public HostTool,
                      public ::testing::WithParamInterface<InputCase>
{
};

// No --rate is passed, so the check for 32000 Hz also shows that the output takes its rate from
// the input file.
TEST_P (HostToolInput, PassesTheInputThroughUnchanged)
{
    // Bypassed, or with no tone and unity gains, the output is the input; a mono
    // input feeds both channels.
    const auto& inputCase = GetParam();
    const auto input = folder / "in.wav", output = folder / "out.wav";

    std::vector<std::vector<float>> channels;

    // 1500 frames in blocks of 256 make five full blocks and one of 220, so the input's short tail
    // has to come through as well.
    for (int channel = 0; channel < inputCase.inputChannels; ++channel)
        channels.push_back (makeSignal (Signal::noise, 0, 1500, 32000.0, channel));

    writeWav (input, 32000, channels);

    std::vector<std::string> arguments { "render", bundlePath(), output.string(), "--in", input.string(), "--block", "256" };
    // The case's options go after the common ones, so both kinds of case share the same command up
    // to that point.
    arguments.insert (arguments.end(), inputCase.options.begin(), inputCase.options.end());
    const auto result = run (arguments);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto wav = readWav (output, 2);
    EXPECT_EQ (wav.rate, 32000);
    EXPECT_TRUE (sameSamples (wav.channels[0], channels[0])) << "left";
    // channels.back() is the second channel of a stereo input and the only channel of a mono one,
    // so a single line covers both cases.
    EXPECT_TRUE (sameSamples (wav.channels[1], channels.back())) << "right";
}

INSTANTIATE_TEST_SUITE_P (Inputs,
                          HostToolInput,
                          ::testing::Values (InputCase { "StereoBypassed", 2, { "--bypass" } },
                                             InputCase { "StereoBypassedWhateverTheSettings", 2, { "--set", "input=12", "--bypass" } },
                                             InputCase { "MonoWithoutTones", 1, { "--set", "mix=0" } }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

//==============================================================================
struct FailureCase
{
    // One command line that must fail, with the exit code and a part of the error text that are
    // expected. The name becomes the test's suffix, as in InputCase.
    const char* name;
    // A function rather than a fixed list, because the scratch folder doesn't exist yet when the
    // cases are registered. It is called inside the test, after SetUp, and may also create the
    // files its command line refers to.
    std::function<std::vector<std::string> (const fs::path& folder)> arguments;
    int exitCode;
    // Searched as a substring of the error output, so it needs only the part that tells this
    // failure from others.
    const char* message;
};

class HostToolFailure : public HostTool,
                        public ::testing::WithParamInterface<FailureCase>
{
};

// Each case checks the same contract: the expected exit code, a message with the tool's prefix on
// standard error, nothing on standard output and no output file.
TEST_P (HostToolFailure, SaysWhyAndLeavesNoOutput)
{
    const auto& failure = GetParam();
    const auto result = run (failure.arguments (folder));

    EXPECT_EQ (result.exitCode, failure.exitCode);
    EXPECT_NE (result.err.find ("vst3host: "), std::string::npos) << result.err;
    EXPECT_NE (result.err.find (failure.message), std::string::npos) << result.err;
    EXPECT_EQ (result.out, "");

    // Nothing was written: no output file, no partial file beside it.
    for (const auto& name : leftovers ({}))
    {
        // leftovers also returns the files a case made for itself, such as in.wav or notes.txt, so
        // the list can't simply be required to be empty. A new case must therefore not give its
        // own files names that contain "out." or "partial".
        EXPECT_EQ (name.find ("out."), std::string::npos) << name;
        EXPECT_EQ (name.find ("partial"), std::string::npos) << name;
    }
}

// Puts the fixed output name out.wav before the options. The failure test looks for "out." among
// the remaining files, so a renamed output here would escape that check.
std::vector<std::string> renderWith (const fs::path& folder, std::vector<std::string> options)
{
    std::vector<std::string> arguments { "render", bundlePath(), (folder / "out.wav").string() };
    arguments.insert (arguments.end(), options.begin(), options.end());
    return arguments;
}

// Code 2 is expected where the command line itself is malformed, such as an unknown option or
// --set without a value, and code 1 for refusals such as a missing file or a value out of range.
// The line is not always obvious: --block 0 gives 2, but --rate 0 gives 1. The sweep that is too
// long has 60 / 0.1 + 1 = 601 values against a render of one block.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    HostToolFailure,
    ::testing::Values (
        FailureCase { "NoCommand", [] (const fs::path&)
                      { return std::vector<std::string> {}; },
                      2,
                      "no command" },
        FailureCase { "UnknownCommand", [] (const fs::path&)
                      { return std::vector<std::string> { "play" }; },
                      2,
                      "unknown command 'play'" },
        FailureCase { "InfoWithoutBundle", [] (const fs::path&)
                      { return std::vector<std::string> { "info" }; },
                      2,
                      "info needs exactly one BUNDLE" },
        FailureCase { "MissingBundle", [] (const fs::path& f)
                      { return std::vector<std::string> { "info", (f / "None.vst3").string() }; },
                      1,
                      "no VST 3 bundle" },
        FailureCase { "BundleWithoutBinary", [] (const fs::path& f)
                      {
                          // The bundle folder exists here but holds no binary, so the tool has to
                          // get past the check that MissingBundle fails and report the next one.
                          fs::create_directories (f / "Empty.vst3" / "Contents");
                          return std::vector<std::string> { "render", (f / "Empty.vst3").string(), (f / "out.wav").string() }; },
                      1,
                      "has no module binary" },
        FailureCase { "BrokenBinary", [] (const fs::path& f)
                      {
                          // The file lies in the folder for this machine's architecture and shares
                          // the bundle's name, so the tool finds a binary and fails only on
                          // loading it, since plain text is not a shared library.
                          makeFile (f / "Broken.vst3" / "Contents" / vst3host::bundleArchitectureFolder() / "Broken.so", "not a shared library");
                          return std::vector<std::string> { "info", (f / "Broken.vst3").string() }; },
                      1,
                      "cannot load" },
        FailureCase { "LibraryWithoutEntryPoints", [] (const fs::path&)
                      { return std::vector<std::string> { "info", "/lib/x86_64-linux-gnu/libm.so.6" }; },
                      1,
                      "exports no ModuleEntry" },
        FailureCase { "RenderWithoutOutput", [] (const fs::path&)
                      { return std::vector<std::string> { "render", bundlePath() }; },
                      2,
                      "render needs BUNDLE and OUT.wav" },
        FailureCase { "UnreadableInput", [] (const fs::path& f)
                      { return renderWith (f, { "--in", (f / "missing.wav").string() }); },
                      1,
                      "cannot read" },
        FailureCase { "InputIsNotAudio", [] (const fs::path& f)
                      {
                          // The file exists and can be opened, but its content is no audio format;
                          // the expected message is the same as for a missing file.
                          makeFile (f / "notes.txt", "carrier 440\n");
                          return renderWith (f, { "--in", (f / "notes.txt").string() }); },
                      1,
                      "cannot read" },
        FailureCase { "InputAndSecondsTogether", [] (const fs::path& f)
                      {
                          // The input is a valid file, so the clash of the two options is the only
                          // reason left for the failure. Ten silent frames are enough because
                          // nothing gets rendered.
                          writeWav (f / "in.wav", 48000, { std::vector<float> (10, 0.0f) });
                          return renderWith (f, { "--in", (f / "in.wav").string(), "--seconds", "1" }); },
                      1,
                      "either --in or --seconds" },
        FailureCase { "InputAtAnotherRate", [] (const fs::path& f)
                      {
                          // The file's own rate and --rate must differ for this case: 44100
                          // against 48000.
                          writeWav (f / "in.wav", 44100, { std::vector<float> (10, 0.0f) });
                          return renderWith (f, { "--in", (f / "in.wav").string(), "--rate", "48000" }); },
                      1,
                      "does not resample" },
        FailureCase { "ValueOutsideTheRange", [] (const fs::path& f)
                      { return renderWith (f, { "--set", "carrier=5000" }); },
                      1,
                      "goes from 20.0 to 1000.0 Hz" },
        FailureCase { "OutputAboveItsMaximum", [] (const fs::path& f)
                      { return renderWith (f, { "--set", "output=24" }); },
                      1,
                      "goes from -24.0 to 12.0 dB" },
        FailureCase { "ValueNotANumber", [] (const fs::path& f)
                      { return renderWith (f, { "--set", "carrier=high" }); },
                      1,
                      "not a number" },
        FailureCase { "UnknownParameter", [] (const fs::path& f)
                      { return renderWith (f, { "--set", "loudness=3" }); },
                      1,
                      "no parameter 'loudness'" },
        FailureCase { "SetWithoutValue", [] (const fs::path& f)
                      { return renderWith (f, { "--set", "carrier" }); },
                      2,
                      "--set needs ID=VALUE" },
        FailureCase { "BlockOfZero", [] (const fs::path& f)
                      { return renderWith (f, { "--block", "0" }); },
                      2,
                      "--block" },
        FailureCase { "SecondsNotANumber", [] (const fs::path& f)
                      { return renderWith (f, { "--seconds", "two" }); },
                      2,
                      "--seconds needs a number" },
        FailureCase { "NegativeSeconds", [] (const fs::path& f)
                      { return renderWith (f, { "--seconds", "-1" }); },
                      1,
                      "--seconds must be" },
        FailureCase { "RateTooLow", [] (const fs::path& f)
                      { return renderWith (f, { "--rate", "0" }); },
                      1,
                      "--rate must be" },
        FailureCase { "UnknownOption", [] (const fs::path& f)
                      { return renderWith (f, { "--loud" }); },
                      2,
                      "unknown option '--loud'" },
        FailureCase { "SweepWithoutStep", [] (const fs::path& f)
                      { return renderWith (f, { "--sweep", "tone=-60:0" }); },
                      2,
                      "--sweep needs ID=FROM:TO:STEP" },
        FailureCase { "SweepDownwards", [] (const fs::path& f)
                      { return renderWith (f, { "--sweep", "tone=0:-60:0.1" }); },
                      2,
                      "FROM <= TO and STEP > 0" },
        FailureCase { "SweepLongerThanTheRender", [] (const fs::path& f)
                      { return renderWith (f, { "--seconds", "0.01", "--sweep", "tone=-60:0:0.1" }); },
                      1,
                      "601 values need as many blocks, and the render has 1" },
        FailureCase { "SweepOutsideTheRange", [] (const fs::path& f)
                      { return renderWith (f, { "--sweep", "output=0:13:0.5" }); },
                      1,
                      "goes from" },
        FailureCase { "OutputFolderMissing", [] (const fs::path& f)
                      { return std::vector<std::string> { "render", bundlePath(), (f / "nowhere" / "out.wav").string() }; },
                      1,
                      "cannot write into the folder" },
        FailureCase { "PresetMissing", [] (const fs::path& f)
                      { return renderWith (f, { "--preset", (f / "missing.vstpreset").string() }); },
                      1,
                      "cannot read" },
        FailureCase { "PresetIsAFolder", [] (const fs::path& f)
                      { return renderWith (f, { "--preset", f.string() }); },
                      1,
                      "it is a folder" },
        FailureCase { "PresetWithoutAction", [] (const fs::path&)
                      { return std::vector<std::string> { "preset" }; },
                      2,
                      "preset needs the action save" },
        FailureCase { "PresetSaveWithoutFile", [] (const fs::path&)
                      { return std::vector<std::string> { "preset", "save", bundlePath() }; },
                      2,
                      "preset save needs BUNDLE and FILE.vstpreset" },
        FailureCase { "PresetSaveValueOutsideTheRange", [] (const fs::path& f)
                      { return std::vector<std::string> { "preset", "save", bundlePath(), (f / "out.vstpreset").string(), "--set", "beat=40.1" }; },
                      1,
                      "goes from 0.5 to 40.0 Hz" },
        FailureCase { "PresetSaveUnknownParameter", [] (const fs::path& f)
                      { return std::vector<std::string> { "preset", "save", bundlePath(), (f / "out.vstpreset").string(), "--set", "loudness=3" }; },
                      1,
                      "no parameter 'loudness'" },
        FailureCase { "PresetSaveUnknownOption", [] (const fs::path& f)
                      { return std::vector<std::string> { "preset", "save", bundlePath(), (f / "out.vstpreset").string(), "--seconds", "1" }; },
                      2,
                      "unknown option '--seconds'" },
        FailureCase { "PresetSaveFolderMissing", [] (const fs::path& f)
                      { return std::vector<std::string> { "preset", "save", bundlePath(), (f / "nowhere" / "out.vstpreset").string() }; },
                      1,
                      "cannot write into the folder" }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST_F (HostTool, FailedRenderLeavesAnExistingOutputAlone)
{
    const auto output = folder / "out.wav";
    // Plain text stands in for an earlier render: had the tool opened the file for writing before
    // it refused the value, the text would be truncated or replaced.
    makeFile (output, "the previous take");

    const auto result = run ({ "render", bundlePath(), output.string(), "--set", "tone=3" });

    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (readWhole (output), "the previous take");
    // The old output is named as expected, so what this rules out is a second file, such as a
    // partly written one left beside it.
    EXPECT_EQ (leftovers ({ "out.wav" }), std::vector<std::string> {});
}

TEST_F (HostTool, FailedPresetSaveLeavesAnExistingPresetAlone)
{
    // The same promise for preset save, tested separately because it is another command with its
    // own output file: a refused value leaves the earlier preset's bytes as they were and adds no
    // file.
    const auto preset = folder / "mine.vstpreset";
    makeFile (preset, "a preset saved earlier");

    const auto result = run ({ "preset", "save", bundlePath(), preset.string(), "--set", "tone=3" });

    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (readWhole (preset), "a preset saved earlier");
    EXPECT_EQ (leftovers ({ "mine.vstpreset" }), std::vector<std::string> {});
}

} // namespace
} // namespace hosttest
