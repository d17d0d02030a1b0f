/*
 * Compares capitalized() with tables of UTF-8 input and expected output. The first letter of a
 * word goes to upper or title case and the rest to lower case, so most rows are about what ends a
 * word and what lets it go on. The function is called with nothing but the string, and the rows do
 * not depend on one another.
 */
#include "platform/foundation/text/Capitalized.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using platform::foundation::capitalized;

namespace {

TEST(Capitalized, WordsStartUpperAndContinueLower) {
    // Digits, "_", "-", "." and "/" end a word ("a1b" gives "A1B"), while an apostrophe or a
    // combining mark inside one does not. Position decides the mapping: ß alone becomes "Ss" but
    // stays ß within "straße". In the last part of the U+20DD row the mark follows a space and
    // does not use up the word start, so the "a" behind it is still raised.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"appLaunch", "Applaunch"},
        {"nwkBus", "Nwkbus"},
        {"URLSession", "Urlsession"},
        {"iOS", "Ios"},
        {"HELLO world", "Hello World"},
        {"it's", "It's"},
        {"don\u2019t", "Don\u2019t"},
        {"foo_bar", "Foo_Bar"},
        {"foo-bar", "Foo-Bar"},
        {"foo.bar", "Foo.Bar"},
        {"a:b/c", "A:B/C"},
        {"123abc", "123Abc"},
        {"a1b", "A1B"},
        {"mp3player", "Mp3Player"},
        {"\u00DF", "Ss"},
        {"stra\u00DFe", "Stra\u00DFe"},
        {"", ""},
        {"  two  spaces ", "  Two  Spaces "},
        // Case-ignorable scalars keep the word going; U+2018 does not.
        {"a^b`c\u00A8d\u00ADe\u00AFf\u00B4g\u00B8h", "A^b`c\u00A8d\u00ADe\u00AFf\u00B4g\u00B8h"},
        {"x\u200By\u200Dz", "X\u200By\u200Dz"},
        {"\u2018quoted\u2019s", "\u2018Quoted\u2019s"},
        {"e\u0301cole \u20DDab", "E\u0301cole \u20DDAb"},  // combining (Mn, Me)
        // Full mappings and other scripts.
        {"\u01C6emal", "\u01C5emal"},  // dž has a title-case form of its own
        {"A\u0130", "Ai\u0307"},       // İ lower-cases to i + dot above
        {"\u0444\u0438\u041B\u042C\u041C", "\u0424\u0438\u043B\u044C\u043C"},  // Cyrillic
        {"\u6771\u4eacabc", "\u6771\u4eacAbc"},  // letters without case end a word
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(capitalized(input), expected) << input;
    }
}

// Inner capitals are lost, as in "exitNode" to "Exitnode", so a tag cannot be recovered from its
// category.
TEST(Capitalized, LogTagNamesBecomeTheirCategories) {
    const std::vector<std::pair<std::string, std::string>> tags = {
        {"general", "General"},
        {"appLaunch", "Applaunch"},
        {"appUpdates", "Appupdates"},
        {"startOnLogin", "Startonlogin"},
        {"onDemand", "Ondemand"},
        {"crewnetLock", "Crewnetlock"},
        {"intents", "Intents"},
        {"appIntents", "Appintents"},
        {"keyExpiry", "Keyexpiry"},
        {"login", "Login"},
        {"backendManager", "Backendmanager"},
        {"restart", "Restart"},
        {"crewfs", "Crewfs"},
        {"skiff", "Skiff"},
        {"statusBarItem", "Statusbaritem"},
        {"xpc", "Xpc"},
        {"userDefaults", "Userdefaults"},
        {"logtap", "Logtap"},
        {"test", "Test"},
        {"exitNode", "Exitnode"},
        {"sysext", "Sysext"},
        {"nwkBus", "Nwkbus"},
        {"widget", "Widget"},
        {"sentinel", "Sentinel"},
    };
    // Ties the table to its size, so adding or dropping a row means changing this number too.
    ASSERT_EQ(tags.size(), 24u);
    for (const auto& [tag, category] : tags)
        EXPECT_EQ(capitalized(tag), category) << tag;
}

TEST(Capitalized, MalformedUTF8BecomesReplacementCharacters) {
    // The literal is split because "c" and "d" are hex digits and would otherwise be read as part
    // of the \x escape. The bad byte also ends the word, which is why "cd" comes back as "Cd".
    EXPECT_EQ(capitalized("ab\xFF"
                          "cd"),
              "Ab\uFFFDCd");
    // The first two bytes of a three-byte sequence give one replacement character, not one for
    // each byte.
    EXPECT_EQ(capitalized("\xE2\x82"), "\uFFFD");
}

}  // namespace
