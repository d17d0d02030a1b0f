/*
 * Exercises UserDefaults through real property-list files: storage and removal, domain names,
 * conversions on reading, precedence of managed values, and behaviour on corrupt or unwritable
 * storage. Each test first creates a TempDefaultsFolder, so its files start out absent and do not
 * mix with those of other tests. Most checks go through the public getters; some read or plant
 * files directly, which ties them to the "<domain>.plist" naming.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/testing/TempDefaultsFolder.h"
#include "platform/foundation/bundle/ProcessInfo.h"

namespace {

namespace fs = std::filesystem;
using platform::defaults::UserDefaults;
using platform::defaults::testing::TempDefaultsFolder;
using platform::foundation::PlistArray;
using platform::foundation::PlistData;
using platform::foundation::PlistDate;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistFormat;
using platform::foundation::PlistValue;

// Opens a suite that is expected to exist. Pass only acceptable names, because the optional is
// dereferenced even after the expectation fails; an ASSERT is not possible here, as it needs a
// function returning void.
UserDefaults suite(std::string_view name) {
    auto defaults = UserDefaults::withSuiteName(name);
    EXPECT_TRUE(defaults.has_value()) << name;
    return *defaults;
}

TEST(UserDefaultsTests, StoresEveryKindInOneFilePerDomainAndRemovesKeys) {
    TempDefaultsFolder folder;
    UserDefaults defaults = suite("test.kinds");
    defaults.set("bool", true);
    defaults.set("int", -42);
    defaults.set("real", 2.5);
    defaults.set("string", "text");
    defaults.set("data", PlistData{0, 1, 255});
    defaults.set("date", PlistDate{1000.5});
    defaults.set("array", PlistArray{PlistValue("a"), PlistValue(1)});
    defaults.set("dict", PlistDictionary{{"k", PlistValue("v")}});

    EXPECT_EQ(defaults.path(), folder.preferences() / "test.kinds.plist");
    ASSERT_TRUE(fs::exists(defaults.path()));
    const PlistValue onDisk = PlistValue::readFile(defaults.path());
    // Fatal on failure, since the next line dereferences the pointer.
    ASSERT_TRUE(onDisk.dictionary());
    // One top-level entry for each of the eight keys set above; the nested "k" does not count.
    EXPECT_EQ(onDisk.dictionary()->size(), 8u);

    // A fresh object of the same domain reads what the first wrote.
    UserDefaults again = suite("test.kinds");
    EXPECT_TRUE(again.boolean("bool"));
    EXPECT_EQ(again.integer("int"), -42);
    EXPECT_DOUBLE_EQ(again.real("real"), 2.5);
    EXPECT_EQ(again.string("string"), "text");
    EXPECT_EQ(again.data("data"), (PlistData{0, 1, 255}));
    EXPECT_EQ(again.date("date"), PlistDate{1000.5});
    EXPECT_EQ(again.array("array")->size(), 2u);
    EXPECT_EQ(again.dictionary("dict"), (PlistDictionary{{"k", PlistValue("v")}}));
    EXPECT_FALSE(again.object("missing"));

    // Removing through one object must show through the other, so neither may go on answering from
    // a stale copy of the domain.
    again.removeObject("string");
    EXPECT_FALSE(defaults.object("string"));
    EXPECT_TRUE(defaults.object("int"));

    // Other domains are other files.
    EXPECT_FALSE(suite("test.other").object("int"));
}

TEST(UserDefaultsTests, StandardDefaultsUseTheProcessNameWithoutABundleIdentifier) {
    TempDefaultsFolder folder;
    EXPECT_EQ(UserDefaults::standard().domain(),
              platform::foundation::ProcessInfo::processInfo().processName());
    // No suite name at all means the standard domain, unlike the empty name, which is refused in
    // the next test.
    EXPECT_EQ(UserDefaults::withSuiteName(std::nullopt)->domain(),
              UserDefaults::standard().domain());
}

TEST(UserDefaultsTests, RefusedSuiteNames) {
    TempDefaultsFolder folder;
    // The global domain is reserved, and the rest are unfit as file names: since a domain becomes
    // "<name>.plist", "../escape" would land outside the preferences folder.
    for (const char* name : {"NSGlobalDomain", "", ".", "..", "a/b", "../escape"})
        EXPECT_FALSE(UserDefaults::withSuiteName(std::string_view(name)).has_value()) << name;
    // The own domain as a suite is only the standard defaults again.
    const std::string own = UserDefaults::standard().domain();
    EXPECT_EQ(UserDefaults::withSuiteName(own)->path(), UserDefaults::standard().path());
}

TEST(UserDefaultsTests, BooleanReadingOfStoredObjects) {
    TempDefaultsFolder folder;
    UserDefaults defaults = suite("test.bools");
    // Numbers are true when non-zero, and 0.25 shows that a real is not first truncated to an
    // integer. Strings go by their beginning: leading blanks are skipped, "-007" has a non-zero
    // digit after its sign and zeros, and "00" has none. Data, dates, arrays and dictionaries read
    // as false whatever they contain.
    const struct {
        PlistValue stored;
        bool expected;
    } cases[] = {
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {-3, true},
        {1.0, true},
        {0.0, false},
        {0.25, true},
        {"true", true},
        {"YES", true},
        {"yes", true},
        {"1", true},
        {"TRUE", true},
        {"false", false},
        {"NO", false},
        {"0", false},
        {"  y", true},
        {"-007", true},
        {"00", false},
        {"abc", false},
        {"", false},
        {PlistData{1}, false},
        {PlistDate{1}, false},
        {PlistArray{PlistValue(true)}, false},
        {PlistDictionary{}, false},
    };
    for (const auto& c : cases) {
        // The same key is reused, so each case also replaces a value that is often of another
        // kind.
        defaults.set("flag", c.stored);
        EXPECT_EQ(defaults.boolean("flag"), c.expected) << c.stored.typeName();
    }
    EXPECT_FALSE(defaults.boolean("absent"));
}

TEST(UserDefaultsTests, StringAndStringArrayReadings) {
    TempDefaultsFolder folder;
    UserDefaults defaults = suite("test.strings");
    defaults.set("n", 123);
    defaults.set("r", 1.5);
    defaults.set("d", PlistData{1});
    defaults.set("ok", PlistArray{PlistValue("a"), PlistValue("b")});
    defaults.set("empty", PlistArray{});
    defaults.set("mixed", PlistArray{PlistValue("a"), PlistValue(1)});
    // Numbers are turned into text on reading, while data is not.
    EXPECT_EQ(defaults.string("n"), "123");
    EXPECT_EQ(defaults.string("r"), "1.5");
    EXPECT_FALSE(defaults.string("d"));
    EXPECT_EQ(defaults.stringArray("ok"), (std::vector<std::string>{"a", "b"}));
    // An empty array gives a present but empty list, which callers can tell from the absent result
    // of the cases below.
    EXPECT_EQ(defaults.stringArray("empty"), std::vector<std::string>{});
    // One element that is not a string rejects the whole array; the strings in it are not returned
    // alone.
    EXPECT_FALSE(defaults.stringArray("mixed"));
    EXPECT_FALSE(defaults.stringArray("n"));
    EXPECT_FALSE(defaults.stringArray("absent"));
}

TEST(UserDefaultsTests, ManagedValuesAreForcedAndWinOverStoredAndRegisteredOnes) {
    TempDefaultsFolder folder;
    UserDefaults defaults = suite("test.managed");
    // "registered" exists only in this layer, while "both" is stored as well, so the two keys show
    // a fallback and an override.
    defaults.registerDefaults({{"registered", PlistValue("r")}, {"both", PlistValue("r")}});
    defaults.set("both", "stored");
    defaults.set("forcedKey", "stored");
    EXPECT_EQ(defaults.string("registered"), "r");
    EXPECT_EQ(defaults.string("both"), "stored");
    EXPECT_FALSE(defaults.objectIsForced("forcedKey"));

    // The managed file appears only after the object has been created and read from, so the checks
    // below also require that a live object notices it.
    fs::create_directories(folder.managed());
    PlistValue(PlistDictionary{
                   {"forcedKey", PlistValue("admin")},
                   {"com.apple.configuration.managed",
                    PlistValue(PlistDictionary{{"ForceEnabled", PlistValue(true)}})},
               })
        .writeFile(folder.managed() / "test.managed.plist", PlistFormat::xml);

    EXPECT_TRUE(defaults.objectIsForced("forcedKey"));
    EXPECT_TRUE(defaults.objectIsForced("com.apple.configuration.managed"));
    // Forcing goes key by key: a managed file for the domain does not force keys it does not list.
    EXPECT_FALSE(defaults.objectIsForced("both"));
    EXPECT_EQ(defaults.string("forcedKey"), "admin");
    EXPECT_EQ(defaults.dictionary("com.apple.configuration.managed"),
              (PlistDictionary{{"ForceEnabled", PlistValue(true)}}));
    // Writing the key changes the user's own value, which the forced one still hides.
    defaults.set("forcedKey", "user");
    EXPECT_EQ(defaults.string("forcedKey"), "admin");
    // The merged view must follow the same precedence as single reads, with one key won by each
    // layer: managed, registered and stored.
    const PlistDictionary all = defaults.dictionaryRepresentation();
    EXPECT_EQ(*all.find("forcedKey")->string(), "admin");
    EXPECT_EQ(*all.find("registered")->string(), "r");
    EXPECT_EQ(*all.find("both")->string(), "stored");
}

TEST(UserDefaultsTests, CorruptFilesReadEmptyAndAreKeptAsideOnTheNextWrite) {
    TempDefaultsFolder folder;
    fs::create_directories(folder.preferences());
    const fs::path file = folder.preferences() / "test.corrupt.plist";
    // Two kinds of damage: bytes that are no property list, where length 15 takes in the literal's
    // closing NUL, and a well-formed list whose root is a string instead of a dictionary.
    for (const std::string& garbage : {std::string("not a plist \x01\x02", 15),
                                       std::string("<plist><string>x</string></plist>")}) {
        { std::ofstream(file, std::ios::binary) << garbage; }
        UserDefaults defaults = suite("test.corrupt");
        EXPECT_FALSE(defaults.object("anything"));
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());

        // Reading leaves the bad file alone; this first write has to save its bytes under the
        // ".corrupt" name before replacing it.
        defaults.set("fresh", 1);
        EXPECT_EQ(defaults.integer("fresh"), 1);
        std::ifstream aside(folder.preferences() / "test.corrupt.plist.corrupt", std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(aside)), {});
        // In the second round a ".corrupt" file from the first is still there, so this also proves
        // that the newer one replaces it.
        EXPECT_EQ(kept, garbage);
        fs::remove(file);
    }
}

TEST(UserDefaultsTests, UpdateSeesTheStoredValueAndCanRemoveIt) {
    TempDefaultsFolder folder;
    UserDefaults defaults = suite("test.update");
    // An absent key reaches the callback as a null pointer, so a callback must test for null
    // unless it knows the key is stored.
    defaults.update("counter", [](const PlistValue* stored) {
        EXPECT_EQ(stored, nullptr);
        return std::optional<PlistValue>(1);
    });
    // The callback gets the 1 stored by the first update and returns 2.
    defaults.update("counter", [](const PlistValue* stored) {
        return std::optional<PlistValue>(*stored->int64() + 1);
    });
    EXPECT_EQ(defaults.integer("counter"), 2);
    // Returning an empty optional removes the key instead of storing a value.
    defaults.update("counter", [](const PlistValue*) { return std::optional<PlistValue>(); });
    EXPECT_FALSE(defaults.object("counter"));
}

TEST(UserDefaultsTests, AnUnwritableFolderLeavesTheCallerRunning) {
    TempDefaultsFolder folder;
    fs::create_directories(folder.root());
    { std::ofstream(folder.preferences()) << "a file where the folder should be"; }
    // A regular file now occupies the preferences path, so no folder can be created there and no
    // domain file inside it.
    UserDefaults defaults = suite("test.unwritable");
    defaults.set("key", 1);  // logged, not thrown
    // The failed write must not leave the value readable from memory either.
    EXPECT_FALSE(defaults.object("key"));
}

}  // namespace
