#include "platform/foundation/text/CanonicalContains.h"

#include <gtest/gtest.h>

namespace pf = platform::foundation;

namespace {

TEST(CanonicalContainsTest, MatchesEquivalentSpellingsAndWholeCharactersOnly) {
    const struct {
        const char* text;
        const char* needle;
        bool expected;
    } cases[] = {
        {"macbook pro", "mac", true},
        {"macbook pro", "book p", true},
        {"macbook pro", "pro", true},
        {"macbook pro", "Mac", false},  // case counts
        {"mac", "macbook", false},
        {"macbook", "", false},  // the empty needle is found nowhere
        {"", "", false},
        {"", "a", false},
        {"caf\u00E9", "cafe\u0301", true},          // precomposed text, decomposed needle
        {"cafe\u0301 au lait", "caf\u00E9", true},  // and the other way round
        {"cafe\u0301", "cafe", false},              // "e" would split "é"
        {"caf\u00E9", "cafe", false},
        {"cafe\u0301", "\u0301", false},               // nor may a lone mark match inside it
        {"\uD55C\uAD6D", "\u1112\u1161\u11AB", true},  // Hangul syllable and its jamo
        {"\uD55C", "\u1112\u1161", false},             // part of a syllable is no match
        {"line\r\nnext", "\r", false},                 // CR LF is one character
        {"line\r\nnext", "\r\nn", true},
        {"a\rb", "\r", true},
        {"\U0001F468\u200D\U0001F469 family", "family", true},
        {"\U0001F468\u200D\U0001F469", "\U0001F468", false},  // inside a joined emoji
        {"d\xff"
         "vice",
         "vice", true},                                      // malformed bytes are tolerated
        {"\u00C5ngstr\u00F6m", "\u212Bngstr\u00F6m", true},  // the Angstrom sign is an A-ring
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pf::canonicalContains(c.text, c.needle), c.expected)
            << '"' << c.text << "\" contains \"" << c.needle << '"';
    }
}

}  // namespace
