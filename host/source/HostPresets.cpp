/*
 * Writes, checks and loads VST 3 preset data and works out where preset files are kept. savePreset
 * joins a plug-in's two states through the SDK's PresetFile; readPreset goes the other way and
 * accepts bytes only if header, chunks and chunk list cover them with no gap or overlap;
 * loadPreset then hands the result to a plug-in of the same class. On the disk side, the names
 * from readPresetOwner go through presetFolders to findPresetFiles, and readFileBytes loads a file
 * for readPreset. Data or a plug-in that does not fit is refused with a HostError, often worded to
 * follow a file's name ("it is too short ...").
 */
#include "HostPresets.h"

#include "HostStrings.h"

#include "public.sdk/source/vst/vstpresetfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#else
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#endif

namespace vst3host
{

using namespace Steinberg;

namespace
{
// The preset file's header: "VST3", the format version (int32), the class
// identifier as 32 ASCII hexadecimal digits and the chunk list's offset (int64).
// The chunk list: "List", the number of chunks (int32), then per chunk its ID,
// offset and size (4 + 8 + 8 bytes). Numbers are little-endian.
constexpr std::size_t headerSize = 48;
// The identifier follows 4 bytes of "VST3" and 4 of version and fills bytes 8 to 39; the list
// offset fills bytes 40 to 47, which makes up the 48 of the header.
constexpr std::size_t classIdOffset = 8, classIdSize = 32;
constexpr std::size_t listOffsetPosition = 40;
constexpr std::size_t listHeaderSize = 8, listEntrySize = 20;
constexpr std::int64_t maxChunks = 128; // the most PresetFile reads

// Goes from the highest byte down and shifts each lower one in behind it: the bytes 30 01 00 00
// (hexadecimal) give 0x130, which is 304. The caller must have made sure that position + numBytes
// lies within bytes.
std::int64_t readLittleEndian (const std::vector<std::uint8_t>& bytes, std::size_t position, int numBytes)
{
    std::uint64_t value = 0;

    for (int i = numBytes; --i >= 0;)
        value = (value << 8) | bytes[position + static_cast<std::size_t> (i)];

    // Sign-extend a 32-bit number.
    if (numBytes == 4)
        return static_cast<std::int32_t> (static_cast<std::uint32_t> (value));

    // An 8-byte number with its top bit set comes out negative, and readPreset's lower bound for
    // the list offset then refuses it.
    return static_cast<std::int64_t> (value);
}

// A ChunkID is four characters without a terminator, so its length is given explicitly. An ID with
// an unprintable character is shown in hexadecimal: the bytes 01 41 42 43 give 0x01414243.
std::string chunkName (const Vst::ChunkID id)
{
    const auto printable = std::all_of (id, id + sizeof (Vst::ChunkID), [] (char c)
                                        { return std::isprint (static_cast<unsigned char> (c)) != 0; });

    if (printable)
        return "'" + std::string (id, sizeof (Vst::ChunkID)) + "'";

    // "0x", eight digits and the terminator need 11 characters. The casts to unsigned char keep a
    // byte such as FF from being sign-extended and printed as FFFFFFFF.
    char hex[16];
    std::snprintf (hex,
                   sizeof (hex),
                   "0x%02X%02X%02X%02X",
                   static_cast<unsigned char> (id[0]),
                   static_cast<unsigned char> (id[1]),
                   static_cast<unsigned char> (id[2]),
                   static_cast<unsigned char> (id[3]));
    return hex;
}

std::string describeChunk (const Vst::PresetFile::Entry& entry)
{
    return "chunk " + chunkName (entry.id) + " (" + std::to_string (entry.size) + " bytes at byte " + std::to_string (entry.offset) + ")";
}

std::string upperCase (std::string text)
{
    // The lambda takes an unsigned char because std::toupper is undefined for the negative values
    // a plain char can have.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c)
                    { return static_cast<char> (std::toupper (c)); });
    return text;
}

// For the controller's answers, where kNotImplemented is acceptable: a controller need not have a
// state of its own.
void checkAnswer (tresult result, const std::string& what)
{
    if (result != kResultOk && result != kNotImplemented)
        throw HostError (what + " (" + resultName (result) + ")");
}
} // namespace

std::string presetClassId (const TUID id)
{
    // The digits need one more character for the terminator. toString writes upper-case digits,
    // which is why loadPreset raises the file's identifier to upper case before comparing.
    char8 text[classIdSize + 1] = {};
    FUID::fromTUID (id).toString (text);
    return text;
}

//==============================================================================
std::vector<std::uint8_t> savePreset (const Plugin& plugin)
{
    auto componentState = makeMemoryStream();
    const auto componentResult = plugin.component().getState (componentState);

    if (componentResult != kResultOk)
        throw HostError ("the component gives no state (" + resultName (componentResult) + ")");

    // A component can answer kResultOk without having written a byte; only the size shows it.
    if (componentState->getSize() == 0)
        throw HostError ("the component's state is empty");

    auto controllerState = makeMemoryStream();
    checkAnswer (plugin.controller().getState (controllerState), "the controller gives no state");

    // Both streams stand at their end after getState, and PresetFile copies from the current
    // position, so without the rewind it would store empty chunks.
    componentState->seek (0, IBStream::kIBSeekSet, nullptr);
    controllerState->seek (0, IBStream::kIBSeekSet, nullptr);

    auto file = makeMemoryStream ({}, StreamKind::plain);

    if (! Vst::PresetFile::savePreset (file, FUID::fromTUID (plugin.classId()), componentState, controllerState))
        throw HostError ("the SDK's PresetFile could not write the preset");

    return streamContents (*file);
}

//==============================================================================
Preset readPreset (const std::vector<std::uint8_t>& file)
{
    // Kept signed, like the offsets read from the file, so that a negative offset is compared as
    // such and does not turn into a huge unsigned number.
    const auto fileSize = static_cast<std::int64_t> (file.size());

    // This comes first because the header fields below are read at fixed positions under 48 with
    // no further test.
    if (file.size() < headerSize)
        throw HostError ("it is too short for a VST 3 preset (" + std::to_string (file.size()) + " bytes)");

    if (std::memcmp (file.data(), Vst::getChunkID (Vst::kHeader), sizeof (Vst::ChunkID)) != 0)
        throw HostError ("it is not a VST 3 preset (it does not start with \"VST3\")");

    Preset preset;
    preset.classId.assign (file.begin() + classIdOffset, file.begin() + classIdOffset + classIdSize);

    if (! std::all_of (preset.classId.begin(), preset.classId.end(), [] (unsigned char c)
                       { return std::isxdigit (c) != 0; }))
        throw HostError ("its class identifier is not 32 hexadecimal digits");

    // The chunk list: inside the file, its entries ending exactly where the file does.
    const auto listOffset = readLittleEndian (file, listOffsetPosition, 8);

    // The list header's size is subtracted from the file size, not added to the offset, so a huge
    // offset cannot overflow. In a file of 1000 bytes the list may start anywhere from byte 48 to
    // 992.
    if (listOffset < static_cast<std::int64_t> (headerSize) || listOffset > fileSize - static_cast<std::int64_t> (listHeaderSize))
        throw HostError ("its chunk list (at byte " + std::to_string (listOffset) + ") lies outside the file's " + std::to_string (fileSize) + " bytes");

    if (std::memcmp (file.data() + listOffset, Vst::getChunkID (Vst::kChunkList), sizeof (Vst::ChunkID)) != 0)
        throw HostError ("there is no chunk list (\"List\") at byte " + std::to_string (listOffset));

    const auto chunkCount = readLittleEndian (file, static_cast<std::size_t> (listOffset) + 4, 4);

    if (chunkCount < 1 || chunkCount > maxChunks)
        throw HostError ("its chunk list gives an impossible number of chunks (" + std::to_string (chunkCount) + ")");

    // With a list at byte 304 and two chunks, the end is 304 + 8 + 2 * 20 = 352, which must be the
    // file's size. The limits already put on the offset and the count keep this sum from
    // overflowing.
    const auto listEnd = listOffset + static_cast<std::int64_t> (listHeaderSize) + chunkCount * static_cast<std::int64_t> (listEntrySize);

    if (listEnd > fileSize)
        throw HostError ("it is cut short: its chunk list of " + std::to_string (chunkCount) + " chunks ends at byte "
                         + std::to_string (listEnd) + ", the file has " + std::to_string (fileSize) + " bytes");

    if (listEnd < fileSize)
        throw HostError ("it goes on for " + std::to_string (fileSize - listEnd) + " bytes after its chunk list");

    // The SDK reads the header and the list; the chunks are checked against the file.
    auto stream = makeMemoryStream (file, StreamKind::plain);
    Vst::PresetFile reader (stream);

    // The reader's count must match the one read above, so that the loop below visits every entry
    // the list claims.
    if (! reader.readChunkList() || reader.getEntryCount() != chunkCount)
        throw HostError ("its chunk list cannot be read");

    // PresetFile writes the chunks back to back from the end of the header, and
    // the list right after the last. A chunk elsewhere has had its offset or size
    // changed, and whatever it holds cannot be trusted to be whole.
    auto expectedOffset = static_cast<std::int64_t> (headerSize);

    for (int32 index = 0; index < reader.getEntryCount(); ++index)
    {
        const auto& entry = reader.at (index);

        // The offset is held against listOffset first, so the difference cannot be negative and
        // the size is tested without a sum that could overflow.
        if (entry.offset < static_cast<std::int64_t> (headerSize) || entry.size < 0 || entry.offset > listOffset
            || entry.size > listOffset - entry.offset)
            throw HostError ("its " + describeChunk (entry) + " does not lie between the header and the chunk list (bytes 48 to "
                             + std::to_string (listOffset) + ")");

        if (entry.offset > expectedOffset)
            throw HostError ("its " + describeChunk (entry) + " leaves " + std::to_string (entry.offset - expectedOffset)
                             + " bytes before it that belong to no chunk");

        if (entry.offset < expectedOffset)
            throw HostError ("its " + describeChunk (entry) + " overlaps the chunk before it");

        // getEntry returns the first entry with a given ID, so a second one would be silently
        // ignored; it is refused instead.
        for (int32 other = 0; other < index; ++other)
            if (Vst::isEqualID (reader.at (other).id, entry.id))
                throw HostError ("it has more than one chunk " + chunkName (entry.id));

        // Entries must be listed in file order. A first chunk of 200 bytes at byte 48 makes the
        // second start at 248, and 56 bytes there put the list at 304. A chunk of size 0 is
        // allowed and leaves the offset as it is.
        expectedOffset = entry.offset + entry.size;
    }

    if (expectedOffset != listOffset)
        throw HostError ("its last chunk ends at byte " + std::to_string (expectedOffset) + ", not where its chunk list starts (byte "
                         + std::to_string (listOffset) + ")");

    // Only used after the loop above has shown that each entry lies inside the file, so both
    // iterators stay in range.
    auto chunkBytes = [&file] (const Vst::PresetFile::Entry& entry)
    {
        const auto begin = file.begin() + static_cast<std::ptrdiff_t> (entry.offset);
        return std::vector<std::uint8_t> (begin, begin + static_cast<std::ptrdiff_t> (entry.size));
    };

    const auto* component = reader.getEntry (Vst::kComponentState);

    if (component == nullptr)
        throw HostError ("it holds no component state (no chunk 'Comp')");

    preset.componentState = chunkBytes (*component);

    // Without this chunk controllerState stays unset, which loadPreset can tell from a chunk that
    // is present but empty.
    if (const auto* controller = reader.getEntry (Vst::kControllerState))
        preset.controllerState = chunkBytes (*controller);

    return preset;
}

//==============================================================================
void loadPreset (Plugin& plugin, const Preset& preset)
{
    const auto classId = presetClassId (plugin.classId());

    // Compared before any call changes the plug-in, so a preset of another class leaves it as it
    // was.
    if (upperCase (preset.classId) != classId)
        throw HostError ("it is for another plug-in (class " + preset.classId + "; this module's class is " + classId + ")");

    // Kept to see afterwards whether setState had an effect. A preset equal to this state is
    // exempt from that test, since loading it rightly changes nothing.
    const auto before = plugin.getState();
    auto componentState = makeMemoryStream (preset.componentState);
    const auto result = plugin.component().setState (componentState);

    if (result != kResultOk)
        throw HostError ("the plug-in refuses its component state (" + resultName (result) + ")");

    // A plug-in may answer kResultOk and still drop a state it cannot use.
    if (preset.componentState != before && plugin.getState() == before)
        throw HostError ("the plug-in does not take its component state (" + std::to_string (preset.componentState.size())
                         + " bytes): the plug-in's own state is unchanged");

    // The component has already read from the first stream, so the controller gets a new one that
    // starts at byte 0. It receives the preset's own bytes, whereas Plugin::setState passes on
    // what the component reports back.
    auto stateForController = makeMemoryStream (preset.componentState);
    checkAnswer (plugin.controller().setComponentState (stateForController), "the controller refuses its component state");

    // The controller's own state comes after the component's, so it is applied on top of the
    // values taken from there.
    if (preset.controllerState)
    {
        auto controllerState = makeMemoryStream (*preset.controllerState);
        checkAnswer (plugin.controller().setState (controllerState), "the controller refuses its controller state");
    }
}

//==============================================================================
std::vector<std::uint8_t> readFileBytes (const std::string& path, std::size_t maxBytes)
{
    // The path is UTF-8 on every system; on Windows a filesystem path made from
    // it opens through the wide (UTF-16) file functions.
    const auto file = std::filesystem::u8path (path);
    std::error_code error;

    // On some systems a folder can be opened as a stream and fails only later, so it is tested
    // beforehand. With an error code the test does not throw: a missing path gives false and is
    // reported by the open below.
    if (std::filesystem::is_directory (file, error))
        throw HostError ("cannot read '" + path + "': it is a folder");

    std::ifstream stream (file, std::ios::binary | std::ios::ate);

    if (! stream)
        throw HostError ("cannot read '" + path + "'");

    // The stream was opened at its end, so the position is the file's size; -1 means that it could
    // not be told.
    const auto end = stream.tellg();

    if (end < 0)
        throw HostError ("cannot read '" + path + "'");

    const auto size = static_cast<std::size_t> (end);

    // Tested before the buffer is allocated, so a file that is too large costs no memory.
    if (size > maxBytes)
        throw HostError ("'" + path + "' is " + std::to_string (size) + " bytes, more than the " + std::to_string (maxBytes) + " expected");

    std::vector<std::uint8_t> bytes (size);
    stream.seekg (0);

    // A file that became shorter since it was measured fails here. An empty file passes, since
    // reading zero bytes succeeds, and gives an empty vector.
    if (! stream.read (reinterpret_cast<char*> (bytes.data()), static_cast<std::streamsize> (size)))
        throw HostError ("cannot read all of '" + path + "'");

    return bytes;
}

//==============================================================================
std::string presetScopeName (PresetScope scope)
{
    switch (scope)
    {
        case PresetScope::user:
            return "User";
        case PresetScope::userFactory:
            return "User_Factory";
        case PresetScope::sharedFactory:
            return "Shared_Factory";
    }

    // Reached only for a value that is no enumerator. With no default case, compilers can warn
    // when a new scope is not handled above.
    return "?";
}

PresetOwner readPresetOwner (Steinberg::IPluginFactory& factory)
{
    const auto classes = readClasses (factory);
    // Takes the first effect class, as does the Plugin constructor without a class identifier, so
    // the names belong to the plug-in that constructor creates.
    const auto effect = std::find_if (classes.begin(), classes.end(), [] (const ClassInfo& entry)
                                      { return entry.category == kVstAudioEffectClass; });

    if (effect == classes.end())
        throw HostError ("the module has no audio effect class (category \"" + std::string (kVstAudioEffectClass) + "\")");

    return { readFactoryInfo (factory).vendor, effect->name };
}

// Replaces each unsuitable character with one underscore: "A/B: Synth" becomes "A_B_ Synth". All
// of them are ASCII, so the bytes of a multi-byte UTF-8 character are left alone. Different names
// can end up the same.
std::string presetFolderName (const std::string& name)
{
    const auto notInFolderNames = [] (char c)
    { return std::string_view ("\\*?/:<>|").find (c) != std::string_view::npos; };

    auto folderName = name;
    std::replace_if (folderName.begin(), folderName.end(), notInFolderNames, '_');
    return folderName;
}

namespace
{
#if defined(_WIN32)
std::optional<std::filesystem::path> knownFolder (REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    const auto result = SHGetKnownFolderPath (id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::filesystem::path> folder;

    if (SUCCEEDED (result))
        folder = std::filesystem::path (path);

    // Windows leaves this buffer to the caller whether or not the call succeeded, and freeing null
    // does nothing. The path above holds its own copy by now.
    CoTaskMemFree (path);
    return folder;
}
#else
std::filesystem::path homeFolder()
{
    // An empty HOME counts as unset: joined with ".vst3" it would give a path relative to the
    // working folder.
    if (const auto* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
        return home;

    // The entry lies in storage that a later getpwuid call may overwrite, so the folder is copied
    // into the returned path at once.
    if (const auto* user = getpwuid (getuid()); user != nullptr && user->pw_dir != nullptr)
        return user->pw_dir;

    throw HostError ("cannot tell the user's home folder: HOME is not set");
}
#endif
} // namespace

std::vector<PresetLocation> presetFolders (const PresetOwner& owner)
{
    // Each name is converted before the two are joined, so a slash in one adds no folder level:
    // company "A/B" and plug-in "Synth" give A_B/Synth.
    const auto below = std::filesystem::u8path (presetFolderName (owner.company)) / std::filesystem::u8path (presetFolderName (owner.pluginName));
    std::vector<PresetLocation> folders;

#if defined(_WIN32)
    const std::pair<PresetScope, REFKNOWNFOLDERID> knownFolders[] = { { PresetScope::user, FOLDERID_Documents },
                                                                      { PresetScope::userFactory, FOLDERID_RoamingAppData },
                                                                      { PresetScope::sharedFactory, FOLDERID_ProgramData } };

    // A folder that Windows cannot name is left out, so the result may have fewer than three
    // entries.
    for (const auto& [scope, id] : knownFolders)
        if (const auto folder = knownFolder (id))
            folders.push_back ({ scope, *folder / "VST3 Presets" / below });
#else
    // The user's folder comes first, and findPresetFiles keeps this order. Whether the folders
    // exist is not tested here.
    folders.push_back ({ PresetScope::user, homeFolder() / ".vst3" / "presets" / below });
    folders.push_back ({ PresetScope::sharedFactory, "/usr/share/vst3/presets" / below });
    folders.push_back ({ PresetScope::sharedFactory, "/usr/local/share/vst3/presets" / below });
#endif

    return folders;
}

std::vector<PresetLocation> findPresetFiles (const std::vector<PresetLocation>& folders)
{
    std::vector<PresetLocation> files;

    for (const auto& folder : folders)
    {
        std::vector<std::filesystem::path> paths;
        std::error_code error;

        // Given an error code, the iterator for a missing or unreadable folder equals the end
        // iterator, so such a folder adds no files and throws nothing. Subfolders are not entered,
        // and the extension must match in lower case.
        for (const auto& entry : std::filesystem::directory_iterator (folder.path, error))
            if (entry.path().extension() == ".vstpreset" && entry.is_regular_file (error))
                paths.push_back (entry.path());

        // A directory is listed in no particular order, so sorting makes the result repeatable.
        // Names are compared by their UTF-8 bytes, which puts "Z" before "a", and only within one
        // folder.
        std::sort (paths.begin(), paths.end(), [] (const auto& a, const auto& b)
                   { return a.filename().u8string() < b.filename().u8string(); });

        for (const auto& path : paths)
            files.push_back ({ folder.scope, path });
    }

    return files;
}

} // namespace vst3host
