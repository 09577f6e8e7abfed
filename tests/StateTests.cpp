/*
 * Drives the plug-in's state through its two host entry points, getStateInformation and
 * setStateInformation, and checks what a save writes and what a restore leaves behind. Blobs come
 * either from a processor's own save or, by hand, from the builders in StateBlobs.h, which the
 * helpers here wrap in a root element. The table-driven cases all run through one parameterised
 * test: set known values, restore a blob, compare the parameters, then save and restore once more
 * into a second processor. The separate tests cover the byte layout, exact round trips, a sweep of
 * UTF-8 sequences, the order of the children and audio after NaN values. Tests create their own
 * processors, so they share only the constant value tables.
 */
#include "StateBlobs.h"
#include "TestProcessor.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
using stateblobs::makeBlob;
using stateblobs::param;

// The children go in verbatim, without escaping, so a caller can pass broken bytes, foreign
// elements or character references. The root name is used for both tags, which keeps the document
// closed whatever name is given.
std::string paramsDocument (const std::string& children, const std::string& root = "PARAMETERS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + ">" + children + "</" + root + ">";
}

// Every parameter at its stored value, the carrier's written as carrierText.
std::string allParams (const std::string& carrierText)
{
    // The member pointer selects which entry gets the text, and the text is not checked or
    // formatted: "nan", "5000" and "abc" all reach the value attribute as written.
    return stateblobs::allParams (&ToneSettings::carrier, carrierText);
}

std::string allParams()
{
    return stateblobs::allParams();
}

// Every parameter at its stored value but the one `missing` sets, which has no child.
std::string allParamsBut (float ToneSettings::*missing)
{
    // The return type is spelled out because the two returns have different types, nullopt and a
    // string, from which the lambda could not deduce one.
    return stateblobs::paramsInIdOrder ([=] (const ParameterInfo& info) -> std::optional<std::string>
                                        {
                                            // An empty optional makes paramsInIdOrder skip the
                                            // entry, so the document has no element for it at all.
                                            // That is a different case from an element whose value
                                            // is missing.
                                            if (info.setting == missing)
                                                return std::nullopt;
                                            return stateblobs::valueText (stateblobs::storedSettings.*info.setting); });
}

// Every parameter with the same text as its value.
std::string everyParamAs (const std::string& text)
{
    return stateblobs::paramsInIdOrder ([&] (const ParameterInfo&)
                                        { return text; });
}

juce::MemoryBlock save (TovrinAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Hands over the blob with its real size, whatever length its header states. The cases with a
// false stored length depend on these two being independent.
void restore (TovrinAudioProcessor& processor, const std::string& blob)
{
    processor.setStateInformation (blob.data(), (int) blob.size());
}

// Cuts the text out of a saved blob: 4 bytes of magic and 4 of length in front, one zero byte
// behind. A blob of 309 bytes gives the 300 characters from offset 8. The blob must have at least
// 9 bytes, or the unsigned subtraction wraps round.
std::string xmlText (const juce::MemoryBlock& blob)
{
    return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

// Restores a blob and says whether the plug-in took it: a restore replaces the
// tree holder's tree with a new one, a refusal leaves the old tree in place.
bool restoreIsAccepted (TovrinAudioProcessor& processor, const void* data, std::size_t size)
{
    // Copying a ValueTree copies a reference to the same tree, and == asks whether two references
    // share one tree, not whether their contents match. A restore of identical values therefore
    // still counts as accepted. Holding the old reference also keeps that tree alive, so a new one
    // cannot appear at its address.
    const auto treeBefore = processor.parameters.state;
    processor.setStateInformation (data, (int) size);
    return ! (processor.parameters.state == treeBefore);
}

// Values the processors start from before each restore, away from every default.
const TestSettings before { 1.5f, 333.3f, 4.4f, -33.0f, 75.0f, -1.0f };
// Must stay below `before`: variables at namespace scope in one file are initialised from top to
// bottom.
const std::vector<float> beforeValues = settingValues (before);
const std::vector<float> storedValues = settingValues (stateblobs::storedSettings);

// The stored values with some of them changed.
std::vector<float> storedWith (std::initializer_list<std::pair<float ToneSettings::*, float>> changes)
{
    // Works on a copy, so the shared stored settings stay as they are. When a member is listed
    // twice, the later change wins.
    auto settings = stateblobs::storedSettings;
    for (const auto& [setting, value] : changes)
        settings.*setting = value;
    return settingValues (settings);
}

// A parameter's default, as the table gives it.
float defaultOf (float ToneSettings::*setting)
{
    return parameterInfo (setting).defaultValue;
}

// What text without a number (or NaN) leaves: zero, clamped to the parameter's range.
float zeroInRange (float ToneSettings::*setting)
{
    // Zero itself is the result only where the range contains it. A range of 20 to 2000 would give
    // 20, and one of -24 to 24 would give 0.
    const auto& info = parameterInfo (setting);
    return std::clamp (0.0f, info.minimum, info.maximum);
}

// Every parameter at zeroInRange.
std::vector<float> everyZeroInRange()
{
    std::vector<float> values;
    for (const auto& info : parameterTable)
        values.push_back (zeroInRange (info.setting));
    return values;
}
// Legal values lie 0.1 apart, so this tolerance only absorbs the float rounding of the step.
::testing::Matcher<std::vector<float>> holds (const std::vector<float>& expected)
{
    // Pointwise also fails when the two vectors differ in length, and FloatNear does not match a
    // NaN, so neither a missing parameter nor a NaN value can slip through the tolerance.
    return ::testing::Pointwise (::testing::FloatNear (1.0e-4f), expected);
}
} // namespace

//==============================================================================
TEST (State, BlobLayoutIsMagicLengthOneLineOfXmlAndAZeroByte)
{
    TovrinAudioProcessor processor;
    const auto blob = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    // Nine bytes are the header and the zero byte alone, so more than nine means there is some
    // text. The test stops here otherwise, because the lines below index into the blob and
    // subtract 9 from its size.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // Put together byte by byte, lowest first, so the check does not depend on the byte order of
    // the machine. The bytes 2C 01 00 00 give 0x12C, which is 300.
    const auto length = (std::uint32_t) bytes[4] | (std::uint32_t) bytes[5] << 8 | (std::uint32_t) bytes[6] << 16 | (std::uint32_t) bytes[7] << 24;
    // A save does not count the zero byte in the stored length, whereas makeBlob by default does.
    // The restore tests below feed the plug-in both forms.
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlText (blob);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;

    auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");

    // One PARAM per parameter, in the byte order of the IDs.
    std::vector<std::string> idOrder;
    for (const auto& info : parameterTable)
        idOrder.emplace_back (info.id);
    // std::string compares its characters as unsigned bytes, which gives the byte order the
    // children are expected in, whatever order the table has.
    std::sort (idOrder.begin(), idOrder.end());

    // Has to stop the test on a mismatch, since getChildElement gives a null pointer for an index
    // past the last child and the loop dereferences it.
    ASSERT_EQ (xml->getNumChildElements(), numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getStringAttribute ("id"), juce::String (idOrder[(size_t) i]));
    }
}

// Values are compared twice: within the tolerance against the intended settings, then exactly
// against the first processor, so a save and a restore may not shift even the last bit.
TEST (State, SavedValuesComeBackExactlyInAFreshInstance)
{
    TovrinAudioProcessor original;
    applySettings (original, before);
    const auto blob = save (original);

    TovrinAudioProcessor fresh;
    fresh.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_THAT (parameterValues (fresh), holds (beforeValues));
    EXPECT_EQ (parameterValues (fresh), parameterValues (original));

    const auto again = save (fresh);
    auto first = juce::parseXML (juce::String (xmlText (blob)));
    auto second = juce::parseXML (juce::String (xmlText (again)));
    ASSERT_TRUE (first != nullptr && second != nullptr);
    // The false means that the order of the attributes counts too. Comparing parsed documents
    // rather than text leaves the layout of the XML out of this test.
    EXPECT_TRUE (first->isEquivalentTo (second.get(), false)) << xmlText (again);
}

TEST (State, SavesTheValuesInUseWhateverTextTheyWereRestoredFrom)
{
    // Texts that snap to the values the processor already holds leave its
    // parameters alone; the next save must still be the one those values give.
    TovrinAudioProcessor reference;
    applySettings (reference, before);
    const auto expected = xmlText (save (reference));

    // Each text lands on the same 0.1 step: 4.38 is 43.8 steps, which rounds to 44 and so to 4.4.
    // The last one adds a leading space and an exponent.
    for (const auto* beat : { "4.4", "4.40000286102295", "4.38", " 4.4e0" })
    {
        TovrinAudioProcessor processor;
        applySettings (processor, before);
        // All parameters but the beat are written at the values they already have, so any
        // difference in the next save can come only from the text of the beat.
        restore (processor, makeBlob (paramsDocument (stateblobs::paramsInIdOrder ([&] (const ParameterInfo& info)
                                                                                   { return info.setting == &ToneSettings::beat ? std::string (beat) : stateblobs::valueText (before.*info.setting); }))));
        EXPECT_THAT (parameterValues (processor), holds (beforeValues)) << beat;
        EXPECT_EQ (xmlText (save (processor)), expected) << "beat restored from \"" << beat << "\"";
    }
}

//==============================================================================
struct RestoreCase
{
    // Becomes the last part of the test's name, so it has to be letters and digits only and unique
    // within its suite.
    const char* name;
    std::string blob;
    std::vector<float> expected; // input, carrier, beat, tone, mix, output

    // Without this, GoogleTest would print a failing case as raw bytes; with it, the case's name
    // appears.
    friend void PrintTo (const RestoreCase& c, std::ostream* os) { *os << c.name; }
};

// Holds nothing itself, because the test body builds its processors afresh for each case. It
// exists so that several suites of cases can share that one body.
class StateRestore : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P (StateRestore, LeavesTheParametersAsExpected)
{
    const auto& c = GetParam();
    TovrinAudioProcessor processor;
    applySettings (processor, before);
    // Read back from the processor rather than taken from the table, so that the bit-for-bit
    // comparison for refused blobs is not disturbed by the rounding of the step.
    const auto initial = parameterValues (processor);
    ASSERT_THAT (initial, holds (beforeValues));

    restore (processor, c.blob);
    EXPECT_THAT (parameterValues (processor), holds (c.expected));

    // The cases carry no flag for refusal: expected values equal to beforeValues stand for it. A
    // case for an accepted blob must therefore expect at least one different value.
    if (c.expected == beforeValues)
    {
        EXPECT_EQ (parameterValues (processor), initial) << "a rejected blob must not touch a single bit";
    }

    // Whatever was restored, the next save is a blob this plug-in accepts and
    // reads back to the same values.
    const auto blob = save (processor);
    TovrinAudioProcessor fresh;
    // Starting the second processor from the same known values, and not from its defaults, makes a
    // parameter that the saved blob fails to carry more likely to show up as a difference.
    applySettings (fresh, before);
    EXPECT_TRUE (restoreIsAccepted (fresh, blob.getData(), blob.getSize())) << xmlText (blob);
    EXPECT_EQ (parameterValues (fresh), parameterValues (processor));
    EXPECT_EQ (xmlText (blob).find ("nan"), std::string::npos) << xmlText (blob);
}

// The text is complete; it is the header that claims 100000 bytes, far more than follow. The suite
// of accepted cases expects the plug-in to read what is there.
static std::string truncatedBlob()
{
    auto blob = makeBlob (paramsDocument (allParams()), 100000);
    return blob;
}

// EightBytes is a bare header: makeBlob of an empty text has 9 bytes and the cut removes the zero
// byte. ZeroLength has all its text but declares none of it. NegativeLength passes -5 through an
// unsigned 32-bit field, so the blob holds 4294967291, which reads as -5 again when taken as
// signed. In each case the parameters must stay where they were before the restore.
INSTANTIATE_TEST_SUITE_P (
    Malformed,
    StateRestore,
    ::testing::Values (
        RestoreCase { "Empty", "", beforeValues },
        RestoreCase { "EightBytes", makeBlob ("").substr (0, 8), beforeValues },
        RestoreCase { "WrongMagic", "VC3!" + makeBlob (paramsDocument (allParams())).substr (4), beforeValues },
        RestoreCase { "ZeroLength", makeBlob (paramsDocument (allParams()), 0), beforeValues },
        RestoreCase { "NegativeLength", makeBlob (paramsDocument (allParams()), -5), beforeValues },
        RestoreCase { "NotXml", makeBlob ("this is not xml"), beforeValues },
        RestoreCase { "UnclosedRoot", makeBlob ("<PARAMETERS>" + allParams()), beforeValues }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// A parameter without an element, or whose last element lacks a value, goes to its default and
// does not keep what the processor had. A repeated ID takes the later value, whatever the element
// is called. Numbers are clamped to the range and snapped, so 220.04 becomes 220.0. The exponent
// -4294967297 is -(2^32 + 1): cut to 32 bits it would read as -1 and give -0.1 instead of zero.
// The references &#52;, &#48;, &#x34; and &#x30; spell the digits 4 and 0, and &#x61; spells the
// letter a.
INSTANTIATE_TEST_SUITE_P (
    Accepted,
    StateRestore,
    ::testing::Values (
        RestoreCase { "EveryParameter", makeBlob (paramsDocument (allParams())), storedValues },
        RestoreCase { "LengthPastTheData", truncatedBlob(), storedValues },
        RestoreCase { "ForeignRoot", makeBlob (paramsDocument (allParams(), "PRESET")), storedValues },
        RestoreCase { "MissingTone", makeBlob (paramsDocument (allParamsBut (&ToneSettings::tone))), storedWith ({ { &ToneSettings::tone, defaultOf (&ToneSettings::tone) } }) },
        RestoreCase { "NoChildrenAtAll", makeBlob (paramsDocument ("")), settingValues (TestSettings {}) },
        RestoreCase { "DuplicateIdLaterWins", makeBlob (paramsDocument (allParams() + param ("carrier", "440.0"))), storedWith ({ { &ToneSettings::carrier, 440.0f } }) },
        RestoreCase { "OutOfRangeClamped", makeBlob (paramsDocument (allParams ("5000"))), storedWith ({ { &ToneSettings::carrier, parameterInfo (&ToneSettings::carrier).maximum } }) },
        RestoreCase { "SnappedToTheStep", makeBlob (paramsDocument (allParams ("220.04"))), storedWith ({ { &ToneSettings::carrier, 220.0f } }) },
        RestoreCase { "NoLeadingNumber", makeBlob (paramsDocument (allParams ("abc") + param ("input", "x1"))), storedWith ({ { &ToneSettings::input, zeroInRange (&ToneSettings::input) }, { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "Infinity", makeBlob (paramsDocument (allParams ("inf") + param ("tone", "-inf"))), storedWith ({ { &ToneSettings::carrier, parameterInfo (&ToneSettings::carrier).maximum }, { &ToneSettings::tone, parameterInfo (&ToneSettings::tone).minimum } }) },
        // Exponents far past an int read as the infinity or zero they stand for.
        RestoreCase { "ExponentPastAnInt", makeBlob (paramsDocument (allParams ("1E1283136629413") + param ("tone", "-6.26348E1283136629413.0"))), storedWith ({ { &ToneSettings::carrier, parameterInfo (&ToneSettings::carrier).maximum }, { &ToneSettings::tone, parameterInfo (&ToneSettings::tone).minimum } }) },
        RestoreCase { "NegativeExponentPastAnInt", makeBlob (paramsDocument (allParams ("7E-99999999999999") + param ("input", "-1e-4294967297"))), storedWith ({ { &ToneSettings::input, zeroInRange (&ToneSettings::input) }, { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "ChildWithoutValue", makeBlob (paramsDocument (allParams() + "<PARAM id=\"mix\"/>")), storedWith ({ { &ToneSettings::mix, defaultOf (&ToneSettings::mix) } }) },
        RestoreCase { "OtherElementNameSameId", makeBlob (paramsDocument (allParams() + "<KNOB id=\"beat\" value=\"20.0\"/>")), storedWith ({ { &ToneSettings::beat, 20.0f } }) },
        // Character references, decimal and hexadecimal, in values and names.
        RestoreCase { "DecimalCharacterReferences", makeBlob (paramsDocument (allParams() + param ("carrier", "&#52;&#52;&#48;.5"))), storedWith ({ { &ToneSettings::carrier, 440.5f } }) },
        RestoreCase { "HexCharacterReferences", makeBlob (paramsDocument (allParams() + param ("c&#x61;rrier", "&#x34;&#x34;&#x30;.5"))), storedWith ({ { &ToneSettings::carrier, 440.5f } }) }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// Every spelling JUCE's number parser reads as NaN is restored like text without a number.
INSTANTIATE_TEST_SUITE_P (
    NotANumber,
    StateRestore,
    ::testing::Values (
        RestoreCase { "LowerCase", makeBlob (paramsDocument (allParams ("nan"))), storedWith ({ { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "MixedCase", makeBlob (paramsDocument (allParams ("NaN"))), storedWith ({ { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "UpperCase", makeBlob (paramsDocument (allParams ("NAN"))), storedWith ({ { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "Negative", makeBlob (paramsDocument (allParams ("-nan"))), storedWith ({ { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "Positive", makeBlob (paramsDocument (allParams ("+nan"))), storedWith ({ { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "LeadingSpace", makeBlob (paramsDocument (allParams (" nan"))), storedWith ({ { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "WithPayload", makeBlob (paramsDocument (allParams ("nan(0x7)"))), storedWith ({ { &ToneSettings::carrier, zeroInRange (&ToneSettings::carrier) } }) },
        RestoreCase { "InputNan", makeBlob (paramsDocument (allParams() + param ("input", "nan"))), storedWith ({ { &ToneSettings::input, zeroInRange (&ToneSettings::input) } }) },
        RestoreCase { "EveryParameterNan", makeBlob (paramsDocument (everyParamAs ("nan"))), everyZeroInRange() }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// Text that is not well-formed UTF-8 is refused as a whole, wherever it sits.
// "\xC1\xB2" is an overlong 'r': read as "PARr", it used to restore the carrier
// and then save back as a lone 0xC1 that the next restore refused.
static std::string withBytesInAName (const std::string& bytes)
{
    // The carrier's element comes before the damaged name, so a parser that gave up halfway, or
    // accepted the name, would leave the carrier at 500 instead of 333.3.
    return makeBlob (stateblobs::declaration + " <PARAMETERS>" + param ("carrier", "500.0") + "<PAR" + bytes + " id=\"x\"/></PARAMETERS>");
}

static std::string withBytesInAValue (const std::string& bytes)
{
    // The element has no id, so it sets no parameter and the stored values are expected whenever
    // the text is accepted. The letters on both sides make a cut-off sequence run into an ordinary
    // character instead of the end of the value.
    return makeBlob (paramsDocument (allParams() + "<NOTE text=\"a" + bytes + "b\"/>"));
}

// The cases sit on the edges of the encoding. C1 B2 carries the bits 1 and 0x32, which make 0x72,
// a character that fits in one byte. E0 9F BF makes 0x7FF, one below the first code point that
// needs three bytes, and F0 8F BF BF makes 0xFFFF, one below the first that needs four. F4 90 80
// 80 makes 0x110000, one past the last code point. The final case puts the broken bytes after the
// closing tag, where they belong to no element.
INSTANTIATE_TEST_SUITE_P (
    NotUtf8,
    StateRestore,
    ::testing::Values (
        RestoreCase { "OverlongTwoBytesInAName", withBytesInAName ("\xC1\xB2"), beforeValues },
        RestoreCase { "OverlongTwoBytes", withBytesInAValue ("\xC1\xB2"), beforeValues },
        RestoreCase { "OverlongTwoBytesFromC0", withBytesInAValue ("\xC0\xAF"), beforeValues },
        RestoreCase { "OverlongThreeBytesInAName", withBytesInAName ("\xE0\x81\xB2"), beforeValues },
        RestoreCase { "OverlongThreeBytes", withBytesInAValue ("\xE0\x80\xAF"), beforeValues },
        RestoreCase { "OverlongThreeBytesHighest", withBytesInAValue ("\xE0\x9F\xBF"), beforeValues },
        RestoreCase { "OverlongFourBytes", withBytesInAValue ("\xF0\x80\x80\xAF"), beforeValues },
        RestoreCase { "OverlongFourBytesHighest", withBytesInAValue ("\xF0\x8F\xBF\xBF"), beforeValues },
        RestoreCase { "LowestSurrogate", withBytesInAValue ("\xED\xA0\x80"), beforeValues },
        RestoreCase { "HighestSurrogate", withBytesInAValue ("\xED\xBF\xBF"), beforeValues },
        RestoreCase { "AboveU10FFFF", withBytesInAValue ("\xF4\x90\x80\x80"), beforeValues },
        RestoreCase { "LeadF5", withBytesInAValue ("\xF5\x80\x80\x80"), beforeValues },
        RestoreCase { "LeadFF", withBytesInAValue ("\xFF"), beforeValues },
        RestoreCase { "LoneContinuation", withBytesInAValue ("\x80"), beforeValues },
        RestoreCase { "TruncatedTwoBytes", withBytesInAValue ("\xC3"), beforeValues },
        RestoreCase { "TruncatedThreeBytes", withBytesInAValue ("\xE2\x82"), beforeValues },
        RestoreCase { "TruncatedFourBytes", withBytesInAValue ("\xF0\x9F\x8E"), beforeValues },
        RestoreCase { "TruncatedAtTheEndOfTheText", makeBlob (paramsDocument (allParams()) + "\xE2\x82"), beforeValues }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// The well-formed sequences right next to the refused ones restore and save back.
INSTANTIATE_TEST_SUITE_P (
    Utf8,
    StateRestore,
    ::testing::Values (
        RestoreCase { "TwoBytesLowest", withBytesInAValue ("\xC2\x80"), storedValues },
        RestoreCase { "ThreeBytesLowest", withBytesInAValue ("\xE0\xA0\x80"), storedValues },
        RestoreCase { "BelowTheSurrogates", withBytesInAValue ("\xED\x9F\xBF"), storedValues },
        RestoreCase { "AboveTheSurrogates", withBytesInAValue ("\xEE\x80\x80"), storedValues },
        RestoreCase { "FourBytesLowest", withBytesInAValue ("\xF0\x90\x80\x80"), storedValues },
        RestoreCase { "U10FFFF", withBytesInAValue ("\xF4\x8F\xBF\xBF"), storedValues }),
    [] (const auto& info)
    { return std::string (info.param.name); });

namespace
{
// Well-formed UTF-8, decided the long way round: decode the code point from its
// bit pattern, then ask whether it is the shortest form of a scalar value.
bool isUtf8ByDecoding (const std::string& bytes)
{
    // The loop header does not advance i; the end of the body does, by the length of the sequence
    // just checked. An empty string is well-formed.
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        // Counts the leading one bits of the first byte. A continuation byte and anything from F8
        // up give 0. C0, C1 and F5 to F7 still get a length here and fail later, on the value they
        // decode to.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                         : (lead >> 4) == 0xE   ? 3
                                         : (lead >> 3) == 0x1E  ? 4
                                                                : 0;

        // Checked before any continuation byte is read, so a sequence cut off at the end of the
        // string is refused without reading past it.
        if (length == 0 || i + (std::size_t) length > bytes.size())
            return false;

        // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. A single byte is taken whole, since the mask for length 1 would be 0x3F and
        // turn 0x41 into 0x01.
        std::uint32_t codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
        for (int k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) bytes[i + (std::size_t) k];
            if ((next >> 6) != 0x2)
                return false;
            // Each continuation byte adds six bits. E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            codePoint = codePoint << 6 | (next & 0x3Fu);
        }

        // The smallest code point that needs each length, indexed by the length; entry 0 is only
        // there to make the index fit. C1 B2 decodes to 0x72, which is below 0x80, and is refused
        // as too long a form.
        const std::uint32_t shortest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < shortest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;

        i += (std::size_t) length;
    }

    return true;
}
} // namespace

// A sweep of one- to four-byte sequences around every boundary of the encoding:
// the plug-in accepts exactly the well-formed ones, and every state it accepts
// saves into a state it accepts again, with the same values and the same text.
TEST (State, AcceptsExactlyWellFormedUtf8AndEveryAcceptedStateComesBack)
{
    // The limits for the second byte that depend on the lead: E0 needs A0 or more, ED at most 9F,
    // F0 at least 90 and F4 at most 8F. The others lie outside the continuation range or at its
    // ends. None of the ASCII bytes has a meaning in a quoted XML attribute, so only the encoding
    // can decide the outcome.
    const unsigned char edges[] = { 0x20, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF };
    int accepted = 0, refused = 0;

    for (int lead = 0x80; lead <= 0xFF; ++lead)
    {
        for (auto second : edges)
        {
            // The third and fourth bytes of a sequence: continuation bytes at both
            // ends of their range, and the bytes just outside it.
            for (auto tail : { std::string(), std::string ("\x80"), std::string ("\xBF\xBF"), std::string ("\x80\x41"), std::string ("\x7F"), std::string ("\xC0"), std::string ("\xFF"), std::string ("\x80\xC0"), std::string ("\xBF\x7F"), std::string ("\x80\xFF") })
            {
                const auto bytes = std::string (1, (char) lead) + (char) second + tail;
                const auto blob = withBytesInAValue (bytes);

                // A new processor for each sequence, so that an accepted blob cannot influence how
                // the next one is judged.
                TovrinAudioProcessor processor;
                applySettings (processor, before);
                const auto initial = parameterValues (processor);

                if (! restoreIsAccepted (processor, blob.data(), blob.size()))
                {
                    ++refused;
                    EXPECT_FALSE (isUtf8ByDecoding (bytes)) << "refused well-formed " << juce::String::toHexString (bytes.data(), (int) bytes.size());
                    EXPECT_EQ (parameterValues (processor), initial);
                    // A refused blob leaves nothing new to save, so the round trip below is for
                    // accepted ones only.
                    continue;
                }

                ++accepted;
                ASSERT_TRUE (isUtf8ByDecoding (bytes)) << "accepted " << juce::String::toHexString (bytes.data(), (int) bytes.size());

                const auto saved = save (processor);
                TovrinAudioProcessor fresh;
                applySettings (fresh, before);
                ASSERT_TRUE (restoreIsAccepted (fresh, saved.getData(), saved.getSize())) << xmlText (saved);
                EXPECT_EQ (parameterValues (fresh), parameterValues (processor));

                // Read from the second processor, so the text has been through a restore, a save
                // and another restore by now.
                const auto text = fresh.parameters.state.getChildWithName ("NOTE").getProperty ("text").toString();
                EXPECT_EQ (text, juce::String::fromUTF8 (("a" + bytes + "b").c_str())) << xmlText (saved);
            }
        }
    }

    // Both outcomes occur, so neither branch above went untested.
    EXPECT_GT (accepted, 0);
    EXPECT_GT (refused, 0);
}

//==============================================================================
TEST (State, ForeignRootNameIsWrittenBack)
{
    TovrinAudioProcessor processor;
    restore (processor, makeBlob (paramsDocument (allParams(), "PRESET")));
    const auto text = xmlText (save (processor));
    EXPECT_NE (text.find ("<PRESET>"), std::string::npos) << text;
    // The PARAM elements do not trip this search, because the whole word PARAMETERS is looked for.
    EXPECT_EQ (text.find ("PARAMETERS"), std::string::npos) << text;
}

TEST (State, AMissingParameterGainsAChildAtTheEnd)
{
    TovrinAudioProcessor processor;
    // The two are given against the order of the IDs, so the test can tell a tree that keeps the
    // restored order from one that is sorted on saving.
    restore (processor, makeBlob (paramsDocument (param ("output", "-3.0") + param ("beat", "10.0"))));

    auto xml = juce::parseXML (juce::String (xmlText (save (processor))));
    ASSERT_NE (xml, nullptr);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
        ids.add (child->getStringAttribute ("id"));

    // The two restored, then a child for each of the others in the byte order of the IDs.
    juce::StringArray expected { "output", "beat" };
    for (const auto* info : stateblobs::entriesInIdOrder())
        if (info->setting != &ToneSettings::output && info->setting != &ToneSettings::beat)
            expected.add (parameterId (*info));

    EXPECT_EQ (ids.joinIntoString (","), expected.joinIntoString (","));
    // Restored to its default; the new child carries at most that default as its value.
    const auto toneDefault = defaultOf (&ToneSettings::tone);
    // indexOf gives -1 when the ID is absent, and the next line would then dereference a null
    // child.
    ASSERT_GE (ids.indexOf ("tone"), 0);
    EXPECT_EQ (xml->getChildElement (ids.indexOf ("tone"))->getDoubleAttribute ("value", toneDefault), toneDefault);
    // Looks at the value the audio code reads, not at the tree, since the two could disagree.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("tone")->load(), toneDefault);
}

TEST (State, AudioStaysFiniteAfterRestoringNotANumber)
{
    TovrinAudioProcessor processor;
    // Each parameter with one of the spellings JUCE reads as NaN.
    const char* const spellings[] = { "nan", "NaN", "-nan" };
    // Counts the calls of the lambda, which paramsInIdOrder makes one entry after another, so the
    // spellings take turns across the parameters.
    std::size_t next = 0;
    restore (processor, makeBlob (paramsDocument (stateblobs::paramsInIdOrder ([&] (const ParameterInfo&)
                                                                               { return std::string (spellings[next++ % std::size (spellings)]); }))));
    // Comes after the restore, so that processing is set up with the restored values already in
    // place.
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
    {
        buffer.setSample (0, i, 0.25f);
        buffer.setSample (1, i, -0.25f);
    }

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << channel << ":" << i;

    // Finite output alone could also be silence. With unity gain and no wet signal the constant
    // input has to come through exactly, which shows that the NaN texts became zeros.
    EXPECT_EQ (buffer.getSample (0, 100), 0.25f); // input 0 dB, mix 0 %, output 0 dB
}
