/*
 * Checks how settings pick their value among managed preferences, the group's suite, the program's
 * standard defaults, legacy keys and the built-in default. Each test that stores something writes
 * property lists into a TempDefaultsFolder, then reads a setting and compares the answer. The
 * tables build a fresh folder for every row, so rows do not affect each other and may be
 * reordered. Managed values are written under the standard domain even when the setting itself is
 * stored in the suite.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/BooleanSetting.h"
#include "core/settings/DeclaredSettings.h"
#include "core/settings/FileHelper.h"
#include "core/settings/SettingsDefaults.h"
#include "core/settings/StringArraySetting.h"
#include "core/settings/StringEnumOptionSetSetting.h"
#include "platform/defaults/testing/TempDefaultsFolder.h"

namespace {

using platform::defaults::testing::TempDefaultsFolder;
using platform::foundation::PlistArray;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistValue;

// This test program runs as "brindlemesh.nwk.macos" with the group "group.test.settings" (its
// embedded Info.plist): shared settings live in that suite.
constexpr const char* kStandard = "brindlemesh.nwk.macos";
constexpr const char* kSuite = "group.test.settings";

// The other tests write shared values to kSuite and rely on settings looking there. When the
// bundle's group differs from that constant, this test names the cause directly.
TEST(SettingsResolutionTests, TheTestProgramIsAFullEditionBundleWithAGroup) {
    EXPECT_EQ(FileHelper::appGroupID(), kSuite);
}

// Checks the three declared settings against an empty folder first, then stores a single key to
// show which domain a shared setting uses.
TEST(SettingsResolutionTests, DeclaredSettingsReadFalseWhenNothingIsStored) {
    TempDefaultsFolder folder;
    // The three accessors are handled through their common base SettingType<bool>, so one loop
    // checks the properties they share; keys and titles differ and are compared one by one below.
    for (const SettingType<bool>* setting : {&vpnOnDemandIsUserConfiguredSetting(),
                                             &forceEnabledSetting(), &alwaysOnEnabledSetting()}) {
        EXPECT_FALSE(setting->value()) << setting->defaultsKey();
        EXPECT_TRUE(setting->isUsedInRaZuru());
        EXPECT_TRUE(setting->isLogable());
        EXPECT_TRUE(setting->legacyDefaultsKeys().empty());
        EXPECT_EQ(setting->category(), std::set<SettingCategory>{SettingCategory::general});
    }
    EXPECT_EQ(vpnOnDemandIsUserConfiguredSetting().defaultsKey(), "VPNOnDemandIsUserConfigured");
    EXPECT_EQ(vpnOnDemandIsUserConfiguredSetting().localizedTitle(),
              "VPN On-Demand Rules were manually set by the user");
    EXPECT_EQ(forceEnabledSetting().defaultsKey(), "ForceEnabled");
    EXPECT_EQ(forceEnabledSetting().localizedTitle(), "Force Enabled Connection Toggle");
    EXPECT_EQ(alwaysOnEnabledSetting().defaultsKey(), "AlwaysOn.Enabled");
    EXPECT_EQ(alwaysOnEnabledSetting().localizedTitle(), "Always On - Enabled");

    // Stored in the group's suite, a shared setting is found there.
    folder.writeDomain(folder.preferences(), kSuite, {{"ForceEnabled", PlistValue(true)}});
    // The same setting read false in the loop above, so value() has to look at the stored defaults
    // again and may not keep its first answer.
    EXPECT_TRUE(forceEnabledSetting().value());
    EXPECT_EQ(SettingsDefaults::settingsDefaults(forceEnabledSetting()).domain(), kSuite);
    EXPECT_EQ(SettingsDefaults::appGroupDefaults().domain(), kSuite);
}

// One row of the resolution table, filled by position: a new field changes the meaning of the
// existing rows unless it is added at the end.
struct BooleanCase {
    const char* name;
    // Empty means that no managed file is written at all, which differs from a forced dictionary
    // without entries.
    std::optional<PlistDictionary> managed;  // the forced settings dictionary
    PlistDictionary suite;
    PlistDictionary standard;
    // Selects the store: true reads the group's suite, false the standard defaults.
    bool shared = true;
    bool defaultValue = false;
    bool expected;
};

// Together the rows fix the search order: managed primary key, stored primary key, managed legacy
// key, stored legacy key, default. The first usable entry ends the search, even when it reads
// false. Managed entries must be real Booleans, while stored ones may be strings such as "YES" or
// "no".
TEST(SettingsResolutionTests, BooleanSettingResolutionTable) {
    // Where it matters, a row's default is the opposite of the expected value, so a search that
    // falls through is noticed. With the managed string "true", a stored false and the default
    // true, only the store can give the expected false.
    const BooleanCase cases[] = {
        {"nothing anywhere gives the default", {}, {}, {}, true, false, false},
        {"nothing anywhere gives a true default", {}, {}, {}, true, true, true},
        {"managed primary beats the store",
         PlistDictionary{{"Primary", PlistValue(true)}},
         {{"Primary", PlistValue(false)}},
         {},
         true,
         false,
         true},
        {"managed primary false beats a stored true",
         PlistDictionary{{"Primary", PlistValue(false)}},
         {{"Primary", PlistValue(true)}},
         {},
         true,
         true,
         false},
        {"managed entry of the wrong type is ignored",
         PlistDictionary{{"Primary", PlistValue("true")}},
         {{"Primary", PlistValue(false)}},
         {},
         true,
         true,
         false},
        {"stored primary beats managed legacy",
         PlistDictionary{{"Legacy", PlistValue(true)}},
         {{"Primary", PlistValue(false)}},
         {},
         true,
         false,
         false},
        {"managed legacy beats stored legacy",
         PlistDictionary{{"Legacy", PlistValue(true)}},
         {{"Legacy", PlistValue(false)}},
         {},
         true,
         false,
         true},
        {"stored legacy answers with the Boolean reading",
         {},
         {{"Legacy", PlistValue("YES")}},
         {},
         true,
         false,
         true},
        {"a stored string that reads false stops the search",
         {},
         {{"Primary", PlistValue("no")}, {"Legacy", PlistValue(true)}},
         {},
         true,
         true,
         false},
        {"a shared setting ignores the standard defaults",
         {},
         {},
         {{"Primary", PlistValue(true)}},
         true,
         false,
         false},
        {"an unshared setting reads the standard defaults",
         {},
         {{"Primary", PlistValue(false)}},
         {{"Primary", PlistValue(true)}},
         false,
         false,
         true},
    };
    for (const BooleanCase& c : cases) {
        // Declared inside the loop so that the files of one row are gone before the next row
        // writes its own.
        TempDefaultsFolder folder;
        if (c.managed) folder.forceSettings(kStandard, *c.managed);
        folder.writeDomain(folder.preferences(), kSuite, c.suite);
        folder.writeDomain(folder.preferences(), kStandard, c.standard);
        // "Legacy" is passed in every row, so rows that store only "Primary" also show that an
        // absent legacy entry does no harm.
        const BooleanSetting setting("Primary", "title", {"Legacy"}, c.shared, true, c.defaultValue,
                                     {SettingCategory::general});
        // The row's name is added to the failure text, because the line number is the same for all
        // rows.
        EXPECT_EQ(setting.value(), c.expected) << c.name;
    }
}

// Goes through three states in one folder, and each write builds on the files left by the earlier
// ones, so the order of the steps matters.
TEST(SettingsResolutionTests, AManagedDictionaryCountsOnlyWhenForced) {
    TempDefaultsFolder folder;
    // The same dictionary as a user's own value is not a configuration profile.
    folder.writeDomain(folder.preferences(), kStandard,
                       {{"com.fig.configuration.managed",
                         PlistValue(PlistDictionary{{"ForceEnabled", PlistValue(true)}})}});
    EXPECT_FALSE(forceEnabledSetting().value());

    folder.forceSettings(kStandard, {{"ForceEnabled", PlistValue(true)}});
    // The suite holds the opposite value, so the true expected next can come only from the forced
    // dictionary.
    folder.writeDomain(folder.preferences(), kSuite, {{"ForceEnabled", PlistValue(false)}});
    EXPECT_TRUE(forceEnabledSetting().value());

    // A forced key that holds no dictionary gives no managed preferences.
    folder.writeDomain(folder.managed(), kStandard,
                       {{"com.fig.configuration.managed", PlistValue("nope")}});
    EXPECT_FALSE(SettingsDefaults::managedPreferences());
    // The suite still holds false from the step before, so the search ends there once the managed
    // preferences are gone.
    EXPECT_FALSE(forceEnabledSetting().value());
}

// A small enum with the static functions an option set setting is tested with: listing the cases,
// converting to and from raw text, and giving a title.
struct Fruit {
    enum class Case { fig, pear, plum };
    static std::vector<Case> allCases() { return {Case::fig, Case::pear, Case::plum}; }
    // Searches allCases() by raw value, so both directions of the conversion stay in step. Text
    // that matches no case, such as "kiwi", gives nothing.
    static std::optional<Case> fromRawValue(std::string_view text) {
        for (Case c : allCases())
            if (rawValue(c) == text) return c;
        return std::nullopt;
    }
    static std::string_view rawValue(Case c) {
        // The last branch takes whatever is left, so a new case needs its own test here or it
        // would read as "plum".
        return c == Case::fig ? "fig" : c == Case::pear ? "pear" : "plum";
    }
    static std::string title(Case c) { return std::string(rawValue(c)); }
};
using FruitSetting = StringEnumOptionSetSetting<Fruit>;
using Fruits = FruitSetting::Options;

// Runs a table of managed and stored lists with an optional limit, then checks the raw value lists
// on their own.
TEST(SettingsResolutionTests, OptionSetSettings) {
    const struct {
        const char* name;
        std::optional<PlistArray> managed;
        std::optional<PlistArray> stored;
        // Empty means no limit, whereas 0 is a real limit that selects nothing.
        std::optional<std::size_t> maxValueCount;
        // The limit counts stored entries before unknown ones are dropped: kiwi, pear, plum with a
        // limit of 2 keeps kiwi and pear, and only pear is a known case. Dropping first would give
        // pear and plum.
        Fruits expected;
    } cases[] = {
        {"nothing stored", {}, {}, {}, {}},
        {"unknown strings drop and the count limits",
         {},
         PlistArray{PlistValue("kiwi"), PlistValue("pear"), PlistValue("plum")},
         2,
         {Fruit::Case::pear}},
        {"no limit takes all and duplicates collapse",
         {},
         PlistArray{PlistValue("pear"), PlistValue("plum"), PlistValue("pear")},
         {},
         {Fruit::Case::pear, Fruit::Case::plum}},
        {"a limit of zero takes none", {}, PlistArray{PlistValue("pear")}, 0, {}},
        {"a limit above the count takes all",
         {},
         PlistArray{PlistValue("pear")},
         5,
         {Fruit::Case::pear}},
        {"a managed non-empty list wins",
         PlistArray{PlistValue("fig")},
         PlistArray{PlistValue("pear")},
         {},
         {Fruit::Case::fig}},
        {"a managed empty list is ignored",
         PlistArray{},
         PlistArray{PlistValue("pear")},
         {},
         {Fruit::Case::pear}},
        {"a stored list with a non-string reads as nothing",
         {},
         PlistArray{PlistValue("pear"), PlistValue(1)},
         {},
         {}},
    };
    for (const auto& c : cases) {
        TempDefaultsFolder folder;
        // An empty managed array is still written here, so that row tests a list that is present
        // but empty, not a missing one.
        if (c.managed) folder.forceSettings(kStandard, {{"Fruits", PlistValue(*c.managed)}});
        if (c.stored)
            folder.writeDomain(folder.preferences(), kSuite, {{"Fruits", PlistValue(*c.stored)}});
        const FruitSetting setting("Fruits", "title", {"OldFruits"}, c.maxValueCount, true, true,
                                   {SettingCategory::uiControls});
        // One entry of another type spoils the whole stored list: pear followed by the number 1
        // gives no options, not just pear. An unknown string costs only itself.
        EXPECT_EQ(setting.value(), c.expected) << c.name;
    }
    TempDefaultsFolder folder;
    folder.writeDomain(folder.preferences(), kSuite,
                       {{"Fruits", PlistValue(PlistArray{PlistValue("plum"), PlistValue("fig")})}});
    const FruitSetting setting("Fruits", "title", {}, {}, true, true, {});
    // Stored as plum, fig but answered as fig, plum: the result does not follow the stored order,
    // so callers cannot learn the user's order from it.
    EXPECT_EQ(setting.selectedRawValues(), (std::vector<std::string>{"fig", "plum"}));
    EXPECT_EQ(setting.allOptionRawValues(), (std::vector<std::string>{"fig", "pear", "plum"}));
}

// Unlike the option set above, a string array takes a managed empty list as a real answer, and it
// does not fall back to legacy keys.
TEST(SettingsResolutionTests, StringArraySettings) {
    using Strings = std::optional<std::vector<std::string>>;
    const struct {
        const char* name;
        std::optional<PlistValue> managed;
        std::optional<PlistValue> stored;
        // Three outcomes are kept apart: nullopt for no value, an empty vector for an empty list,
        // and a vector with entries.
        Strings expected;
    } cases[] = {
        {"nothing stored", {}, {}, std::nullopt},
        {"stored list",
         {},
         PlistValue(PlistArray{PlistValue("a"), PlistValue("b")}),
         std::vector<std::string>{"a", "b"}},
        {"a managed empty list is the answer", PlistValue(PlistArray{}),
         PlistValue(PlistArray{PlistValue("a")}), std::vector<std::string>{}},
        {"a managed list of other things is ignored", PlistValue(PlistArray{PlistValue(1)}),
         PlistValue(PlistArray{PlistValue("a")}), std::vector<std::string>{"a"}},
        {"legacy keys are not read", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDefaultsFolder folder;
        if (c.managed) folder.forceSettings(kStandard, {{"Hosts", *c.managed}});
        // Every row stores a list under the legacy key, so each row that expects nullopt also
        // proves that "OldHosts" is not consulted.
        PlistDictionary suite{{"OldHosts", PlistValue(PlistArray{PlistValue("old")})}};
        if (c.stored) suite.set("Hosts", *c.stored);
        folder.writeDomain(folder.preferences(), kSuite, suite);
        const StringArraySetting setting("Hosts", "title", {"OldHosts"}, true, false,
                                         {SettingCategory::devices});
        EXPECT_EQ(setting.value(), c.expected) << c.name;
        // In these rows the only managed list that is accepted is the empty one, so an empty
        // expected list stands for "forced". The managed list holding a number is ignored and must
        // not count as forced. A new row with a managed list of strings would need this condition
        // extended.
        EXPECT_EQ(setting.isForced(),
                  c.managed.has_value() && c.expected == std::vector<std::string>{})
            << c.name;
    }
}

}  // namespace
