// The preset files a host finds for the plug-in, as `vst3host presets` lists
// them: the user's own ones in ~/.vst3/presets (HOME pointed at a scratch
// folder), then the shared factory folders, read here as the machine has them.

#include "HostPresets.h"
#include "HostToolSupport.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace hosttest
{
namespace
{
namespace fs = std::filesystem;

const fs::path presetSubfolder = fs::path ("Tovrin Studios") / "Sonavel Studio FX";

/** A line of the listing as the tool's usage describes it: the scope padded to
    16 characters, then the full path. */
std::string listingLine (const std::string& scope, const fs::path& path)
{
    return scope + std::string (16 - scope.size(), ' ') + path.string() + "\n";
}

/** What a host finds in one folder: its .vstpreset files by name, read here on
    our own. */
std::string presetLinesIn (const std::string& scope, const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;

    for (const auto& entry : fs::directory_iterator (folder, error))
        if (entry.path().extension() == ".vstpreset" && entry.is_regular_file())
            files.push_back (entry.path());

    std::sort (files.begin(), files.end(), [] (const auto& a, const auto& b)
               { return a.filename().string() < b.filename().string(); });

    std::string lines;

    for (const auto& file : files)
        lines += listingLine (scope, file);

    return lines;
}

/** The tool run with HOME at an empty scratch folder of its own. */
class PresetScan : public HostTool
{
protected:
    void SetUp() override
    {
        HostTool::SetUp();

        if (const auto* home = std::getenv ("HOME"))
            savedHome = home;

        home = folder / "home";
        fs::create_directories (home);
        setenv ("HOME", home.c_str(), 1);
    }

    void TearDown() override
    {
        if (savedHome)
            setenv ("HOME", savedHome->c_str(), 1);
        else
            unsetenv ("HOME");

        HostTool::TearDown();
    }

    fs::path userFolder() const { return home / ".vst3" / "presets" / presetSubfolder; }

    /** The Shared_Factory lines, in the order hosts scan the two folders. */
    static std::string sharedFactoryLines()
    {
        return presetLinesIn ("Shared_Factory", "/usr/share/vst3/presets" / presetSubfolder)
               + presetLinesIn ("Shared_Factory", "/usr/local/share/vst3/presets" / presetSubfolder);
    }

    fs::path home;
    std::optional<std::string> savedHome;
};

//==============================================================================
TEST_F (PresetScan, ListsTheUsersPresetsByNameBeforeTheSharedFactoryOnes)
{
    // Installed as scripts/build-and-install.sh installs the factory presets, and
    // one the user saved; a preset named like a shared factory one is listed in
    // both places. Other files, a folder named like a preset and the presets of
    // a subfolder are not the folder's presets.
    for (const auto* name : { "Zeta Mine.vstpreset", "Alpha 10 Hz.vstpreset", "Default.vstpreset", "Sonavel Studio FX Guide.html" })
        makeFile (userFolder() / name, name);

    fs::create_directories (userFolder() / "Folder.vstpreset");
    makeFile (userFolder() / "Older" / "Beta 18 Hz.vstpreset", "in a subfolder");
    makeFile (home / ".vst3" / "presets" / "Tovrin Studios" / "Another Plug-in" / "Other.vstpreset", "another plug-in's");

    const auto result = run ({ "presets", bundlePath() });

    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    EXPECT_EQ (result.out,
               listingLine ("User", userFolder() / "Alpha 10 Hz.vstpreset")
                   + listingLine ("User", userFolder() / "Default.vstpreset")
                   + listingLine ("User", userFolder() / "Zeta Mine.vstpreset")
                   + sharedFactoryLines());
}

TEST_F (PresetScan, WithoutUserPresetsListsTheSharedFactoryOnesOrSaysNoneWereFound)
{
    const auto shared = sharedFactoryLines();
    const auto result = run ({ "presets", bundlePath() });

    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    EXPECT_EQ (result.out, shared.empty() ? "no presets found\n" : shared);
}

TEST_F (PresetScan, FoldersAreVst3sInTheOrderHostsScanThem)
{
    const auto folders = vst3host::presetFolders ({ "Tovrin/Studios", "Sonavel: FX" });
    const fs::path below = fs::path ("Tovrin_Studios") / "Sonavel_ FX";

    ASSERT_EQ (folders.size(), 3u);

    const std::pair<const char*, fs::path> expected[] = { { "User", home / ".vst3" / "presets" / below },
                                                          { "Shared_Factory", "/usr/share/vst3/presets" / below },
                                                          { "Shared_Factory", "/usr/local/share/vst3/presets" / below } };

    for (std::size_t i = 0; i < folders.size(); ++i)
    {
        EXPECT_EQ (vst3host::presetScopeName (folders[i].scope), expected[i].first) << i;
        EXPECT_EQ (folders[i].path, expected[i].second) << i;
    }
}

TEST_F (PresetScan, CommandLineMistakesAreRefused)
{
    // columns: arguments | exit code | in the error output
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        { { "presets" }, 2, "presets needs exactly one BUNDLE" },
        { { "presets", bundlePath(), bundlePath() }, 2, "presets needs exactly one BUNDLE" },
        { { "presets", (folder / "Missing.vst3").string() }, 1, "Missing.vst3" },
    };

    for (const auto& [arguments, exitCode, message] : cases)
    {
        const auto result = run (arguments);

        EXPECT_EQ (result.exitCode, exitCode) << arguments.size() << " arguments: " << result.err;
        EXPECT_NE (result.err.find (message), std::string::npos) << result.err;
        EXPECT_EQ (result.out, "");
    }
}

//==============================================================================
TEST (PresetOwner, IsTheFactorysVendorAndTheAudioEffectsName)
{
    const auto owner = vst3host::readPresetOwner (module().factory());

    EXPECT_EQ (owner.company, "Tovrin Studios");
    EXPECT_EQ (owner.pluginName, "Sonavel Studio FX");
}

TEST (PresetFolderName, ReplacesWhatFolderNamesCannotHold)
{
    // columns: name | folder name
    const std::pair<const char*, const char*> cases[] = {
        { "Tovrin Studios", "Tovrin Studios" },
        { "A\\B/C", "A_B_C" },
        { "What? *Now*", "What_ _Now_" },
        { "a:b<c>d|e", "a_b_c_d_e" },
        { "Überton \"FX\" 2.0", "Überton \"FX\" 2.0" },
    };

    for (const auto& [name, folderName] : cases)
        EXPECT_EQ (vst3host::presetFolderName (name), folderName) << name;
}

} // namespace
} // namespace hosttest
