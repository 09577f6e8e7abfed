// The factory and its two classes, as a host reads them from the module.

#include "HostTestSupport.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstring>

namespace hosttest
{
namespace
{
using namespace Steinberg;

// Packs four characters into one word, the first in the most significant byte: "Tvrn" gives
// 0x5476726E. The parameter is a reference to an array of five, so only a four-letter literal with
// its terminator compiles.
std::uint32_t fourCharCode (const char (&code)[5])
{
    // Plain char may be signed, so each character becomes unsigned before it is widened; a
    // negative one would otherwise fill the higher bytes with ones. Widening before the shift
    // keeps the shift by 24 out of signed arithmetic.
    return (static_cast<std::uint32_t> (static_cast<unsigned char> (code[0])) << 24)
           | (static_cast<std::uint32_t> (static_cast<unsigned char> (code[1])) << 16)
           | (static_cast<std::uint32_t> (static_cast<unsigned char> (code[2])) << 8)
           | static_cast<std::uint32_t> (static_cast<unsigned char> (code[3]));
}

/** The 16 bytes of a class identifier on this platform: outside Windows the SDK
    keeps the four words in reading order, most significant byte first. */
std::array<std::uint8_t, 16> identifierBytes (const std::array<std::uint32_t, 4>& words)
{
#if _WIN32
    // Windows keeps COM's GUID layout: the first word and the two halves of the
    // second least significant byte first, then the last two words in reading order.
    static_assert (COM_COMPATIBLE, "Windows modules use the COM identifier layout");

    std::array<std::uint8_t, 16> bytes {};
    // With 0xABCDEF01 and 0x9182FAEB the parts are 0xABCDEF01, 0x9182 and 0xFAEB, stored as 01 EF
    // CD AB, 82 91 and EB FA.
    const std::uint32_t littleEndianParts[] = { words[0], words[1] >> 16, words[1] & 0xffffu };
    const std::size_t partSizes[] = { 4, 2, 2 };

    // The step reads the size of the part just written before it moves to the next part, so the
    // parts start at bytes 0, 4 and 6.
    for (std::size_t part = 0, at = 0; part < 3; at += partSizes[part++])
        for (std::size_t byte = 0; byte < partSizes[part]; ++byte)
            bytes[at + byte] = static_cast<std::uint8_t> (littleEndianParts[part] >> (8 * byte));

    // Bytes 8 to 15: the shift falls from 24 to 0, which puts the most significant byte first.
    for (std::size_t word = 2; word < 4; ++word)
        for (std::size_t byte = 0; byte < 4; ++byte)
            bytes[word * 4 + byte] = static_cast<std::uint8_t> (words[word] >> (24 - 8 * byte));

    return bytes;
#else
    // Stops the build, not just a test, if the SDK is set to a layout other than the one written
    // below.
    static_assert (! COM_COMPATIBLE, "these tests expect the non-COM identifier layout of Linux");

    std::array<std::uint8_t, 16> bytes {};

    // 0xABCDEF01 becomes AB CD EF 01.
    for (std::size_t word = 0; word < 4; ++word)
        for (std::size_t byte = 0; byte < 4; ++byte)
            bytes[word * 4 + byte] = static_cast<std::uint8_t> (words[word] >> (24 - 8 * byte));

    return bytes;
#endif
}

// Copies an identifier into an array that compares by value. A TUID parameter is really a pointer,
// so comparing two directly would compare addresses, and the size has to be given as 16.
std::array<std::uint8_t, 16> bytesOf (const TUID id)
{
    std::array<std::uint8_t, 16> bytes {};
    std::memcpy (bytes.data(), id, 16);
    return bytes;
}

TEST (HostFactory, FactoryInformation)
{
    const auto info = vst3host::readFactoryInfo (module().factory());

    EXPECT_EQ (info.vendor, "Tovrin Studios");
    EXPECT_EQ (info.url, "");
    EXPECT_EQ (info.email, "");
    // The whole value is compared, so an additional flag fails here as well.
    EXPECT_EQ (info.flags, 16) << "Unicode strings only";
}

TEST (HostFactory, OffersTheRichestClassInformation)
{
    // The smart pointer asks the factory for the interface and stays empty if it is not offered.
    FUnknownPtr<IPluginFactory3> factory3 (&module().factory());
    EXPECT_TRUE (factory3) << "the factory should answer IPluginFactory3 (Unicode class information)";

    const auto classes = vst3host::readClasses (module().factory());

    for (const auto& entry : classes)
        EXPECT_EQ (entry.infoLevel, 3) << entry.category;
}

TEST (HostFactory, ExactlyTwoClassesComponentFirst)
{
    const auto classes = vst3host::readClasses (module().factory());

    // An assertion, because the lines below index both entries.
    ASSERT_EQ (classes.size(), 2u);
    EXPECT_EQ (classes[0].category, "Audio Module Class");
    EXPECT_EQ (classes[1].category, "Component Controller Class");
}

struct ClassCase
{
    const char* name;
    std::size_t index;
    const char* category;
    // The four words in reading order, independent of the platform's byte layout.
    std::array<std::uint32_t, 4> identifier;
};

class HostFactoryClass : public ::testing::TestWithParam<ClassCase>
{
};

// Runs once for each ClassCase and finds the class by its position, so the order in which the
// factory lists its classes matters.
TEST_P (HostFactoryClass, DescribesTheClass)
{
    const auto& expected = GetParam();
    const auto classes = vst3host::readClasses (module().factory());
    ASSERT_GT (classes.size(), expected.index);
    const auto& entry = classes[expected.index];

    EXPECT_EQ (entry.category, expected.category);
    EXPECT_EQ (entry.name, "Sonavel Studio FX");
    EXPECT_EQ (entry.subCategories, "Fx");
    EXPECT_EQ (entry.vendor, "Tovrin Studios");
    EXPECT_EQ (entry.version, "1.0.0");
    // The SDK that JUCE 7.0.5 bundles reports itself as 3.7.2.
    EXPECT_EQ (entry.sdkVersion, "VST 3.7.2");
    // The constant comes from the SDK headers these tests are built with, so those headers and the
    // module must agree on the version.
    EXPECT_EQ (entry.sdkVersion, kVstVersionString);
    // The largest int32, which the SDK calls kManyInstances: a host may create as many instances
    // as it likes.
    EXPECT_EQ (entry.cardinality, 0x7FFFFFFF);
    EXPECT_EQ (entry.classFlags, 0u);

    EXPECT_EQ (bytesOf (entry.cid), identifierBytes (expected.identifier));

    // Reads the same identifier back through the SDK's own conversion, which undoes the platform's
    // layout. This checks the words without relying on identifierBytes.
    std::uint32_t words[4] {};
    FUID::fromTUID (entry.cid).to4Int (words[0], words[1], words[2], words[3]);
    EXPECT_EQ (words[0], expected.identifier[0]);
    EXPECT_EQ (words[1], expected.identifier[1]);
    EXPECT_EQ (words[2], expected.identifier[2]);
    EXPECT_EQ (words[3], expected.identifier[3]);
}

// The two identifiers differ only in their second word. The last argument names each case in the
// test output, where names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P (
    Classes,
    HostFactoryClass,
    ::testing::Values (
        ClassCase { "ProcessorComponent", 0, "Audio Module Class", { 0xABCDEF01, 0x9182FAEB, fourCharCode ("Tvrn"), fourCharCode ("Snvl") } },
        ClassCase { "EditController", 1, "Component Controller Class", { 0xABCDEF01, 0x1234ABCD, fourCharCode ("Tvrn"), fourCharCode ("Snvl") } }),
    [] (const auto& info)
    { return std::string (info.param.name); });

TEST (HostFactory, OlderClassInformationAgrees)
{
    // Hosts that only know IPluginFactory or IPluginFactory2 see the same class.
    auto& factory = module().factory();
    FUnknownPtr<IPluginFactory2> factory2 (&factory);
    ASSERT_TRUE (factory2);

    const auto classes = vst3host::readClasses (factory);

    // The factory's index also selects the entry in classes, so both must list the classes in the
    // same order.
    for (int32 index = 0; index < factory.countClasses(); ++index)
    {
        PClassInfo info {};
        ASSERT_EQ (factory.getClassInfo (index, &info), kResultOk);
        // The fields are character arrays, so they are compared as text rather than by address.
        EXPECT_STREQ (info.name, "Sonavel Studio FX");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (bytesOf (info.cid), bytesOf (classes[static_cast<std::size_t> (index)].cid));

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_STREQ (info2.subCategories, "Fx");
        EXPECT_STREQ (info2.vendor, "Tovrin Studios");
        EXPECT_STREQ (info2.version, "1.0.0");
    }
}

TEST (HostFactory, ComponentNamesItsControllerAndIsNotOne)
{
    const auto plugin = makePlugin();
    const auto classes = vst3host::readClasses (module().factory());
    ASSERT_EQ (classes.size(), 2u);

    TUID controllerClass {};
    // A host creates the controller from the identifier the component returns here, so it must
    // match the factory's second class.
    ASSERT_EQ (plugin->component().getControllerClassId (controllerClass), kResultOk);
    EXPECT_EQ (bytesOf (controllerClass), bytesOf (classes[1].cid));

    EXPECT_FALSE (plugin->componentAs<Vst::IEditController>()) << "the component is not its own controller";
}

TEST (HostFactory, InstancesShareNothing)
{
    // Two instances: a parameter change in one leaves the other at its default.
    const auto first = makePlugin();
    const auto second = makePlugin();
    const auto carrier = parameterNumber ("carrier");

    first->controller().setParamNormalized (carrier, 0.75);
    // 0.75 is exact in binary, so it can be compared without a tolerance.
    EXPECT_EQ (first->controller().getParamNormalized (carrier), 0.75);
    EXPECT_EQ (second->controller().getParamNormalized (carrier), normalisedValue (parameterRow ("carrier"), parameterRow ("carrier").defaultValue));
}

} // namespace
} // namespace hosttest
