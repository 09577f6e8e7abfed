// What a Windows host sees of the module file itself: its entry points, the class
// identifiers in COM byte order, and its version resource. Built into the
// host-level tests of the Windows build and run under Wine.

#include "HostTestSupport.h"
#include "VersionResource.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace hosttest
{
namespace
{
using namespace Steinberg;

std::wstring toWide (const std::string& text)
{
    // The first call, with no buffer, only returns the length needed. The size is passed
    // explicitly, so no terminating NUL is counted or written; the wstring supplies its own.
    const auto length = MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0);
    std::wstring wide (static_cast<std::size_t> (std::max (length, 0)), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), wide.data(), length);
    return wide;
}

/** A reference of our own to the module DLL, besides the one the host holds. */
class ModuleReference
{
public:
    // LoadLibraryW counts references, so a module the host has already loaded stays loaded until
    // both have freed it. A failed load leaves the handle null, which users of this class check
    // through get().
    ModuleReference() : handle (LoadLibraryW (toWide (vst3host::findModuleBinary (bundlePath())).c_str())) {}
    ~ModuleReference()
    {
        if (handle != nullptr)
            FreeLibrary (handle);
    }

    // A copy would free the same reference twice.
    ModuleReference (const ModuleReference&) = delete;
    ModuleReference& operator= (const ModuleReference&) = delete;

    HMODULE get() const { return handle; }

    template <typename Function>
    Function entryPoint (const char* name) const
    {
        // A missing name gives null, so callers test the result before calling it. Nothing checks
        // Function against the real export: its signature and calling convention must be right.
        // The step through void* avoids compiler warnings about casts between unrelated function
        // types.
        return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (handle, name)));
    }

private:
    HMODULE handle;
};

using EntryFunction = bool (PLUGIN_API*)();
using GetFactoryFunction = IPluginFactory*(PLUGIN_API*) ();

/** The names in the loaded image's export directory, and how many functions it
    exports in all (by name or by ordinal only). */
struct Exports
{
    std::vector<std::string> names;
    DWORD numberOfFunctions = 0;
};

// Walks the PE headers in memory. An HMODULE is the address the image is loaded at, and the
// addresses in the headers are relative to it, so each is added to base. This holds for a module
// mapped as an image, not for the plain bytes of its file. Names are copied, so the result may
// outlive the module.
Exports readExports (HMODULE module)
{
    const auto* base = reinterpret_cast<const std::uint8_t*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];

    Exports result;

    if (entry.VirtualAddress == 0 || entry.Size == 0)
        return result;

    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (base + entry.VirtualAddress);
    // A name takes two steps: AddressOfNames locates an array of offsets, and each offset locates
    // a NUL-terminated string.
    const auto* nameOffsets = reinterpret_cast<const DWORD*> (base + directory->AddressOfNames);

    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        result.names.emplace_back (reinterpret_cast<const char*> (base + nameOffsets[i]));

    // Counts the slots of the address table, including those that have an ordinal but no name.
    result.numberOfFunctions = directory->NumberOfFunctions;
    return result;
}

//==============================================================================
TEST (WindowsModule, LivesWhereAWindowsHostLooks)
{
    const auto binary = vst3host::findModuleBinary (bundlePath());
    const std::string expectedEnd = "Sonavel Studio FX.vst3/Contents/x86_64-win/Sonavel Studio FX.vst3";

    // Asserted first because the unsigned subtraction below would wrap around for a shorter path.
    ASSERT_GE (binary.size(), expectedEnd.size());
    EXPECT_EQ (binary.substr (binary.size() - expectedEnd.size()), expectedEnd);
}

TEST (WindowsModule, ExportsExactlyTheThreeEntryPoints)
{
    const ModuleReference dll;
    ASSERT_NE (dll.get(), nullptr);

    auto exports = readExports (dll.get());
    std::sort (exports.names.begin(), exports.names.end());

    EXPECT_EQ (exports.names, (std::vector<std::string> { "ExitDll", "GetPluginFactory", "InitDll" }));
    // Three names alone would not rule out a nameless fourth function; that would raise this count
    // to 4.
    EXPECT_EQ (exports.numberOfFunctions, 3u) << "no exports by ordinal only";
}

TEST (WindowsModule, InitDllAndExitDllSucceed)
{
    // Keeps the module mapped for the whole test: the entry points fetched below are valid only
    // while it stays loaded.
    const ModuleReference dll;
    ASSERT_NE (dll.get(), nullptr);

    const auto initDll = dll.entryPoint<EntryFunction> ("InitDll");
    const auto exitDll = dll.entryPoint<EntryFunction> ("ExitDll");
    const auto getFactory = dll.entryPoint<GetFactoryFunction> ("GetPluginFactory");
    ASSERT_NE (initDll, nullptr);
    ASSERT_NE (exitDll, nullptr);
    ASSERT_NE (getFactory, nullptr);

    // A host may enter and leave the module more than once while it stays loaded.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (initDll());

        auto* factory = getFactory();
        ASSERT_NE (factory, nullptr);
        EXPECT_EQ (factory->countClasses(), 2);
        // The caller owns the reference that GetPluginFactory returned, and gives it back before
        // ExitDll ends the round.
        factory->release();

        EXPECT_TRUE (exitDll());
    }
}

//==============================================================================
/** A class identifier as it lies in memory on Windows, written out byte by byte. */
struct ComIdentifierCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::size_t index;
    const char* category;
    std::array<std::uint8_t, 16> bytes;
};

class WindowsClassIdentifier : public ::testing::TestWithParam<ComIdentifierCase>
{
};

// As a parameter, a TUID is only a pointer, so the length comes from the array. Unsigned bytes
// match the expected tables, where values such as 0xEF do not fit a signed char.
std::array<std::uint8_t, 16> bytesOf (const TUID id)
{
    std::array<std::uint8_t, 16> bytes {};
    std::memcpy (bytes.data(), id, bytes.size());
    return bytes;
}

TEST_P (WindowsClassIdentifier, HasTheComByteLayout)
{
    const auto& expected = GetParam();
    const auto classes = vst3host::readClasses (module().factory());
    ASSERT_EQ (classes.size(), 2u);

    const auto& entry = classes[expected.index];
    EXPECT_EQ (entry.category, expected.category);
    EXPECT_EQ (entry.name, "Sonavel Studio FX");
    EXPECT_EQ (bytesOf (entry.cid), expected.bytes);

    // The factory's other class-information calls give the same 16 bytes.
    PClassInfo info {};
    ASSERT_EQ (module().factory().getClassInfo (static_cast<int32> (expected.index), &info), kResultOk);
    EXPECT_EQ (bytesOf (info.cid), expected.bytes);
}

// COM keeps the first 32-bit field and the next two 16-bit fields of an identifier low byte first,
// and the last eight bytes in plain order: a first field of 0x12345678 would lie as 78 56 34 12.
// Each case's index must follow the factory's own order of classes.
INSTANTIATE_TEST_SUITE_P (
    Classes,
    WindowsClassIdentifier,
    ::testing::Values (
        ComIdentifierCase { "ProcessorComponent", 0, "Audio Module Class", { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 'T', 'v', 'r', 'n', 'S', 'n', 'v', 'l' } },
        ComIdentifierCase { "EditController", 1, "Component Controller Class", { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'T', 'v', 'r', 'n', 'S', 'n', 'v', 'l' } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (WindowsClassIdentifier, ComponentNamesItsControllerInComLayout)
{
    const auto plugin = makePlugin();

    TUID controllerClass {};
    ASSERT_EQ (plugin->component().getControllerClassId (controllerClass), kResultOk);

    // The same bytes as in the EditController case above, and the two must change together: a host
    // creates the controller from the class the component names here.
    const std::array<std::uint8_t, 16> expected { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 'T', 'v', 'r', 'n', 'S', 'n', 'v', 'l' };
    EXPECT_EQ (bytesOf (controllerClass), expected);
}

//==============================================================================
/** The module's version resource as Windows keeps it (RT_VERSION, ID 1). */
VersionResource loadedVersionResource()
{
    // Must live until the bytes are copied into the vector at the end, because data points into
    // the loaded image.
    const ModuleReference dll;

    if (dll.get() == nullptr)
        throw std::runtime_error ("the module does not load");

    auto* resource = FindResourceW (dll.get(), MAKEINTRESOURCEW (VS_VERSION_INFO), MAKEINTRESOURCEW (16 /* RT_VERSION */));

    if (resource == nullptr)
        throw std::runtime_error ("the module has no version resource");

    const auto size = SizeofResource (dll.get(), resource);
    const auto* data = static_cast<const std::uint8_t*> (LockResource (LoadResource (dll.get(), resource)));

    if (data == nullptr || size == 0)
        throw std::runtime_error ("the version resource cannot be read");

    return parseVersionResource (std::vector<std::uint8_t> (data, data + size));
}

TEST (WindowsVersionResource, FixedNumbersSayVersion1000OfADll)
{
    const auto resource = loadedVersionResource();
    std::cout << describe (resource);

    EXPECT_EQ (resource.key, u"VS_VERSION_INFO");
    ASSERT_TRUE (resource.fixed.has_value()) << "no VS_FIXEDFILEINFO";

    struct Field
    {
        const char* name;
        std::uint32_t actual, expected;
    };

    const auto& fixed = *resource.fixed;
    const Field fields[] = {
        { "signature", fixed.signature, 0xFEEF04BDu },
        { "file version, high word pair (1.0)", fixed.fileVersionMS, 0x00010000u },
        { "file version, low word pair (0.0)", fixed.fileVersionLS, 0x00000000u },
        { "product version, high word pair (1.0)", fixed.productVersionMS, 0x00010000u },
        { "product version, low word pair (0.0)", fixed.productVersionLS, 0x00000000u },
        { "file type (VFT_DLL)", fixed.fileType, 2u },
        { "file flags", fixed.fileFlags, 0u },
    };

    // Expectations rather than assertions, so that one run reports each field that differs.
    for (const auto& field : fields)
        EXPECT_EQ (field.actual, field.expected) << field.name;
}

TEST (WindowsVersionResource, OneUsEnglishStringTableWithExactlyFiveStrings)
{
    const auto resource = loadedVersionResource();

    ASSERT_EQ (resource.stringTables.size(), 1u);
    // The key is the language and the code page in four hex digits each: 0409, and 04E4, which is
    // 1252 in decimal. The Translation test below expects the same pair as numbers.
    EXPECT_EQ (resource.stringTables[0].key, u"040904E4") << "U.S. English, code page 1252";

    const std::map<std::u16string, std::u16string> expected {
        { u"CompanyName", u"Tovrin Studios" },
        { u"FileDescription", u"Sonavel Studio FX" },
        { u"FileVersion", u"1.0.0" },
        { u"ProductName", u"Sonavel Studio FX" },
        { u"ProductVersion", u"1.0.0" },
    };

    std::map<std::u16string, std::u16string> actual;

    for (const auto& [name, value] : resource.stringTables[0].strings)
    {
        // The map keeps one value per name, so a duplicate has to be caught before the assignment
        // overwrites the first.
        EXPECT_EQ (actual.count (name), 0u) << "string " << toUtf8 (name) << " appears twice";
        actual[name] = value;
    }

    EXPECT_EQ (actual.size(), expected.size());

    for (const auto& [name, value] : expected)
    {
        const auto found = actual.find (name);

        if (found == actual.end())
            ADD_FAILURE() << "no string " << toUtf8 (name);
        else
            EXPECT_EQ (toUtf8 (found->second), toUtf8 (value)) << toUtf8 (name);
    }

    // The loop above finds missing or wrong strings; this one names the extra ones, which the size
    // check only counts.
    for (const auto& [name, value] : actual)
        EXPECT_EQ (expected.count (name), 1u) << "unexpected string " << toUtf8 (name) << " = " << toUtf8 (value);
}

TEST (WindowsVersionResource, TranslationIsUsEnglishCodePage1252)
{
    const auto resource = loadedVersionResource();

    // Guards the indexing below, and fails if a second language is added.
    ASSERT_EQ (resource.translations.size(), 1u);
    EXPECT_EQ (resource.translations[0].first, 0x0409) << "language";
    EXPECT_EQ (resource.translations[0].second, 1252) << "code page";
}

} // namespace
} // namespace hosttest
