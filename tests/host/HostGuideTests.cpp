// The user guide as the build wrote it: one file that needs nothing else (its
// pictures are in it and are real pictures), whose tables give every parameter
// and every factory preset with the values the module itself shows.

#include "HostPresets.h"
#include "HostTestSupport.h"

#include "pluginterfaces/gui/iplugview.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace hosttest
{
namespace
{
namespace fs = std::filesystem;
using namespace Steinberg;
using Row = std::vector<std::string>;

// Reads in binary mode, so the text holds the file's bytes unchanged. A missing file records a
// failure without ending the test and yields an empty string, so callers must cope with an empty
// guide: the picture test asserts on it, the table tests fail in tableHeaded.
std::string guideText()
{
    std::ifstream file (fs::path (SONAVEL_TEST_GUIDE), std::ios::binary);
    EXPECT_TRUE (file) << "no guide at " << SONAVEL_TEST_GUIDE;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/** A cell's text as a reader sees it: tags dropped, the entities pandoc writes
    decoded, spaces collapsed. */
std::string plainText (const std::string& html)
{
    // Tags have to go before the entities are decoded: a decoded "&lt;" would otherwise look like
    // the start of a tag and take the text after it along.
    auto text = std::regex_replace (html, std::regex ("<[^>]*>"), "");

    for (const auto& [entity, character] : std::map<std::string, std::string> { { "&lt;", "<" }, { "&gt;", ">" }, { "&quot;", "\"" }, { "&#39;", "'" }, { "&amp;", "&" } })
        for (auto at = text.find (entity); at != std::string::npos; at = text.find (entity, at + character.size()))
            text.replace (at, entity.size(), character);

    // Line breaks inside a cell count as spaces here. Once each run is a single space, at most one
    // is left at either end, which is why the trim below need not match more than one.
    text = std::regex_replace (text, std::regex ("\\s+"), " ");
    return std::regex_replace (text, std::regex ("^ | $"), "");
}

/** Every table of the page, each as its rows of cell texts (header row first). */
std::vector<std::vector<Row>> tables (const std::string& html)
{
    std::vector<std::vector<Row>> result;

    // A plain text scan, not an HTML parser: it relies on each table, row and cell having its
    // closing tag.
    for (auto at = html.find ("<table"); at != std::string::npos; at = html.find ("<table", at + 1))
    {
        // Cut at the closing tag, so that the search for rows cannot run on into the next table.
        const auto body = html.substr (at, html.find ("</table>", at) - at);
        auto& rows = result.emplace_back();

        for (auto row = body.find ("<tr"); row != std::string::npos; row = body.find ("<tr", row + 1))
        {
            auto& cells = rows.emplace_back();
            const auto rowText = body.substr (row, body.find ("</tr>", row) - row);

            // The row's text begins with its own "<tr", so the search starts one character later.
            for (auto cell = rowText.find ("<t", 1); cell != std::string::npos; cell = rowText.find ("<t", cell + 1))
            {
                // "<t" also begins other tags; only th and td are cells, and both are kept so that
                // the header row reads like the others.
                if (rowText[cell + 2] != 'h' && rowText[cell + 2] != 'd')
                    continue;

                // Skips whatever attributes the opening tag has; "</t" then ends either kind of
                // cell. From <td class="x">6 Hz</td> the cell text is "6 Hz".
                const auto open = rowText.find ('>', cell) + 1;
                cells.push_back (plainText (rowText.substr (open, rowText.find ("</t", open) - open)));
            }
        }
    }

    return result;
}

/** The table whose header row starts with the given column. */
std::vector<Row> tableHeaded (const std::string& html, const std::string& firstColumn)
{
    // The first match wins. Without one the failure is recorded here and the empty table makes
    // every later cell() call return nothing, so callers need no check of their own.
    for (const auto& table : tables (html))
        if (! table.empty() && ! table.front().empty() && table.front().front() == firstColumn)
            return table;

    ADD_FAILURE() << "the guide has no table headed \"" << firstColumn << "\"";
    return {};
}

/** The value of a column in the row whose first cell is the given name. */
std::optional<std::string> cell (const std::vector<Row>& table, const std::string& name, const std::string& column)
{
    if (table.empty())
        return std::nullopt;

    const auto& header = table.front();
    // For an unknown column this is the header's length. A row no longer than the header then
    // fails the bounds check below, and the answer is nothing instead of a read past the end.
    const auto index = static_cast<size_t> (std::find (header.begin(), header.end(), column) - header.begin());

    // Starts after the header row. If a name appears twice only its first row is found; the row
    // counts at the end of the table tests are what notice the second.
    for (size_t i = 1; i < table.size(); ++i)
        if (! table[i].empty() && table[i].front() == name && index < table[i].size())
            return table[i][index];

    return std::nullopt;
}

/** What the module shows for a normalised value: its text and its unit. */
std::string shown (const vst3host::Plugin& plugin, const vst3host::ParameterInfo& parameter, Vst::ParamValue normalised)
{
    auto units = parameter.units;
    // With no units, or only spaces, find_first_not_of gives npos and the erase empties the
    // string, so the text is returned without a trailing space. Units " Hz" and text "100.0" give
    // "100.0 Hz".
    units.erase (0, units.find_first_not_of (' '));
    const auto text = plugin.textForValue (parameter.id, normalised);
    return units.empty() ? text : text + " " + units;
}

//==============================================================================
std::vector<std::uint8_t> fromBase64 (const std::string& text)
{
    // A character's position in this string is its six-bit value, so the order must not change.
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;

    for (auto c : text)
    {
        const auto digit = digits.find (c);

        // Line breaks and the "=" padding are not digits and are passed over.
        if (digit == std::string::npos)
            continue;

        bits = (bits << 6) | static_cast<std::uint32_t> (digit);

        // count is the number of bits collected but not yet written out. Each digit adds six and a
        // byte takes eight: "TW" is 19 and 22, twelve bits with the value 1238; shifted right by
        // four that is 77, the letter M, and four bits wait for the next digit.
        if ((count += 6) >= 8)
        {
            count -= 8;
            // The cast keeps the low eight bits, so bits of earlier bytes still in the word do no
            // harm. What is left over after the last digit is dropped.
            bytes.push_back (static_cast<std::uint8_t> (bits >> count));
        }
    }

    return bytes;
}

struct Picture
{
    // Either is empty if the tag lacks the attribute.
    std::string id, source;
};

/** Each picture's id and source attribute. */
std::vector<Picture> pictures (const std::string& html)
{
    std::vector<Picture> result;

    const auto attribute = [] (const std::string& tag, const std::string& name)
    {
        // The leading space keeps "id" from matching the end of a longer name such as "data-id".
        // The 3 below counts that space, the equals sign and the opening quote.
        const auto at = tag.find (" " + name + "=\"");
        const auto from = at + name.size() + 3;
        return at == std::string::npos ? std::string() : tag.substr (from, tag.find ('"', from) - from);
    };

    for (auto at = html.find ("<img "); at != std::string::npos; at = html.find ("<img ", at + 1))
    {
        const auto tag = html.substr (at, html.find ('>', at) - at);
        result.push_back ({ attribute (tag, "id"), attribute (tag, "src") });
    }

    return result;
}

/** A PNG's width and height from its header; nothing if the bytes are no PNG. */
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize (const std::vector<std::uint8_t>& bytes)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. The length is tested first, so the reads after it stay inside the data.
    if (bytes.size() < 33 || ! std::equal (std::begin (signature), std::end (signature), bytes.begin())
        || std::string (bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
        return std::nullopt;

    // PNG numbers are big-endian: the bytes 00 00 03 20 are 800. Width is at byte 16, height at
    // byte 20, straight after the chunk's type.
    const auto word = [&] (size_t at)
    { return std::uint32_t (bytes[at]) << 24 | std::uint32_t (bytes[at + 1]) << 16 | std::uint32_t (bytes[at + 2]) << 8 | bytes[at + 3]; };
    return std::make_pair (word (16), word (20));
}

//==============================================================================
TEST (Guide, HoldsItsPicturesAndFetchesNothing)
{
    const auto html = guideText();
    ASSERT_FALSE (html.empty());

    // A browser offline opens it whole: no style sheet, script or picture from
    // elsewhere.
    EXPECT_FALSE (std::regex_search (html, std::regex ("<link\\b"))) << "a linked style sheet";
    EXPECT_FALSE (std::regex_search (html, std::regex ("<script\\b[^>]*\\bsrc="))) << "a linked script";
    EXPECT_FALSE (std::regex_search (html, std::regex ("url\\(\\s*['\"]?(?!data:)"))) << "a style that loads a file";

    // Keyed by id, so two pictures with the same id count as one in the check for three below.
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> sizes;

    for (const auto& picture : pictures (html))
    {
        SCOPED_TRACE (picture.id);
        // rfind from position 0 matches only at the start. The message is cut to 80 characters
        // because a source holds a whole picture.
        ASSERT_EQ (picture.source.rfind ("data:image/png;base64,", 0), 0u) << picture.source.substr (0, 80);
        const auto bytes = fromBase64 (picture.source.substr (picture.source.find (',') + 1));
        const auto size = pngSize (bytes);
        ASSERT_TRUE (size) << "not a PNG";
        EXPECT_GE (size->first, 100u);
        EXPECT_GE (size->second, 100u);
        // A blank picture of that size compresses to a few hundred bytes.
        EXPECT_GT (bytes.size(), 4000u);
        sizes[picture.id] = *size;
    }

    EXPECT_EQ (sizes.size(), 3u);

    for (auto id : { "editor", "spectrogram", "tones" })
        EXPECT_EQ (sizes.count (id), 1u) << "no picture " << id;

    // The editor at the size the module gives a host for it.
    const auto plugin = makePlugin();
    // owned() takes over the reference createView returns. The view is declared after the plug-in
    // and so is released before it.
    const auto view = owned (plugin->controller().createView (Vst::ViewType::kEditor));
    ASSERT_TRUE (view);
    ViewRect rect {};
    ASSERT_EQ (view->getSize (&rect), kResultOk);
    // operator[] adds a 0 by 0 entry if the editor's picture is missing, so the comparison fails
    // without a crash.
    EXPECT_EQ (sizes["editor"], std::make_pair (std::uint32_t (rect.getWidth()), std::uint32_t (rect.getHeight())));
}

TEST (Guide, GivesEveryParameterWithTheModulesRangeAndDefault)
{
    const auto table = tableHeaded (guideText(), "Parameter");
    const auto plugin = makePlugin();
    const auto parameters = plugin->parameters();
    ASSERT_FALSE (parameters.empty());

    for (const auto& parameter : parameters)
    {
        SCOPED_TRACE (parameter.title);
        const auto range = cell (table, parameter.title, "Range");
        ASSERT_TRUE (range) << "no row for the parameter";
        // The normalised ends 0 and 1 are the ends of the range. The cell only has to contain both
        // texts, so the wording around them is free.
        EXPECT_NE (range->find (shown (*plugin, parameter, 0.0)), std::string::npos) << *range;
        EXPECT_NE (range->find (shown (*plugin, parameter, 1.0)), std::string::npos) << *range;
        // A missing cell is an empty optional, which equals no string, so it fails here too.
        EXPECT_EQ (cell (table, parameter.title, "Default"), shown (*plugin, parameter, parameter.defaultNormalizedValue));
        EXPECT_NE (cell (table, parameter.title, "What it changes").value_or (""), "");
    }

    // One more for the header row. As each parameter was found above, a larger count means an
    // extra or a repeated row.
    EXPECT_EQ (table.size(), parameters.size() + 1) << "a row for a parameter the module does not have";
}

TEST (Guide, GivesEveryFactoryPresetWithTheBeatAndCarrierItLoads)
{
    const auto table = tableHeaded (guideText(), "Preset");
    std::set<std::string> names;

    for (const auto& entry : fs::directory_iterator (SONAVEL_TEST_PRESET_DIR))
    {
        if (entry.path().extension() != ".vstpreset")
            continue;

        // The file name without its extension is the name the guide's row must carry.
        const auto name = entry.path().stem().string();
        SCOPED_TRACE (name);
        names.insert (name);

        // A new instance for each preset, so that no value from the one before can hide a
        // parameter that was not loaded.
        const auto plugin = makePlugin();
        ASSERT_NO_THROW (vst3host::loadPreset (*plugin, vst3host::readPreset (vst3host::readFileBytes (entry.path().string(), 1 << 20))));

        std::map<std::string, std::string> loaded;

        for (const auto& parameter : plugin->parameters())
            loaded[parameter.title] = shown (*plugin, parameter, plugin->controller().getParamNormalized (parameter.id));

        // The "Preset" column holds the name itself, so this asks only whether the row exists.
        ASSERT_TRUE (cell (table, name, "Preset")) << "no row for the preset";
        EXPECT_EQ (cell (table, name, "Beat"), loaded[std::string (parameterInfo (&ToneSettings::beat).name)]);
        EXPECT_EQ (cell (table, name, "Carrier"), loaded[std::string (parameterInfo (&ToneSettings::carrier).name)]);
        EXPECT_NE (cell (table, name, "Band").value_or (""), "");
        EXPECT_NE (cell (table, name, "Commonly used for").value_or (""), "");
    }

    // In a directory without presets the loop checks nothing and would pass.
    EXPECT_FALSE (names.empty()) << "no presets in " << SONAVEL_TEST_PRESET_DIR;
    EXPECT_EQ (table.size(), names.size() + 1) << "a row for a preset the build did not write";
}
} // namespace
} // namespace hosttest
