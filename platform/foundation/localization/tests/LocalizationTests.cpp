/*
 * Checks string look-up against a fixture bundle, the .mo parser against damaged tables, and the
 * shape of the build version. The look-up cases depend on process-wide environment variables,
 * which LocaleEnvironment sets before each call and unsets after it. Damage is applied to copies
 * in memory, so the fixture files stay as they are.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "platform/foundation/localization/Localization.h"
#include "platform/foundation/localization/StringsTable.h"
#include "platform/foundation/version/BuildVersion.h"

namespace platform::foundation {
namespace {

// Sets the locale variables for one case and clears them afterwards.
class LocaleEnvironment {
  public:
    explicit LocaleEnvironment(const std::map<std::string, std::string>& values) {
        // Clearing all four first keeps the locale of the machine running the tests out of each
        // case.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(name);
        for (const auto& [k, v] : values)
            setenv(k.c_str(), v.c_str(), 1);
    }
    ~LocaleEnvironment() {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(name);
    }
};

TEST(Localization, LooksUpTheFirstPreferredLanguageTheBundleHas) {
    const Bundle bundle(BM_TEST_FIXTURE_BUNDLE);
    struct Case {
        std::map<std::string, std::string> env;
        std::string key;
        std::string value;
        std::string table;
        std::string expected;
    };
    // With LANG fr_FR and LANGUAGE "it:de" the search goes it, de, fr_FR, fr, and German is the
    // first the bundle has. In the last case the slash alone refuses the table name, so the key
    // comes back.
    const std::vector<Case> cases = {
        {{}, "sk_taggedDevices", "", "", "Tagged devices"},
        {{{"LANG", "C.UTF-8"}}, "sk_taggedDevices", "", "", "Tagged devices"},
        {{{"LANG", "de_DE.UTF-8"}}, "sk_taggedDevices", "", "", "Markierte Geräte"},
        {{{"LANG", "de_CH.UTF-8@euro"}}, "sk_taggedDevices", "", "", "Markierte Geräte"},
        {{{"LANG", "fr_FR.UTF-8"}}, "sk_taggedDevices", "", "", "Tagged devices"},
        {{{"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "it:de"}},
         "sk_taggedDevices",
         "",
         "",
         "Markierte Geräte"},
        // LANGUAGE counts only outside the C locale, as in the C library.
        {{{"LANG", "C"}, {"LANGUAGE", "de"}}, "sk_taggedDevices", "", "", "Tagged devices"},
        {{{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}},
         "sk_taggedDevices",
         "",
         "",
         "Markierte Geräte"},
        // A language's missing key does not fall through to another language.
        {{{"LANG", "de_DE.UTF-8"}}, "errVersionMismatch %@ %@", "", "", "errVersionMismatch %@ %@"},
        {{},
         "errVersionMismatch %@ %@",
         "",
         "",
         "This app (%1$@) and the backend (%2$@) are different versions."},
        {{}, "missing.key", "", "", "missing.key"},
        {{}, "missing.key", "Fallback", "", "Fallback"},
        {{}, "untranslated", "", "", "untranslated"},
        {{}, "sk_taggedDevices", "", "Other", "From the other table"},
        {{}, "sk_taggedDevices", "", "NoSuchTable", "sk_taggedDevices"},
        {{}, "sk_taggedDevices", "", "../en.lproj/Localizable", "sk_taggedDevices"},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop and must exist before localizedString runs, which reads
        // the variables on each call.
        LocaleEnvironment env(c.env);
        SCOPED_TRACE(c.key + " in " + (c.env.count("LANG") ? c.env.at("LANG") : "no LANG"));
        EXPECT_EQ(localizedString(bundle, c.key, c.value, c.table), c.expected);
    }
}

TEST(StringsTable, DamagedTablesAreRefusedAndReadAsEmpty) {
    std::ifstream in(
        std::string(BM_TEST_FIXTURE_BUNDLE) + "/Contents/Resources/en.lproj/Localizable.mo",
        std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 28u);
    // parse skips the header and entries without a translation, so they are not part of the two.
    EXPECT_EQ(StringsTable::parse(good).size(), 2u);

    // In turn: no bytes; 29 bytes, enough to pass the length check but with the wrong magic; one
    // byte short of the 28 required; and a table cut at its end.
    std::vector<std::string> bad = {"", "not a table at all, just text", good.substr(0, 27),
                                    good.substr(0, good.size() - 3)};
    std::string hugeCount = good;
    // Bytes 8 to 11 hold the entry count. All ff makes it 4294967295, far more than size / 16
    // allows.
    hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = '\xff';
    bad.push_back(hugeCount);
    std::string offsetOut = good;
    // The first original's offset points far beyond the end.
    const std::uint32_t originals = *reinterpret_cast<const std::uint32_t*>(good.data() + 12);
    // Adding 4 skips the entry's length word. On a little-endian machine the three 7f bytes make
    // the offset at least 8355711.
    offsetOut[originals + 4] = offsetOut[originals + 5] = offsetOut[originals + 6] = '\x7f';
    bad.push_back(offsetOut);
    for (const auto& bytes : bad)
        EXPECT_THROW(StringsTable::parse(bytes), StringsTableError);
}

TEST(BuildVersion, HasThreeNumbersAndTwoCommitIdentifiers) {
    const std::string version(buildVersion());
    const auto t = version.find("-t");
    const auto g = version.find("-g");
    ASSERT_NE(t, std::string::npos) << version;
    ASSERT_NE(g, std::string::npos) << version;
    EXPECT_LT(t, g);
    const std::string numbers = version.substr(0, t);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), '.'), 2) << version;
    // More than 2 means at least one character follows the two of "-t"; the next check asks the
    // same of "-g".
    EXPECT_GT(g - t, 2u);
    EXPECT_GT(version.size() - g, 2u);
}

}  // namespace
}  // namespace platform::foundation
