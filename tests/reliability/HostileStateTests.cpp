// Saved state comes from anywhere: hostile or broken text must neither crash
// the host nor stall it, and what is refused changes nothing at all.
#include "StateBlobs.h"
#include "TestProcessor.h"

#include <gmock/gmock.h>

using namespace stateblobs;

namespace
{
enum class Outcome
{
    rejected, // every parameter keeps its exact bits
    restored // the values of allParams()
};

struct HostileCase
{
    const char* name;
    std::string blob;
    Outcome outcome;

    friend void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.name; }
};

// Away from the defaults and from allParams(), so that both outcomes show.
const TestSettings before { 1.5f, 333.3f, 4.4f, -33.0f, 75.0f, -1.0f };
const std::vector<float> restoredValues = settingValues (storedSettings);

std::string manyDistinctAttributes (std::size_t count)
{
    std::string attributes;
    for (std::size_t i = 0; i < count; ++i)
        attributes += " a" + std::to_string (i) + "=\"\"";
    return document ("<X" + attributes + "/>" + allParams());
}

// A document of exactly `bytes` bytes; with its zero byte the blob's text is one more.
std::string documentOfSize (std::size_t bytes)
{
    const auto frame = document (allParams() + "<X v=\"\"/>");
    return document (allParams() + "<X v=\"" + std::string (bytes - frame.size(), 'x') + "\"/>");
}

class HostileState : public ::testing::TestWithParam<HostileCase>
{
};
} // namespace

// That no input stalls the host's message thread is left to CTest's timeout
// for these tests (tests/reliability/CMakeLists.txt): only a hang, not a slow or
// busy machine, fails it.
TEST_P (HostileState, EndsAndChangesOnlyWhatItShould)
{
    const auto& c = GetParam();
    TovrinAudioProcessor processor;
    applySettings (processor, before);
    const auto initial = parameterValues (processor);

    processor.setStateInformation (c.blob.data(), (int) c.blob.size());

    if (c.outcome == Outcome::rejected)
        EXPECT_EQ (parameterValues (processor), initial) << "a rejected blob must not touch a single bit";
    else
        EXPECT_THAT (parameterValues (processor), ::testing::Pointwise (::testing::FloatNear (1.0e-4f), restoredValues));

    // Whatever happened, the plug-in's next save restores into a fresh instance.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TovrinAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (parameterValues (fresh), parameterValues (processor));
}

INSTANTIATE_TEST_SUITE_P (
    Hostile,
    HostileState,
    ::testing::Values (
        // JUCE's parser recurses once per level: this overflows the stack.
        HostileCase { "HundredThousandNestedElements", makeBlob (nested (100000)), Outcome::rejected },
        HostileCase { "NestingOneLevelPastTheLimit", makeBlob (nested (64)), Outcome::rejected },
        HostileCase { "UnclosedDeepNesting", makeBlob (declaration + "<PARAMETERS>" + repeat ("<N a='>'>", 100000)), Outcome::rejected },
        // Deep nesting disguised from a scan that does not read as the parser does.
        HostileCase { "StrayQuoteInATagThenDeepNesting", makeBlob (declaration + "<PARAMETERS><X \">" + repeat ("<N>", 100000)), Outcome::rejected },
        HostileCase { "CommentInsideATagHidingASlash", makeBlob (declaration + "<PARAMETERS>" + repeat ("<N <!-- /> --> >", 100000)), Outcome::rejected },
        HostileCase { "OverlongUtf8AngleBrackets", makeBlob (declaration + "<PARAMETERS>" + repeat ("\xc0\xbcN\xc0\xbe", 100000)), Outcome::rejected },
        HostileCase { "SlashInAQuotedValue", makeBlob (declaration + "<PARAMETERS>" + repeat ("<N v=\"/>\">", 100000)), Outcome::rejected },
        HostileCase { "UnknownReferenceBeforeDeepNesting", makeBlob (declaration + "<PARAMETERS>&x" + repeat ("<N>", 100000) + ";"), Outcome::rejected },
        // Text after a processing instruction inside an element: the parser loops forever.
        HostileCase { "ProcessingInstructionBeforeText", makeBlob (document ("<X><?pi?>text</X>" + allParams())), Outcome::rejected },
        // Directly inside the root too, where the parser skips it and reads on.
        HostileCase { "ProcessingInstructionInTheRoot", makeBlob (document ("<?pi?>" + allParams())), Outcome::rejected },
        // A comment ends only at a "-->" after its "<!--": in "<!-->" and "<!--->"
        // the '>' is still inside it. A scan that ended the comment there would
        // take the parser's comment text for a CDATA section and miss the
        // processing instruction the parser then reads, at the root and with
        // the comment further down.
        HostileCase { "CommentThatSeemsClosedHidingAProcessingInstruction", makeBlob (document ("<!--><![CDATA[--><?pi?>" + allParams() + "<!--]]>-->")), Outcome::rejected },
        HostileCase { "CommentThatSeemsClosedTwiceHidingAProcessingInstruction", makeBlob (document ("<!---><![CDATA[--><?pi?>" + allParams() + "<!--]]>-->")), Outcome::rejected },
        HostileCase { "CommentThatSeemsClosedFurtherDownHidingAProcessingInstruction", makeBlob (document ("<X><Y><!--><![CDATA[--></Y></X><?pi?>" + allParams() + "<!--]]>-->")), Outcome::rejected },
        HostileCase { "CommentThatSeemsClosedTwiceFurtherDownHidingAProcessingInstruction", makeBlob (document ("<X><Y><!---><![CDATA[--></Y></X><?pi?>" + allParams() + "<!--]]>-->")), Outcome::rejected },
        // A repeated attribute: the tree kept both values, its next save only the last.
        HostileCase { "RepeatedValueAttribute", makeBlob (document (allParams() + "<PARAM id=\"carrier\" value=\"mix\" value=\"500.0\"/>")), Outcome::rejected },
        // Malformed UTF-8: the parser steps back over stray continuation bytes and
        // rereads; JUCE's String::toUTF32 overran its buffer on such text.
        HostileCase { "StrayContinuationBytes", makeBlob (document (allParams() + "<X v=\"" + std::string (200, '\x8c') + "\"/>")), Outcome::rejected },
        HostileCase { "ContinuationByteHidingDeepNesting", makeBlob (document ("<X v=\"\x8c" + repeat ("<N>", 100000) + "\"/>" + allParams())), Outcome::rejected },
        // Entity declarations: exponential expansion, recursion, a file outside.
        HostileCase { "BillionLaughs", makeBlob (billionLaughs()), Outcome::rejected },
        HostileCase { "SelfReferencingEntity", makeBlob (document (allParams() + "<X v=\"&a;\"/>", "<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;&a;\">]>")), Outcome::rejected },
        HostileCase { "ExternalEntity", makeBlob (document (allParams() + "<X v=\"&e;\"/>", "<!DOCTYPE PARAMETERS [<!ENTITY e SYSTEM \"/etc/passwd\">]>")), Outcome::rejected },
        HostileCase { "DoctypeWithoutEntities", makeBlob (document (allParams(), "<!DOCTYPE PARAMETERS>")), Outcome::rejected },
        // Size: far above anything the plug-in writes. Many distinct names cost
        // JUCE quadratic time (50000 attributes: over ten seconds to save).
        HostileCase { "SixteenMegabyteAttribute", makeBlob (document (allParams() + "<X v=\"" + std::string (16 << 20, 'x') + "\"/>")), Outcome::rejected },
        HostileCase { "FiftyThousandParamChildren", makeBlob (document (repeat (param ("carrier", "440.0"), 50000) + allParams())), Outcome::rejected },
        HostileCase { "FiftyThousandDistinctAttributes", makeBlob (manyDistinctAttributes (50000)), Outcome::rejected },
        HostileCase { "TextOneBytePastSixtyFourKilobytes", makeBlob (documentOfSize (65536)), Outcome::rejected },
        // A stored length of 2^31 - 1: only the bytes that exist are read.
        HostileCase { "LengthFieldOfTwoToTheThirtyFirstMinusOne", makeBlob (document (allParams()), 0x7fffffffu), Outcome::restored },
        HostileCase { "LengthFieldOfTwoToTheThirtyTwoMinusOne", makeBlob (document (allParams()), 0xffffffffu), Outcome::rejected }),
    [] (const auto& info)
    { return std::string (info.param.name); });

// Well inside the limits, unusual but harmless text still restores.
INSTANTIATE_TEST_SUITE_P (
    WithinTheLimits,
    HostileState,
    ::testing::Values (
        HostileCase { "NestingAtTheLimit", makeBlob (nested (63)), Outcome::restored },
        HostileCase { "TextOfSixtyFourKilobytes", makeBlob (documentOfSize (65535)), Outcome::restored },
        HostileCase { "FifteenHundredParamChildren", makeBlob (document (repeat (param ("carrier", "440.0"), 1500) + allParams())), Outcome::restored },
        HostileCase { "SixtyKilobyteAttribute", makeBlob (document ("<X v=\"" + std::string (60 << 10, 'x') + "\"/>" + allParams())), Outcome::restored },
        HostileCase { "FiveThousandDistinctAttributes", makeBlob (manyDistinctAttributes (5000)), Outcome::restored },
        HostileCase { "MarkupInsideQuotesCommentsAndCData", makeBlob (document ("<X a=\"<<<</>\" b='>'><!-- <N><N><N> --><![CDATA[<N><N>]]></X>" + allParams())), Outcome::restored },
        HostileCase { "NonAsciiText", makeBlob (document ("<X v=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\">\xc3\xa9</X>" + allParams())), Outcome::restored },
        HostileCase { "EscapedAngleBrackets", makeBlob (document ("<X a=\"&lt;N&gt;\">&lt;N&gt;&lt;N&gt;</X>" + allParams())), Outcome::restored }),
    [] (const auto& info)
    { return std::string (info.param.name); });

//==============================================================================
// Everything the plug-in writes it reads back, also after restoring a tree that
// carried extra elements and attributes of its own.
TEST (HostileStateLimits, EveryBlobThePlugInWritesRestores)
{
    const std::string extras[] = { "", "<X a=\"&lt;&gt;&amp;&quot;'\">text</X>", repeat ("<N>", 40) + repeat ("</N>", 40) };

    for (const auto& extra : extras)
    {
        TovrinAudioProcessor first;
        const auto blob = makeBlob (document (allParams() + extra));
        first.setStateInformation (blob.data(), (int) blob.size());
        ASSERT_THAT (parameterValues (first), ::testing::Pointwise (::testing::FloatNear (1.0e-4f), restoredValues)) << extra;

        juce::MemoryBlock saved;
        first.getStateInformation (saved);
        TovrinAudioProcessor second;
        applySettings (second, before);
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (parameterValues (second), parameterValues (first)) << extra;
    }
}
