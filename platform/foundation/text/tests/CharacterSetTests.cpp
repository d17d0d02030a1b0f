/*
 * Pins down which code points the white-space and line-break sets hold, then how trimming and
 * splitting use those sets. The member lists come first because the later expectations follow from
 * them: a character outside the chosen set stops trimming and does not split.
 */
#include "platform/foundation/text/CharacterSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pf = platform::foundation;

namespace {

TEST(CharacterSetTest, Members) {
    // U+200B counts as white space here, while its neighbours U+200C and U+200D, and U+FEFF, are
    // listed under neither set.
    const char32_t spaces[] = {0x0009, 0x0020, 0x00A0, 0x1680, 0x2000, 0x2005,
                               0x200A, 0x200B, 0x202F, 0x205F, 0x3000};
    const char32_t lineBreaks[] = {0x000A, 0x000B, 0x000C, 0x000D, 0x0085, 0x2028, 0x2029};
    const char32_t neither[] = {'a',    0x0008, 0x000E, 0x001F, 0x00AD, 0x180E,
                                0x200C, 0x200D, 0x2060, 0xFEFF, 0xFFFD};
    for (const char32_t c : spaces) {
        // The cast lets a failure print the code point in hex, since C++20 streams refuse a
        // char32_t.
        EXPECT_TRUE(pf::CharacterSet::whitespaces().contains(c))
            << std::hex << static_cast<unsigned>(c);
        EXPECT_FALSE(pf::CharacterSet::newlines().contains(c))
            << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(pf::CharacterSet::whitespacesAndNewlines().contains(c))
            << std::hex << static_cast<unsigned>(c);
    }
    // The two basic sets must not overlap, and the combined set must hold the members of both.
    for (const char32_t c : lineBreaks) {
        EXPECT_FALSE(pf::CharacterSet::whitespaces().contains(c))
            << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(pf::CharacterSet::newlines().contains(c))
            << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(pf::CharacterSet::whitespacesAndNewlines().contains(c))
            << std::hex << static_cast<unsigned>(c);
    }
    for (const char32_t c : neither) {
        EXPECT_FALSE(pf::CharacterSet::whitespacesAndNewlines().contains(c))
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(CharacterSetTest, Trimming) {
    const auto& ws = pf::CharacterSet::whitespaces();
    const auto& wsnl = pf::CharacterSet::whitespacesAndNewlines();
    // Trimming stops at the first character outside the set on either side. "\n x \n" is therefore
    // unchanged with the plain white-space set, as the line breaks shield the spaces within. The
    // malformed byte in the last case survives trimming as U+FFFD.
    const struct {
        const char* input;
        const pf::CharacterSet* set;
        const char* expected;
    } cases[] = {
        {"\u200B x\t", &ws, "x"},
        {"\n x \n", &ws, "\n x \n"},
        {"\n x \n", &wsnl, "x"},
        {"  inner  space  ", &ws, "inner  space"},
        {" \t\r\n\u2028\u3000", &wsnl, ""},
        {"", &wsnl, ""},
        {"\uFEFFx\uFEFF", &wsnl, "\uFEFFx\uFEFF"},
        {"\u00A0caf\u00E9\u00A0", &ws, "caf\u00E9"},
        {" e\u0301 ", &ws, "e\u0301"},
        {" \xff ", &ws, "\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pf::trimmingCharacters(c.input, *c.set), c.expected) << c.input;
    }
}

TEST(CharacterSetTest, ComponentsKeepEmptyPieces) {
    const auto& ws = pf::CharacterSet::whitespaces();
    // Each separator ends a piece, so n separators give n + 1 pieces: two spaces and a tab give
    // four, the second one empty. Empty text has no separator and gives one empty piece, not an
    // empty list.
    EXPECT_EQ(pf::components("mac  book\tpro", ws),
              (std::vector<std::string>{"mac", "", "book", "pro"}));
    EXPECT_EQ(pf::components("", ws), (std::vector<std::string>{""}));
    EXPECT_EQ(pf::components(" a ", ws), (std::vector<std::string>{"", "a", ""}));
    // Line breaks are not white space here.
    EXPECT_EQ(pf::components("a\nb\u3000c", ws), (std::vector<std::string>{"a\nb", "c"}));
}

}  // namespace
