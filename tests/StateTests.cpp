#include "StateBlobs.h"
#include "TestProcessor.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace
{
using stateblobs::makeBlob;
using stateblobs::param;

std::string paramsDocument (const std::string& children, const std::string& root = "PARAMETERS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + ">" + children + "</" + root + ">";
}

std::string allSix (const std::string& carrierValue = "300.0")
{
    return param ("beat", "10.0") + param ("carrier", carrierValue) + param ("input", "3.0") + param ("mix", "50.0") + param ("output", "-3.0") + param ("tone", "-12.0");
}

juce::MemoryBlock save (TovrinAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (TovrinAudioProcessor& processor, const std::string& blob)
{
    processor.setStateInformation (blob.data(), (int) blob.size());
}

std::string xmlText (const juce::MemoryBlock& blob)
{
    return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

// Restores a blob and says whether the plug-in took it: a restore replaces the
// tree holder's tree with a new one, a refusal leaves the old tree in place.
bool restoreIsAccepted (TovrinAudioProcessor& processor, const void* data, std::size_t size)
{
    const auto treeBefore = processor.parameters.state;
    processor.setStateInformation (data, (int) size);
    return ! (processor.parameters.state == treeBefore);
}

// Values the processors start from before each restore, away from every default.
const TestSettings before { 1.5f, 333.3f, 4.4f, -33.0f, 75.0f, -1.0f };
const std::vector<float> beforeValues { 1.5f, 333.3f, 4.4f, -33.0f, 75.0f, -1.0f };
const std::vector<float> storedValues { 3.0f, 300.0f, 10.0f, -12.0f, 50.0f, -3.0f };
// Legal values lie 0.1 apart, so this tolerance only absorbs the float rounding of the step.
::testing::Matcher<std::vector<float>> holds (const std::vector<float>& expected)
{
    return ::testing::Pointwise (::testing::FloatNear (1.0e-4f), expected);
}
} // namespace

//==============================================================================
TEST (State, BlobLayoutIsMagicLengthOneLineOfXmlAndAZeroByte)
{
    TovrinAudioProcessor processor;
    const auto blob = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const auto length = (std::uint32_t) bytes[4] | (std::uint32_t) bytes[5] << 8 | (std::uint32_t) bytes[6] << 16 | (std::uint32_t) bytes[7] << 24;
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlText (blob);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;

    auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");

    const char* idOrder[] = { "beat", "carrier", "input", "mix", "output", "tone" };
    ASSERT_EQ (xml->getNumChildElements(), 6);
    for (int i = 0; i < 6; ++i)
    {
        auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getStringAttribute ("id"), idOrder[i]);
    }
}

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
    EXPECT_TRUE (first->isEquivalentTo (second.get(), false)) << xmlText (again);
}

TEST (State, SavesTheValuesInUseWhateverTextTheyWereRestoredFrom)
{
    // Texts that snap to the values the processor already holds leave its
    // parameters alone; the next save must still be the one those values give.
    TovrinAudioProcessor reference;
    applySettings (reference, before);
    const auto expected = xmlText (save (reference));

    for (const auto* beat : { "4.4", "4.40000286102295", "4.38", " 4.4e0" })
    {
        TovrinAudioProcessor processor;
        applySettings (processor, before);
        restore (processor, makeBlob (paramsDocument (param ("beat", beat) + param ("carrier", "333.3") + param ("input", "1.5") + param ("mix", "75.0") + param ("output", "-1") + param ("tone", "-33"))));
        EXPECT_THAT (parameterValues (processor), holds (beforeValues)) << beat;
        EXPECT_EQ (xmlText (save (processor)), expected) << "beat restored from \"" << beat << "\"";
    }
}

//==============================================================================
struct RestoreCase
{
    const char* name;
    std::string blob;
    std::vector<float> expected; // input, carrier, beat, tone, mix, output

    friend void PrintTo (const RestoreCase& c, std::ostream* os) { *os << c.name; }
};

class StateRestore : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P (StateRestore, LeavesTheParametersAsExpected)
{
    const auto& c = GetParam();
    TovrinAudioProcessor processor;
    applySettings (processor, before);
    const auto initial = parameterValues (processor);
    ASSERT_THAT (initial, holds (beforeValues));

    restore (processor, c.blob);
    EXPECT_THAT (parameterValues (processor), holds (c.expected));

    if (c.expected == beforeValues)
    {
        EXPECT_EQ (parameterValues (processor), initial) << "a rejected blob must not touch a single bit";
    }

    // Whatever was restored, the next save is a blob this plug-in accepts and
    // reads back to the same values.
    const auto blob = save (processor);
    TovrinAudioProcessor fresh;
    applySettings (fresh, before);
    EXPECT_TRUE (restoreIsAccepted (fresh, blob.getData(), blob.getSize())) << xmlText (blob);
    EXPECT_EQ (parameterValues (fresh), parameterValues (processor));
    EXPECT_EQ (xmlText (blob).find ("nan"), std::string::npos) << xmlText (blob);
}

static std::string truncatedBlob()
{
    auto blob = makeBlob (paramsDocument (allSix()), 100000);
    return blob;
}

INSTANTIATE_TEST_SUITE_P (
    Malformed,
    StateRestore,
    ::testing::Values (
        RestoreCase { "Empty", "", beforeValues },
        RestoreCase { "EightBytes", makeBlob ("").substr (0, 8), beforeValues },
        RestoreCase { "WrongMagic", "VC3!" + makeBlob (paramsDocument (allSix())).substr (4), beforeValues },
        RestoreCase { "ZeroLength", makeBlob (paramsDocument (allSix()), 0), beforeValues },
        RestoreCase { "NegativeLength", makeBlob (paramsDocument (allSix()), -5), beforeValues },
        RestoreCase { "NotXml", makeBlob ("this is not xml"), beforeValues },
        RestoreCase { "UnclosedRoot", makeBlob ("<PARAMETERS>" + allSix()), beforeValues }),
    [] (const auto& info)
    { return std::string (info.param.name); });

INSTANTIATE_TEST_SUITE_P (
    Accepted,
    StateRestore,
    ::testing::Values (
        RestoreCase { "AllSix", makeBlob (paramsDocument (allSix())), storedValues },
        RestoreCase { "LengthPastTheData", truncatedBlob(), storedValues },
        RestoreCase { "ForeignRoot", makeBlob (paramsDocument (allSix(), "PRESET")), storedValues },
        RestoreCase { "MissingTone", makeBlob (paramsDocument (param ("beat", "10.0") + param ("carrier", "300.0") + param ("input", "3.0") + param ("mix", "50.0") + param ("output", "-3.0"))), { 3.0f, 300.0f, 10.0f, -24.0f, 50.0f, -3.0f } },
        RestoreCase { "NoChildrenAtAll", makeBlob (paramsDocument ("")), { 0.0f, 220.0f, 8.0f, -24.0f, 100.0f, 0.0f } },
        RestoreCase { "DuplicateIdLaterWins", makeBlob (paramsDocument (allSix() + param ("carrier", "440.0"))), { 3.0f, 440.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "OutOfRangeClamped", makeBlob (paramsDocument (allSix ("5000"))), { 3.0f, 1000.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "SnappedToTheStep", makeBlob (paramsDocument (allSix ("220.04"))), { 3.0f, 220.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "NoLeadingNumber", makeBlob (paramsDocument (allSix ("abc") + param ("input", "x1"))), { 0.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "Infinity", makeBlob (paramsDocument (allSix ("inf") + param ("tone", "-inf"))), { 3.0f, 1000.0f, 10.0f, -60.0f, 50.0f, -3.0f } },
        // Exponents far past an int read as the infinity or zero they stand for.
        RestoreCase { "ExponentPastAnInt", makeBlob (paramsDocument (allSix ("1E1283136629413") + param ("tone", "-6.26348E1283136629413.0"))), { 3.0f, 1000.0f, 10.0f, -60.0f, 50.0f, -3.0f } },
        RestoreCase { "NegativeExponentPastAnInt", makeBlob (paramsDocument (allSix ("7E-99999999999999") + param ("input", "-1e-4294967297"))), { 0.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "ChildWithoutValue", makeBlob (paramsDocument (allSix() + "<PARAM id=\"mix\"/>")), { 3.0f, 300.0f, 10.0f, -12.0f, 100.0f, -3.0f } },
        RestoreCase { "OtherElementNameSameId", makeBlob (paramsDocument (allSix() + "<KNOB id=\"beat\" value=\"20.0\"/>")), { 3.0f, 300.0f, 20.0f, -12.0f, 50.0f, -3.0f } },
        // Character references, decimal and hexadecimal, in values and names.
        RestoreCase { "DecimalCharacterReferences", makeBlob (paramsDocument (allSix() + param ("carrier", "&#52;&#52;&#48;.5"))), { 3.0f, 440.5f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "HexCharacterReferences", makeBlob (paramsDocument (allSix() + param ("c&#x61;rrier", "&#x34;&#x34;&#x30;.5"))), { 3.0f, 440.5f, 10.0f, -12.0f, 50.0f, -3.0f } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// Every spelling JUCE's number parser reads as NaN is restored like text without a number.
INSTANTIATE_TEST_SUITE_P (
    NotANumber,
    StateRestore,
    ::testing::Values (
        RestoreCase { "LowerCase", makeBlob (paramsDocument (allSix ("nan"))), { 3.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "MixedCase", makeBlob (paramsDocument (allSix ("NaN"))), { 3.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "UpperCase", makeBlob (paramsDocument (allSix ("NAN"))), { 3.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "Negative", makeBlob (paramsDocument (allSix ("-nan"))), { 3.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "Positive", makeBlob (paramsDocument (allSix ("+nan"))), { 3.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "LeadingSpace", makeBlob (paramsDocument (allSix (" nan"))), { 3.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "WithPayload", makeBlob (paramsDocument (allSix ("nan(0x7)"))), { 3.0f, 20.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "InputNan", makeBlob (paramsDocument (allSix() + param ("input", "nan"))), { 0.0f, 300.0f, 10.0f, -12.0f, 50.0f, -3.0f } },
        RestoreCase { "EveryParameterNan", makeBlob (paramsDocument (param ("beat", "nan") + param ("carrier", "nan") + param ("input", "nan") + param ("mix", "nan") + param ("output", "nan") + param ("tone", "nan"))), { 0.0f, 20.0f, 0.5f, 0.0f, 0.0f, 0.0f } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// Text that is not well-formed UTF-8 is refused as a whole, wherever it sits.
// "\xC1\xB2" is an overlong 'r': read as "PARr", it used to restore the carrier
// and then save back as a lone 0xC1 that the next restore refused.
static std::string withBytesInAName (const std::string& bytes)
{
    return makeBlob (stateblobs::declaration + " <PARAMETERS>" + param ("carrier", "500.0") + "<PAR" + bytes + " id=\"x\"/></PARAMETERS>");
}

static std::string withBytesInAValue (const std::string& bytes)
{
    return makeBlob (paramsDocument (allSix() + "<NOTE text=\"a" + bytes + "b\"/>"));
}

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
        RestoreCase { "TruncatedAtTheEndOfTheText", makeBlob (paramsDocument (allSix()) + "\xE2\x82"), beforeValues }),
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
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                         : (lead >> 4) == 0xE   ? 3
                                         : (lead >> 3) == 0x1E  ? 4
                                                                : 0;

        if (length == 0 || i + (std::size_t) length > bytes.size())
            return false;

        std::uint32_t codePoint = length == 1 ? lead : lead & (0x7Fu >> length);
        for (int k = 1; k < length; ++k)
        {
            const auto next = (unsigned char) bytes[i + (std::size_t) k];
            if ((next >> 6) != 0x2)
                return false;
            codePoint = codePoint << 6 | (next & 0x3Fu);
        }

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
// saves into a state it accepts again, with the same six values and the same text.
TEST (State, AcceptsExactlyWellFormedUtf8AndEveryAcceptedStateComesBack)
{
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

                TovrinAudioProcessor processor;
                applySettings (processor, before);
                const auto initial = parameterValues (processor);

                if (! restoreIsAccepted (processor, blob.data(), blob.size()))
                {
                    ++refused;
                    EXPECT_FALSE (isUtf8ByDecoding (bytes)) << "refused well-formed " << juce::String::toHexString (bytes.data(), (int) bytes.size());
                    EXPECT_EQ (parameterValues (processor), initial);
                    continue;
                }

                ++accepted;
                ASSERT_TRUE (isUtf8ByDecoding (bytes)) << "accepted " << juce::String::toHexString (bytes.data(), (int) bytes.size());

                const auto saved = save (processor);
                TovrinAudioProcessor fresh;
                applySettings (fresh, before);
                ASSERT_TRUE (restoreIsAccepted (fresh, saved.getData(), saved.getSize())) << xmlText (saved);
                EXPECT_EQ (parameterValues (fresh), parameterValues (processor));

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
    restore (processor, makeBlob (paramsDocument (allSix(), "PRESET")));
    const auto text = xmlText (save (processor));
    EXPECT_NE (text.find ("<PRESET>"), std::string::npos) << text;
    EXPECT_EQ (text.find ("PARAMETERS"), std::string::npos) << text;
}

TEST (State, AMissingParameterGainsAChildAtTheEnd)
{
    TovrinAudioProcessor processor;
    restore (processor, makeBlob (paramsDocument (param ("output", "-3.0") + param ("beat", "10.0"))));

    auto xml = juce::parseXML (juce::String (xmlText (save (processor))));
    ASSERT_NE (xml, nullptr);

    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
        ids.add (child->getStringAttribute ("id"));

    EXPECT_EQ (ids.joinIntoString (","), "output,beat,carrier,input,mix,tone");
    // Restored to its default; the new child carries at most that default as its value.
    EXPECT_EQ (xml->getChildElement (5)->getDoubleAttribute ("value", -24.0), -24.0);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("tone")->load(), -24.0f);
}

TEST (State, AudioStaysFiniteAfterRestoringNotANumber)
{
    TovrinAudioProcessor processor;
    restore (processor, makeBlob (paramsDocument (param ("beat", "nan") + param ("carrier", "NaN") + param ("input", "-nan") + param ("mix", "nan") + param ("output", "nan") + param ("tone", "nan"))));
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

    EXPECT_EQ (buffer.getSample (0, 100), 0.25f); // input 0 dB, mix 0 %, output 0 dB
}
