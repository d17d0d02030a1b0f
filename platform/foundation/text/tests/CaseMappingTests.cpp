/*
 * Checks lower- and upper-casing on text where a byte-wise ASCII mapping would fail: letters that
 * change length, a sigma that depends on its position, and a malformed byte that comes back as
 * U+FFFD.
 */
#include "platform/foundation/text/CaseMapping.h"

#include <gtest/gtest.h>

namespace pf = platform::foundation;

namespace {

TEST(CaseMappingTest, Lowercased) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"MacBook Pro", "macbook pro"},
        {"", ""},
        {"\u00C9COLE", "\u00E9cole"},
        {"\u0130", "i\u0307"},  // dotted capital I, full mapping without a locale
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // final sigma
        {"STRASSE", "strasse"},
        {"\u212A", "k"},  // Kelvin sign
        {"A\xffZ", "a\uFFFDz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pf::lowercased(c.input), c.expected) << c.input;
    }
}

TEST(CaseMappingTest, Uppercased) {
    // One letter becomes two here, so callers can't assume that the result has as many characters
    // as the input.
    EXPECT_EQ(pf::uppercased("stra\u00DFe"), "STRASSE");
    EXPECT_EQ(pf::uppercased("ios"), "IOS");
}

}  // namespace
