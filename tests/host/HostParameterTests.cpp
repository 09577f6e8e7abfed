// The host's parameter list: numbers, titles, units, flags, defaults and texts.

#include "HostTestSupport.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <cstdio>
#include <optional>

namespace hosttest
{
namespace
{
using namespace Steinberg;

// Returns a copy, so the result stays valid after the list it was found in is gone. An unknown
// number gives nothing, which the tests for refused numbers rely on.
std::optional<vst3host::ParameterInfo> findParameter (const vst3host::Plugin& plugin, Vst::ParamID id)
{
    for (const auto& parameter : plugin.parameters())
        if (parameter.id == id)
            return parameter;

    return std::nullopt;
}

// The text a parameter with a step of 0.1 is expected to show: 100 gives "100.0". snprintf stops
// at the end of the buffer, so a very long number would be cut short.
std::string oneDecimal (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", static_cast<double> (value));
    return text;
}

TEST (HostParameterNumbers, HashOfTheIdWithTopBitCleared)
{
    // Worked by hand for a short ID: "mix" = ((109 * 31) + 105) * 31 + 120.
    EXPECT_EQ (parameterNumber ("mix"), 108124u);

    // Of the parameters, only "output" has the top bit set before clearing.
    for (const auto& row : parameterTable)
    {
        // Repeats the hash without the final clearing, to see the top bit that parameterNumber
        // removes. Unsigned arithmetic wraps at 32 bits by definition.
        std::uint32_t hash = 0;

        for (const char c : row.id)
            hash = hash * 31u + static_cast<unsigned char> (c);

        // "output" hashes to 3289454849, above 2147483648; with the top bit cleared it becomes
        // 1141971201. It is thus the one ID of the table that shows whether the clearing is done.
        EXPECT_EQ ((hash & 0x80000000u) != 0, row.id == "output") << row.id;
    }
}

TEST (HostParameterList, TheTableInLayoutOrderThenBypass)
{
    const auto plugin = makePlugin();
    const auto parameters = plugin->parameters();
    constexpr auto count = std::size (parameterTable);

    // An assertion, because the indexing below, up to parameters[count], needs exactly this many
    // entries.
    ASSERT_EQ (parameters.size(), count + 1);

    // Compares by position, so a parameter moved in the layout fails even if its number and title
    // are unchanged.
    for (std::size_t index = 0; index < count; ++index)
    {
        EXPECT_EQ (parameters[index].id, parameterNumber (parameterTable[index].id)) << parameterTable[index].id;
        EXPECT_EQ (parameters[index].title, parameterTable[index].name);
    }

    EXPECT_EQ (parameters[count].id, bypassNumber);
    EXPECT_EQ (parameters[count].title, "Bypass");
}

class HostParameter : public ::testing::TestWithParam<ParameterRow>
{
};

TEST_P (HostParameter, DescribedToTheHost)
{
    const auto& row = GetParam();
    const auto plugin = makePlugin();

    const auto found = findParameter (*plugin, parameterNumber (row.id));
    // Ends the test here if nothing was found, since the lines below read through the optional.
    ASSERT_TRUE (found.has_value()) << "no parameter numbered " << parameterNumber (row.id);

    EXPECT_EQ (found->title, row.name);
    EXPECT_EQ (found->units, unitsText (row));
    // Compared as a whole, so an extra flag such as read-only or hidden fails too.
    EXPECT_EQ (found->flags, Vst::ParameterInfo::kCanAutomate) << "automatable, nothing else";
    EXPECT_EQ (found->stepCount, 0) << "continuous";
    EXPECT_EQ (found->unitId, Vst::kRootUnitId);
    // Exact equality without a tolerance: the module and normalisedValue must arrive at the same
    // double.
    EXPECT_EQ (found->defaultNormalizedValue, normalisedValue (row, row.defaultValue));

    // JUCE's default text: the value with one decimal place for a 0.1 step, without the unit.
    EXPECT_EQ (plugin->textForValue (found->id, found->defaultNormalizedValue), oneDecimal (row.defaultValue));
    EXPECT_EQ (plugin->textForValue (found->id, 0.0), oneDecimal (row.minimum));
    EXPECT_EQ (plugin->textForValue (found->id, 1.0), oneDecimal (row.maximum));

    // A fresh instance stands at the default.
    EXPECT_EQ (plugin->controller().getParamNormalized (found->id), normalisedValue (row, row.defaultValue));
}

// The way back from text to value. The default goes through its one-decimal text, so it must still
// give the exact normalised value after that rounding.
TEST_P (HostParameter, TextInItsOwnUnitGivesTheNormalisedValue)
{
    const auto& row = GetParam();
    const auto plugin = makePlugin();
    const auto id = parameterNumber (row.id);

    struct TextCase
    {
        std::string text;
        double expected;
    };

    // Numbers a thousand beyond either end check that typed text is limited to the range and not
    // refused.
    const TextCase cases[] = {
        { oneDecimal (row.minimum), 0.0 },
        { oneDecimal (row.maximum), 1.0 },
        { oneDecimal (row.defaultValue), normalisedValue (row, row.defaultValue) },
        { oneDecimal (row.maximum + 1000.0f), 1.0 }, // clamped to the range
        { oneDecimal (row.minimum - 1000.0f), 0.0 }, // clamped to the range
    };

    for (const auto& textCase : cases)
    {
        const auto value = plugin->valueForText (id, textCase.text);
        ASSERT_TRUE (value.has_value()) << textCase.text;
        EXPECT_EQ (*value, textCase.expected) << textCase.text;
    }

    const auto range = plugin->displayedRange (id);
    // Needed before the two reads through the optional.
    ASSERT_TRUE (range.has_value());
    EXPECT_EQ (range->first, static_cast<double> (row.minimum));
    EXPECT_EQ (range->second, static_cast<double> (row.maximum));
}

// The IDs serve as test names, so a new one with anything but letters, digits or underscores would
// not be accepted by GoogleTest.
INSTANTIATE_TEST_SUITE_P (Table, HostParameter, ::testing::ValuesIn (parameterTable), [] (const auto& info)
                          { return std::string (info.param.id); });

TEST (HostParameterBypass, TheClientsBypassSwitch)
{
    const auto plugin = makePlugin();

    const auto found = findParameter (*plugin, bypassNumber);
    ASSERT_TRUE (found.has_value());
    const auto& info = *found;

    // Masked, unlike the exact comparison for the table's parameters, because the bypass may carry
    // other flags as well.
    EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsBypass, Vst::ParameterInfo::kIsBypass);
    EXPECT_EQ (info.stepCount, 1) << "a switch: off or on";
    EXPECT_EQ (info.defaultNormalizedValue, 0.0) << "off by default";
    EXPECT_EQ (plugin->controller().getParamNormalized (bypassNumber), 0.0);

    // It is the only bypass parameter.
    int bypassFlags = 0;

    // Counts over the whole list, which also catches a table parameter that was given the flag by
    // mistake.
    for (const auto& parameter : plugin->parameters())
        bypassFlags += (parameter.flags & Vst::ParameterInfo::kIsBypass) != 0 ? 1 : 0;

    EXPECT_EQ (bypassFlags, 1);
}

TEST (HostParameterNumbers, UnknownNumbersAreRefused)
{
    const auto plugin = makePlugin();

    // The display name is not the ID: "Input" hashes to a number nobody has.
    EXPECT_FALSE (findParameter (*plugin, parameterNumber ("Input")).has_value());
    // The counterpart with the small letter shows that the search itself works and that only the
    // spelling made the difference.
    EXPECT_TRUE (findParameter (*plugin, parameterNumber ("input")).has_value());
}

TEST (HostParameterNumbers, PlainValuesAreNormalisedValues)
{
    // JUCE's client leaves the conversion to plain values to the text functions:
    // its plain value is the normalised value itself.
    const auto plugin = makePlugin();
    const auto carrier = parameterNumber ("carrier");

    // Both directions must return 0.25 unchanged, so code that needs a value in the parameter's
    // own unit has to go through the text functions.
    EXPECT_EQ (plugin->controller().normalizedParamToPlain (carrier, 0.25), 0.25);
    EXPECT_EQ (plugin->controller().plainParamToNormalized (carrier, 0.25), 0.25);
}

} // namespace
} // namespace hosttest
