// The state stream a host saves with its project, and restoring it.

#include "HostTestSupport.h"

#include <cstdio>
#include <regex>

namespace hosttest
{
namespace
{
using namespace Steinberg;
using Bytes = std::vector<std::uint8_t>;

// The terminator is optional because the stream mixes both kinds: names in the tree and the XML
// end in a zero byte, while the leading \"VC2!\" and the closing \"JUCEPrivateData\" do not.
void appendText (Bytes& bytes, const std::string& text, bool withTerminator)
{
    bytes.insert (bytes.end(), text.begin(), text.end());

    if (withTerminator)
        bytes.push_back (0);
}

// Least significant byte first, whatever the byte order of the machine: 300 in four bytes becomes
// 2C 01 00 00. numBytes may be at most 8, since a shift by 64 bits or more is undefined.
void appendLittleEndian (Bytes& bytes, std::uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
}

/** The client's trailer: eight zero bytes, a value tree "JUCEPrivateData" with
    one property "Bypass" (a bool), the tree's length as a 64-bit number and the
    15 characters "JUCEPrivateData". The tree is written in JUCE's stream format:
    the type as zero-terminated text, a compressed count of properties (a byte
    giving the number of value bytes, then the value bytes), each property's
    name and value (a compressed size and a type marker: 2 true, 3 false), and a
    compressed count of children. */
Bytes expectedTrailer (bool bypassed)
{
    // The tree is built on its own first, because its length is written after it in the trailer.
    Bytes tree;
    appendText (tree, "JUCEPrivateData", true);
    tree.insert (tree.end(), { 1, 1 }); // one property
    appendText (tree, "Bypass", true);
    // The first 1 says that the size takes one byte, the second is the size itself: the type
    // marker and nothing more, as a bool keeps its value in the marker.
    tree.insert (tree.end(), { 1, 1, static_cast<std::uint8_t> (bypassed ? 2 : 3) });
    // A compressed zero has no value bytes, so the single byte giving their number is the whole
    // count.
    tree.push_back (0); // no children

    // Parentheses matter here: Bytes (8, 0) is eight zero bytes, whereas braces would make a
    // vector of the two bytes 8 and 0.
    Bytes trailer (8, 0);
    trailer.insert (trailer.end(), tree.begin(), tree.end());
    // The length covers the tree alone, without the zeros in front. The tree has 16 + 2 + 7 + 3 +
    // 1 = 29 bytes, which makes the trailer 8 + 29 + 8 + 15 = 60 bytes long. With name and length
    // at the end, a reader can find the tree by stepping back from the end of the stream.
    appendLittleEndian (trailer, tree.size(), 8);
    appendText (trailer, "JUCEPrivateData", false);
    return trailer;
}

/** A state blob: "VC2!", the XML's length, the XML, a zero byte. */
Bytes makeBlob (const std::string& xml, std::int64_t storedLength)
{
    // The stored length is separate from the text so that the malformed cases can state a wrong
    // one. A negative value wraps to 32 bits: -5 is written as FB FF FF FF.
    Bytes blob;
    appendText (blob, "VC2!", false);
    appendLittleEndian (blob, static_cast<std::uint32_t> (storedLength), 4);
    // The zero byte after the XML is not counted in the stored length.
    appendText (blob, xml, true);
    return blob;
}

Bytes makeBlob (const std::string& xml)
{
    return makeBlob (xml, static_cast<std::int64_t> (xml.size()));
}

struct ParsedState
{
    std::string xml;
    std::vector<std::pair<std::string, std::string>> params; ///< PARAM elements: id, value
    // Whatever follows the XML's zero byte, unchecked; it is empty when the state ends there.
    Bytes trailer;
};

::testing::AssertionResult parseState (const Bytes& state, ParsedState& parsed)
{
    // Nine bytes are the least a state can have: four for the magic, four for the length and the
    // zero byte after an empty XML. The size is tested first so that reading the first four
    // characters stays inside the vector.
    if (state.size() < 9 || std::string (state.begin(), state.begin() + 4) != "VC2!")
        return ::testing::AssertionFailure() << "the state does not start with \"VC2!\"";

    std::uint32_t length = 0;

    // The counterpart of appendLittleEndian. Each byte is widened to 32 bits before the shift,
    // because a plain byte would be promoted to a signed int and a high byte shifted by 24 could
    // overflow it.
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t> (state[static_cast<std::size_t> (4 + i)]) << (8 * i);

    if (8u + length + 1u > state.size())
        return ::testing::AssertionFailure() << "stored length " << length << " runs past the state";

    if (state[8 + length] != 0)
        return ::testing::AssertionFailure() << "the XML is not followed by a zero byte";

    // The XML starts after the 8-byte header. The zero byte sits at 8 + length, so the trailer
    // begins at 9 + length.
    parsed.xml.assign (state.begin() + 8, state.begin() + 8 + length);
    parsed.trailer.assign (state.begin() + 9 + length, state.end());

    // The pattern expects id before value, double quotes and no space before the closing slash. An
    // element written differently is not reported but missing, so tests that use params check
    // their number too. The delimiter re is needed because the pattern itself contains a
    // parenthesis followed by a quote.
    const std::regex param (R"re(<PARAM id="([^"]*)" value="([^"]*)"/>)re");

    // A default-constructed regex iterator marks the end; matches come in document order, which
    // the tests on element order depend on.
    for (std::sregex_iterator it (parsed.xml.begin(), parsed.xml.end(), param), end; it != end; ++it)
        parsed.params.emplace_back ((*it)[1], (*it)[2]);

    return ::testing::AssertionSuccess();
}

// The display text expected from the plug-in, for example \"-7.5\" or \"440.0\".
std::string oneDecimal (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", static_cast<double> (value));
    return text;
}

/** Sends values and the bypass switch as a host does outside playback: a
    process call with parameter changes only. */
void sendChanges (vst3host::Plugin& plugin, const TestSettings& settings, bool bypassed)
{
    // Values and bypass travel in the same set of changes, so one call brings an instance into a
    // known state.
    vst3host::ParameterChanges changes;
    addSettings (changes, settings);
    changes.add (bypassNumber, 0, bypassed ? 1.0 : 0.0);

    vst3host::ProcessBuffers buffers (2, 2, 64, 48000.0);
    // ASSERT needs a function returning void, and on failure it leaves this helper but not the
    // calling test.
    ASSERT_EQ (buffers.flushParameters (plugin.processor(), &changes), kResultOk);
}

TestSettings someSettings()
{
    // The six values differ from one another, so two parameters that were swapped would be
    // noticed. Numbers such as 12.3 and 61.7 have no exact binary form, which lets the exact
    // comparisons detect lost precision.
    TestSettings settings;
    settings.input = -7.5f;
    settings.carrier = 440.0f;
    settings.beat = 12.3f;
    settings.tone = -18.2f;
    settings.mix = 61.7f;
    settings.output = 4.4f;
    return settings;
}

/** Every value as the controller reports it, and the bypass switch. */
void expectValues (const vst3host::Plugin& plugin, const TestSettings& settings, bool bypassed)
{
    for (const auto& row : parameterTable)
    {
        // The expected value is not the setting itself but what valueAfterHostChange makes of it;
        // number and text below are both derived from that one result.
        const auto value = valueAfterHostChange (row, settings.*row.setting);
        const auto id = parameterNumber (row.id);

        // Compared exactly, without a tolerance: the controller must report the very number that
        // the conversion yields.
        EXPECT_EQ (plugin.controller().getParamNormalized (id), normalisedValue (row, value)) << row.id;
        EXPECT_EQ (plugin.textForValue (id, plugin.controller().getParamNormalized (id)), oneDecimal (value)) << row.id;
    }

    EXPECT_EQ (plugin.controller().getParamNormalized (bypassNumber), bypassed ? 1.0 : 0.0) << "bypass";
}

//==============================================================================
struct LayoutCase
{
    const char* name;
    // The two switches are independent. Together they show that values affect the XML alone and
    // bypass the trailer alone.
    bool changed, bypassed;
};

class HostStateLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (HostStateLayout, BlobThenTheClientsTrailer)
{
    const auto& layout = GetParam();
    const auto plugin = makePlugin();
    const auto settings = layout.changed ? someSettings() : TestSettings {};
    sendChanges (*plugin, settings, layout.bypassed);

    ParsedState parsed;
    // parseState returns an AssertionResult, so a failure here prints which part of the layout did
    // not fit. The checks below make no sense without a parsed state, hence ASSERT.
    ASSERT_TRUE (parseState (plugin->getState(), parsed));

    EXPECT_EQ (parsed.xml.find ('\n'), std::string::npos) << "a single line";
    // rfind with position 0 can match only at the very start, so a result of 0 means that the XML
    // begins with this declaration.
    EXPECT_EQ (parsed.xml.rfind (R"(<?xml version="1.0" encoding="UTF-8"?>)", 0), 0u) << parsed.xml;
    EXPECT_NE (parsed.xml.find ("<PARAMETERS>"), std::string::npos) << parsed.xml;

    // One PARAM per parameter, in byte order of the IDs, with the value in its own unit.
    const auto rows = rowsInIdOrder();
    // The loop indexes both lists together, so unequal lengths have to end the test here.
    ASSERT_EQ (parsed.params.size(), rows.size()) << parsed.xml;

    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = *rows[i];
        EXPECT_EQ (parsed.params[i].first, row.id);
        // Exact equality after parsing the text means that the XML must hold enough digits to give
        // back the same float.
        EXPECT_EQ (std::stof (parsed.params[i].second), valueAfterHostChange (row, settings.*row.setting)) << row.id;
    }

    // The whole trailer is compared byte for byte, so stray bytes after it would fail as well.
    EXPECT_EQ (parsed.trailer, expectedTrailer (layout.bypassed));
}

INSTANTIATE_TEST_SUITE_P (States,
                          HostStateLayout,
                          ::testing::Values (LayoutCase { "FreshInstance", false, false },
                                             LayoutCase { "ChangedValues", true, false },
                                             LayoutCase { "Bypassed", false, true },
                                             LayoutCase { "ChangedAndBypassed", true, true }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

//==============================================================================
struct RestoreCase
{
    const char* name;
    vst3host::StreamKind stream;
    bool bypassed;
};

class HostStateRestore : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P (HostStateRestore, FreshInstanceGetsEveryValueBack)
{
    const auto& restore = GetParam();
    const auto settings = someSettings();

    // The original lives in its own scope and is gone before the restore, so the bytes are the
    // only thing that links the two instances.
    Bytes saved;
    {
        const auto original = makePlugin();
        sendChanges (*original, settings, restore.bypassed);
        saved = original->getState();
    }

    const auto restored = makePlugin();
    EXPECT_EQ (restored->setState (saved, restore.stream), kResultTrue);

    // The controller is checked as well as the stream, since a host reads its values from there.
    expectValues (*restored, settings, restore.bypassed);

    // Saving again gives the same stream.
    EXPECT_EQ (restored->getState(), saved);
}

INSTANTIATE_TEST_SUITE_P (Streams,
                          HostStateRestore,
                          ::testing::Values (RestoreCase { "SizeableStream", vst3host::StreamKind::sizeable, false },
                                             RestoreCase { "PlainStream", vst3host::StreamKind::plain, false },
                                             RestoreCase { "SizeableStreamBypassed", vst3host::StreamKind::sizeable, true },
                                             RestoreCase { "PlainStreamBypassed", vst3host::StreamKind::plain, true }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (HostStateRestoreAudio, RestoredInstanceSoundsLikeTheOriginal)
{
    // The output level differs from someSettings, which keeps the rest of the shared values in
    // use.
    auto settings = someSettings();
    settings.output = -2.0f;

    Bytes saved;
    {
        const auto original = makePlugin();
        // Saved with bypass on, so that the first block after the restore shows whether the switch
        // came back too.
        sendChanges (*original, settings, true);
        saved = original->getState();
    }

    StereoSession session (48000.0, 128, Signal::noise);
    // The session starts its plug-in when it is created. Processing is stopped for the restore and
    // then started again with the same rate and block size.
    session.plugin().stopProcessing();
    ASSERT_EQ (session.plugin().setState (saved), kResultTrue);
    session.plugin().startStereoProcessing (48000.0, 128);

    session.run (128); // bypassed: the input comes back unchanged

    vst3host::ParameterChanges bypassOff;
    bypassOff.add (bypassNumber, 0, 0.0);
    session.run (128, &bypassOff);

    std::array<std::vector<float>, 2> expected;
    ToneReference reference (48000.0);

    // Both channels begin as the full 256 frames of input. The first half stays that way, which is
    // what bypass must deliver.
    expected[0] = session.in[0];
    expected[1] = session.in[1];
    // Frames 128 to 255 are overwritten in place. The reference is new and starts at phase zero,
    // which is right because the bypassed block did not move the tones.
    reference.process (settings, expected[0].data() + 128, expected[1].data() + 128, 128);

    EXPECT_TRUE (sameSamples (session.out[0], expected[0]));
    EXPECT_TRUE (sameSamples (session.out[1], expected[1]));
}

TEST (HostStateRestoreForeign, PartialStateResetsTheMissingValueToItsDefault)
{
    // A state whose tree lacks "tone" and has a foreign root: the others take the
    // stored values, tone returns to its default.
    const auto plugin = makePlugin();
    // Tone is first moved to -18.2 dB, away from its default. Without this step a value that was
    // reset and one that was left alone would look the same.
    sendChanges (*plugin, someSettings(), false);

    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?> <SETTINGS>)"
                            R"(<PARAM id="beat" value="5.0"/><PARAM id="carrier" value="300.0"/>)"
                            R"(<PARAM id="input" value="1.5"/><PARAM id="mix" value="25.0"/>)"
                            R"(<PARAM id="output" value="-6.0"/></SETTINGS>)";
    // This blob has no trailer at all, and the restore must still succeed.
    EXPECT_EQ (plugin->setState (makeBlob (xml)), kResultTrue);

    // Tone is deliberately not set here: its default is the expected value.
    TestSettings expected;
    expected.beat = 5.0f;
    expected.carrier = 300.0f;
    expected.input = 1.5f;
    expected.mix = 25.0f;
    expected.output = -6.0f;
    expectValues (*plugin, expected, false);

    ParsedState parsed;
    ASSERT_TRUE (parseState (plugin->getState(), parsed));
    EXPECT_NE (parsed.xml.find ("<SETTINGS>"), std::string::npos) << "the foreign root is kept: " << parsed.xml;
    // The missing parameter has to be present again when the state is saved, so the count is that
    // of the full table.
    ASSERT_EQ (parsed.params.size(), std::size (parameterTable));
    EXPECT_EQ (parsed.params.back().first, "tone") << "appended at the end";
}

//==============================================================================
struct MalformedCase
{
    const char* name;
    // A function instead of stored bytes: the test calls it once for each kind of stream and gets
    // a fresh copy.
    std::function<Bytes()> make;
};

Bytes validBlob()
{
    // If this state were accepted, the carrier would go from 440 to 900 Hz. The damaged versions
    // of it are therefore easy to tell from a restore that was ignored.
    return makeBlob (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="carrier" value="900.0"/></PARAMETERS>)");
}

class HostStateMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P (HostStateMalformed, LeavesEveryValueAsItWas)
{
    const auto plugin = makePlugin();
    const auto settings = someSettings();
    // Values other than the defaults and bypass switched on, so that a reset to the defaults would
    // also count as a failure.
    sendChanges (*plugin, settings, true);
    const auto before = plugin->getState();

    // The same instance takes both streams in turn. The first must leave no trace, or the second
    // round would start from altered values.
    for (auto kind : { vst3host::StreamKind::sizeable, vst3host::StreamKind::plain })
    {
        // The result code is not examined; what matters is that neither the controller's values
        // nor the saved state have moved.
        plugin->setState (GetParam().make(), kind);

        expectValues (*plugin, settings, true);
        EXPECT_EQ (plugin->getState(), before);
    }
}

// Cutting to 8 bytes leaves magic and length without XML. The truncated case keeps 8 + 32 = 40
// bytes and corrects the length to match, so the header is consistent and the XML itself is
// broken: its declaration alone has 38 characters. Setting b[4] is enough because the full XML is
// shorter than 256 bytes and the higher length bytes are already zero.
INSTANTIATE_TEST_SUITE_P (
    Streams,
    HostStateMalformed,
    ::testing::Values (
        MalformedCase { "Empty", []
                        { return Bytes {}; } },
        MalformedCase { "OneByte", []
                        { return Bytes { 0x56 }; } },
        MalformedCase { "HeaderOnly", []
                        { auto b = validBlob(); b.resize (8); return b; } },
        MalformedCase { "WrongMagic", []
                        { auto b = validBlob(); b[3] = '?'; return b; } },
        MalformedCase { "ZeroStoredLength", []
                        { return makeBlob (R"(<?xml version="1.0"?> <PARAMETERS><PARAM id="carrier" value="900.0"/></PARAMETERS>)", 0); } },
        MalformedCase { "NegativeStoredLength", []
                        { return makeBlob (R"(<?xml version="1.0"?> <PARAMETERS><PARAM id="carrier" value="900.0"/></PARAMETERS>)", -5); } },
        MalformedCase { "NotXml", []
                        { return makeBlob ("carrier = 900"); } },
        MalformedCase { "TruncatedXml", []
                        { auto b = validBlob(); b.resize (40); b[4] = 32; return b; } },
        MalformedCase { "PseudoRandomBytes", []
                        {
                            Bytes b;
                            // A fixed start value gives the same bytes in each run, so a failure
                            // can be repeated. It must not be zero, because shifts and exclusive
                            // ors would then yield nothing but zeros.
                            std::uint32_t x = 2463534242u;

                            for (int i = 0; i < 257; ++i)
                            {
                                x ^= x << 13;
                                x ^= x >> 17;
                                x ^= x << 5;
                                // Keeps the lowest 8 bits of the 32-bit state.
                                b.push_back (static_cast<std::uint8_t> (x));
                            }

                            return b;
                        } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
/** Where the restored instance should end up: the saved values with or without
    the saved bypass switch, its own values as before, or (when the trailer does
    not fit and the whole stream reaches the plug-in, which may read the blob or
    refuse the stream) either of the last two. */
enum class TrailerOutcome
{
    savedWithBypass,
    savedWithoutBypass,
    unchanged,
    savedOrUnchanged
};

struct TrailerPieces
{
    Bytes blob; ///< the plug-in's own state
    Bytes tree; ///< the client's private data: the bypass switch, on
};

struct TrailerCase
{
    const char* name;
    // The blob and the tree are cut from a state saved while the test runs, so a case can only
    // describe how to combine them.
    std::function<Bytes (const TrailerPieces&)> make;
    TrailerOutcome outcome;
};

/** The blob, the client's leading zero int64, the private data, the given length
    field and "JUCEPrivateData". */
Bytes withTrailer (const Bytes& blob, const Bytes& privateData, std::uint64_t lengthField)
{
    // The length field is written as given and not checked against privateData; the cases depend
    // on being able to make the two disagree.
    Bytes stream = blob;
    appendLittleEndian (stream, 0, 8);
    stream.insert (stream.end(), privateData.begin(), privateData.end());
    appendLittleEndian (stream, lengthField, 8);
    appendText (stream, "JUCEPrivateData", false);
    return stream;
}

/** The length field that claims everything in front of it: the largest that fits. */
std::uint64_t largestFittingLength (const TrailerPieces& pieces)
{
    // The total is blob + 8 + tree + 8 + 15. Taking off the leading zeros, the length field and
    // the 15 characters leaves blob plus tree: with a blob of 100 bytes and a tree of 29, 160 - 31
    // = 129.
    return withTrailer (pieces.blob, pieces.tree, 0).size() - 8 - 8 - 15;
}

class HostStateTrailerLength : public ::testing::TestWithParam<TrailerCase>
{
};

// The client takes the trailer's length from the stream. Whatever it says, the
// restore reads nothing outside the stream (the address-sanitized build checks
// the reads) and a length that does not fit means there is no trailer: the
// bypass switch in it is not applied.
TEST_P (HostStateTrailerLength, RestoresSafely)
{
    const auto settings = someSettings();
    Bytes savedWithBypass, savedWithoutBypass;
    {
        // One instance is saved twice with the same values, so the two references differ in the
        // bypass switch and in nothing else.
        const auto original = makePlugin();
        sendChanges (*original, settings, true);
        savedWithBypass = original->getState();
        sendChanges (*original, settings, false);
        savedWithoutBypass = original->getState();
    }

    ParsedState parsed;
    ASSERT_TRUE (parseState (savedWithBypass, parsed));
    const auto& trailer = parsed.trailer;
    // The cuts below use fixed offsets, so the trailer must have exactly the expected layout
    // before they are made.
    ASSERT_EQ (trailer, expectedTrailer (true));

    TrailerPieces pieces;
    // The blob keeps the zero byte after the XML; what is removed is the trailer alone.
    pieces.blob.assign (savedWithBypass.begin(), savedWithBypass.end() - static_cast<std::ptrdiff_t> (trailer.size()));
    // Eight leading zeros and 8 + 15 bytes at the end are dropped, which leaves the 29 bytes of
    // the tree.
    pieces.tree.assign (trailer.begin() + 8, trailer.end() - 8 - 15);

    for (auto kind : { vst3host::StreamKind::sizeable, vst3host::StreamKind::plain })
    {
        const auto plugin = makePlugin();
        // The state of a fresh instance serves as the reference for a restore that changed
        // nothing.
        const auto unchanged = plugin->getState();

        // A length that does not fit is no reason to report failure: the restore returns
        // kResultTrue in each of the cases.
        EXPECT_EQ (plugin->setState (GetParam().make (pieces), kind), kResultTrue);
        const auto after = plugin->getState();

        switch (GetParam().outcome)
        {
            case TrailerOutcome::savedWithBypass:
                EXPECT_EQ (after, savedWithBypass);
                expectValues (*plugin, settings, true);
                break;
            case TrailerOutcome::savedWithoutBypass:
                EXPECT_EQ (after, savedWithoutBypass);
                expectValues (*plugin, settings, false);
                break;
            case TrailerOutcome::unchanged:
                EXPECT_EQ (after, unchanged);
                break;
            case TrailerOutcome::savedOrUnchanged:
                // Either result is accepted, but nothing in between: the state must match one of
                // the two references completely.
                EXPECT_TRUE (after == savedWithoutBypass || after == unchanged) << "bypassed, or values from elsewhere";
                // Both accepted results have bypass off, although the tree in the stream says on.
                EXPECT_EQ (plugin->controller().getParamNormalized (bypassNumber), 0.0);
                break;
        }

        // What it saves now restores in a fresh instance, bit for bit.
        const auto again = makePlugin();
        // Whatever the odd length led to, the instance must be left with a state that is itself
        // complete and restorable.
        EXPECT_EQ (again->setState (after, kind), kResultTrue);
        EXPECT_EQ (again->getState(), after);
    }
}

// The lengths run from zero through the exact size to values beyond the stream. In the 63-byte
// case, 32 + 8 + 8 + 15 bytes claim 100 bytes of private data, and the zeros in place of a blob
// hold no values to restore. Read as signed 64-bit numbers, 2^63 is the most negative value and
// 2^64 - 1 is -1, so a comparison made with the wrong sign would let them through.
INSTANTIATE_TEST_SUITE_P (
    LengthFields,
    HostStateTrailerLength,
    ::testing::Values (
        TrailerCase { "Zero",
                      [] (const TrailerPieces& p)
                      { return withTrailer (p.blob, {}, 0); },
                      TrailerOutcome::savedWithoutBypass },
        TrailerCase { "Exact",
                      [] (const TrailerPieces& p)
                      { return withTrailer (p.blob, p.tree, p.tree.size()); },
                      TrailerOutcome::savedWithBypass },
        TrailerCase { "OneTooManyForTheStream",
                      [] (const TrailerPieces& p)
                      { return withTrailer (p.blob, p.tree, largestFittingLength (p) + 1); },
                      TrailerOutcome::savedOrUnchanged },
        TrailerCase { "LargerThanTheStream",
                      [] (const TrailerPieces& p)
                      { return withTrailer (p.blob, p.tree, withTrailer (p.blob, p.tree, 0).size() + 100); },
                      TrailerOutcome::savedOrUnchanged },
        TrailerCase { "HundredOnASixtyThreeByteStream",
                      [] (const TrailerPieces&)
                      { return withTrailer (Bytes (32, 0), {}, 100); },
                      TrailerOutcome::unchanged },
        TrailerCase { "TwoToThe63",
                      [] (const TrailerPieces& p)
                      { return withTrailer (p.blob, p.tree, std::uint64_t { 1 } << 63); },
                      TrailerOutcome::savedOrUnchanged },
        TrailerCase { "PrivateDataCountingTwoBillionProperties",
                      [] (const TrailerPieces& p)
                      {
                          Bytes tree;
                          appendText (tree, "JUCEPrivateData", true);
                          // Four value bytes, FF FF FF 7F, give 0x7FFFFFFF = 2147483647
                          // properties, yet none follow. The length field is correct here, so the
                          // trailer is found and the values are restored, but there is no bypass
                          // property to apply.
                          tree.insert (tree.end(), { 4, 0xff, 0xff, 0xff, 0x7f });
                          return withTrailer (p.blob, tree, tree.size());
                      },
                      TrailerOutcome::savedWithoutBypass },
        TrailerCase { "TwoToThe64MinusOne",
                      [] (const TrailerPieces& p)
                      { return withTrailer (p.blob, p.tree, ~std::uint64_t { 0 }); },
                      TrailerOutcome::savedOrUnchanged }),
    [] (const auto& info)
    { return std::string (info.param.name); });
} // namespace
} // namespace hosttest
