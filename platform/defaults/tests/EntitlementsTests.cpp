/*
 * Checks entitlement reading together with the container decision built on it, once for the test
 * program itself and otherwise for a bundle or a dictionary made on the spot. Each test holds a
 * TempDefaultsFolder, because a granted containerURL() call creates a real folder, which must land
 * in temporary space. The first test also relies on the test executable carrying a list that names
 * exactly one group.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/defaults/Entitlements.h"
#include "platform/defaults/GroupContainer.h"
#include "platform/defaults/testing/TempDefaultsFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::defaults::Entitlements;
using platform::defaults::testing::TempDefaultsFolder;
namespace GroupContainer = platform::defaults::GroupContainer;
using platform::foundation::Bundle;
using platform::foundation::PlistArray;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistFormat;
using platform::foundation::PlistValue;

TEST(EntitlementsTests, TheRunningProgramGetsOnlyTheContainersItIsEntitledTo) {
    TempDefaultsFolder folder;
    EXPECT_EQ(Entitlements::main().applicationGroups(),
              std::vector<std::string>{"group.test.entitled"});

    // Nothing has made the folder yet, so this call has to create it, and the mode checked below
    // is the one the call sets.
    const auto container = GroupContainer::containerURL("group.test.entitled");
    ASSERT_TRUE(container);
    EXPECT_EQ(*container, folder.containers() / "group.test.entitled");
    struct stat st {};
    ASSERT_EQ(::stat(container->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_FALSE(GroupContainer::containerURL("group.test.other"));
    // Refusal has to come before creation: a nullopt that still left a folder behind would fail
    // here.
    EXPECT_FALSE(fs::exists(folder.containers() / "group.test.other"));
}

TEST(EntitlementsTests, BundleDirectoriesCarryThemInTheirResources) {
    TempDefaultsFolder folder;
    const fs::path bundle = folder.root() / "Probe.appex";
    fs::create_directories(bundle / "Contents" / "Resources");
    PlistValue(PlistDictionary{{"CFBundleIdentifier", PlistValue("test.probe")}})
        .writeFile(bundle / "Contents" / "Info.plist", PlistFormat::xml);
    // With an Info.plist but no entitlement list yet, the result is empty and not an error.
    EXPECT_TRUE(Entitlements::forBundle(Bundle(bundle)).values().empty());

    const fs::path file = bundle / "Contents" / "Resources" / "entitlements.plist";
    // The 7 between two group names shows that an element of the wrong kind is skipped and that
    // reading goes on to "group.b" after it.
    PlistValue(
        PlistDictionary{
            {"com.apple.security.application-groups",
             PlistValue(PlistArray{PlistValue("group.a"), PlistValue(7), PlistValue("group.b")})},
        })
        .writeFile(file, PlistFormat::xml);
    // The list is read afresh here, so the file written since the previous forBundle() call is
    // seen.
    const Entitlements entitlements = Entitlements::forBundle(Bundle(bundle));
    EXPECT_EQ(entitlements.applicationGroups(), (std::vector<std::string>{"group.a", "group.b"}));
    EXPECT_TRUE(GroupContainer::containerURL("group.b", entitlements));
    EXPECT_FALSE(GroupContainer::containerURL("group.c", entitlements));

    // A damaged list entitles to nothing rather than failing the program.
    { std::ofstream(file) << "<plist><dict><key>"; }
    // The stream above is a temporary that closes at the end of its statement, so the broken text
    // is on disk before this read.
    EXPECT_TRUE(Entitlements::forBundle(Bundle(bundle)).applicationGroups().empty());
}

TEST(EntitlementsTests, GroupNamesThatCannotBeFolders) {
    TempDefaultsFolder folder;
    // The entitlements list all three names, so the entitlement check would let them through and a
    // refusal can come from the name check alone.
    const Entitlements entitlements(PlistDictionary{
        {"com.apple.security.application-groups",
         PlistValue(PlistArray{PlistValue(".."), PlistValue("a/b"), PlistValue("")})},
    });
    for (const char* name : {"..", "a/b", ""})
        EXPECT_FALSE(GroupContainer::containerURL(name, entitlements)) << name;
}

}  // namespace
