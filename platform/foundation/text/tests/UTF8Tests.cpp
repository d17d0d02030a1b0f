/*
 * Checks strict UTF-8 validation, the mending of malformed text and the writing of single scalars.
 * The first table runs through both the validator and the mender, so the two can't drift apart on
 * what counts as valid.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/text/UTF16.h"

namespace {

using platform::foundation::appendUTF8;
using platform::foundation::isValidUTF8;
using platform::foundation::validUTF8;

TEST(UTF8, StrictValidityRefusesOverlongFormsSurrogatesAndTooLargeValues) {
    // The text is a std::string so that the case with an inner NUL keeps its full ten bytes.
    // U+10FFFF and the sequence just above it test the upper limit from both sides.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {std::string("nul\0inside", 10), true},
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xc0\xaf", false},          // overlong "/"
        {"\xe0\x80\xaf", false},      // overlong "/"
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe2\x82", false},          // cut short
        {"bad\xffname", false},
        {"\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidUTF8(c.text), c.valid) << c.text;
        // The mending form agrees: valid text comes back as it is, the rest is changed.
        EXPECT_EQ(validUTF8(c.text) == c.text, c.valid) << c.text;
    }
}

TEST(UTF8, AppendWritesEveryScalarAndAReplacementForWhatIsNone) {
    // 0xD800 is the first surrogate and 0x110000 the first value past the Unicode range.
    const struct {
        char32_t scalar;
        std::string bytes;
    } cases[] = {
        {U'A', "A"},
        {0xE9, "\xc3\xa9"},
        {0x20AC, "\xe2\x82\xac"},
        {0x1F600, "\xf0\x9f\x98\x80"},
        {0xD800, "\xef\xbf\xbd"},
        {0x110000, "\xef\xbf\xbd"},
        {0xFFFFFFFF, "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        // Starting with "x" shows that the function appends and leaves earlier content alone.
        std::string out = "x";
        appendUTF8(out, c.scalar);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << static_cast<unsigned>(c.scalar);
    }
}

}  // namespace
