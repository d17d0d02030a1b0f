/*
 * Checks the property lists embedded as ELF sections in the built daemon. Two tests read a section
 * with the project's own reader, parse it and compare keys and values, and one of them also opens
 * the executable as a bundle. The third extracts the launchd section with objcopy and compares it
 * with the source file, so its result does not rest on that reader.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/bundle/Bundle.h"
#include "platform/foundation/bundle/ElfSections.h"
#include "platform/foundation/plist/PropertyList.h"

namespace {

using platform::foundation::PlistValue;

// Throws when the section is missing; GoogleTest reports the exception as a failure of the calling
// test, so callers need no check of their own.
PlistValue section(std::string_view name) {
    auto bytes = platform::foundation::readElfSection(BM_TEST_DAEMON, std::string(name));
    if (!bytes) throw std::runtime_error("no section " + std::string(name));
    return PlistValue::parse(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
}

TEST(SentinelExecutable, CarriesItsLaunchdDescriptionInOrder) {
    const PlistValue launchd = section(platform::foundation::kLaunchdPlistSectionName);
    const auto* dict = launchd.dictionary();
    ASSERT_TRUE(dict);
    // Compares vectors, so the order counts as well as the names: RunAtLoad before KeepAlive would
    // fail.
    EXPECT_EQ(dict->keys(),
              (std::vector<std::string>{"Label", "AssociatedBundleIdentifiers", "BundleProgram",
                                        "KeepAlive", "RunAtLoad", "MachServices",
                                        "StandardErrorPath", "StandardOutPath"}));
    EXPECT_EQ(*launchd.find("Label")->string(), "brindlemesh.nwk.indie.bmsentineld");
    // Asserted and not just expected, because element 0 is read next.
    ASSERT_EQ(launchd.find("AssociatedBundleIdentifiers")->array()->size(), 1u);
    EXPECT_EQ(*launchd.find("AssociatedBundleIdentifiers")->array()->at(0).string(),
              "brindlemesh.nwk.indie");
    EXPECT_EQ(*launchd.find("BundleProgram")->string(),
              "Contents/Library/LaunchDaemons/bmsentineld");
    EXPECT_TRUE(*launchd.find("KeepAlive")->boolean());
    EXPECT_TRUE(*launchd.find("RunAtLoad")->boolean());
    const auto* services = launchd.find("MachServices")->dictionary();
    ASSERT_TRUE(services);
    EXPECT_EQ(services->keys(), std::vector<std::string>{"brindlemesh.nwk.indie.bmsentineld"});
    // A root daemon does not write to fixed names in world-writable /tmp.
    EXPECT_EQ(*launchd.find("StandardErrorPath")->string(), "/var/log/bmsentineld.err");
    EXPECT_EQ(*launchd.find("StandardOutPath")->string(), "/var/log/bmsentineld.out");
}

TEST(SentinelExecutable, CarriesItsInfoPlistAndItsBundleReadsIt) {
    const PlistValue info = section(platform::foundation::kInfoPlistSectionName);
    EXPECT_EQ(*info.find("CFBundleDisplayName")->string(), "bmsentineld");
    EXPECT_EQ(*info.find("CFBundleInfoDictionaryVersion")->string(), "6.0");
    EXPECT_EQ(*info.find("CFBundleIdentifier")->string(), "brindlemesh.nwk.indie.bmsentineld");
    EXPECT_EQ(*info.find("brindlemesh.nwk.macos.app_group_id")->string(),
              "Q8H2K6N4R0.group.brindlemesh.nwk.indie");
    // For these keys any non-empty text passes, so a new version number does not break the test.
    for (const char* key : {"CFBundleDevelopmentRegion", "CFBundleExecutable", "CFBundleName",
                            "CFBundlePackageType", "CFBundleShortVersionString", "CFBundleVersion",
                            "LSMinimumSystemVersion", "NSHumanReadableCopyright"}) {
        // Must stop the test on a missing key, since the next line dereferences the result.
        ASSERT_TRUE(info.find(key)) << key;
        EXPECT_FALSE(info.find(key)->string()->empty()) << key;
    }
    // Goes through Bundle and not the section helper, so both routes have to arrive at the same
    // identifier.
    const auto bundle = platform::foundation::Bundle::forExecutable(BM_TEST_DAEMON);
    EXPECT_EQ(bundle.bundleIdentifier(), "brindlemesh.nwk.indie.bmsentineld");
}

TEST(SentinelExecutable, StandardElfToolsReadTheSameDescription) {
    // The process ID keeps test processes that run at the same time from writing the same file.
    const std::string out = testing::TempDir() + "launchd-" + std::to_string(getpid()) + ".plist";
    // The section goes to the file named after --dump-section. The ordinary output is sent to
    // /dev/null because objcopy given a single file name rewrites its input, which here is the
    // daemon under test.
    const std::string cmd = std::string("objcopy -O binary --only-section=__launchd_plist --dump-section __launchd_plist='") +
                            out + "' '" + BM_TEST_DAEMON + "' /dev/null";
    // The status is also nonzero when the shell finds no objcopy, so the tool is needed for this
    // test to pass.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::ifstream source(BM_TEST_LAUNCHD_PLIST, std::ios::binary);
    std::stringstream expected;
    expected << source.rdbuf();
    // Byte for byte: a list with the same content but other spacing fails.
    EXPECT_EQ(s.str(), expected.str());
}

}  // namespace
