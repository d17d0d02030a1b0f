/*
 * Checks that characters are counted as a reader sees them, so that combining marks, CR LF and
 * joined emoji count once, however many code points they take.
 */
#include "platform/foundation/text/Graphemes.h"

#include <gtest/gtest.h>

namespace pf = platform::foundation;

namespace {

TEST(GraphemesTest, CountsUserPerceivedCharacters) {
    // "café é" with a decomposed last letter has seven code points but counts 6. A malformed byte
    // counts as a character of its own.
    const struct {
        const char* input;
        std::size_t expected;
    } cases[] = {
        {"", 0},
        {"hello", 5},
        {"\r\n", 1},
        {"a\r\nb", 3},
        {"e\u0301", 1},
        {"caf\u00E9 e\u0301", 6},
        {"\U0001F600a", 2},
        {"\U0001F1E9\U0001F1EA", 1},                        // flag
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // family
        {"\U0001F44D\U0001F3FD", 1},                        // skin tone
        {"\u0915\u094D\u0937", 1},                          // Devanagari conjunct
        {"a\xff", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pf::graphemeCount(c.input), c.expected) << c.input;
    }
}

}  // namespace
