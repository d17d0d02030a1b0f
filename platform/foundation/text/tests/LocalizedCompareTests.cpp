/*
 * Checks case-insensitive ordering of texts under a named locale and under the default one. A
 * table fixes the English results in both directions, a single pair shows that the locale changes
 * the order, and a sort shows the comparison at work as a predicate.
 */
#include "platform/foundation/text/LocalizedCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pf = platform::foundation;

namespace {

using R = pf::ComparisonResult;

TEST(LocalizedCompareTest, EnglishCases) {
    // Case is ignored but accents are not. Spaces and hyphens count too, so "a b" sorts before
    // "ab". Digits compare one by one, not as numbers: "file10" precedes "file9" because 1 is less
    // than 9.
    const struct {
        const char* a;
        const char* b;
        R expected;
    } cases[] = {
        {"a", "A", R::orderedSame},
        {"apple", "Banana", R::orderedAscending},
        {"e", "\u00E9", R::orderedAscending},
        {"r\u00E9sum\u00E9", "RESUME", R::orderedDescending},
        {"a b", "ab", R::orderedAscending},
        {"a-b", "ab", R::orderedAscending},
        {"file10", "file9", R::orderedAscending},
        {"_x", "a", R::orderedAscending},
        {"1", "a", R::orderedAscending},
        {"", "", R::orderedSame},
        {"", "a", R::orderedAscending},
        // Canonically equivalent spellings are the same text.
        {"\u00E9", "e\u0301", R::orderedSame},
        {"Zeta", "alpha", R::orderedDescending},
    };
    // Negating the expected value works only while ascending and descending are opposite numbers
    // and orderedSame is zero.
    for (const auto& c : cases) {
        EXPECT_EQ(pf::localizedCaseInsensitiveCompare(c.a, c.b, "en_US"), c.expected)
            << c.a << " vs " << c.b;
        // Swapping the sides reverses the answer.
        EXPECT_EQ(static_cast<int>(pf::localizedCaseInsensitiveCompare(c.b, c.a, "en_US")),
                  -static_cast<int>(c.expected))
            << c.b << " vs " << c.a;
    }
}

TEST(LocalizedCompareTest, LocaleDecides) {
    // Swedish sorts "ö" after "z", English sorts it with "o".
    EXPECT_EQ(pf::localizedCaseInsensitiveCompare("\u00F6", "z", "en_US"), R::orderedAscending);
    // The same pair as above gives the opposite answer, so an implementation that ignored the
    // locale would fail one of the two.
    EXPECT_EQ(pf::localizedCaseInsensitiveCompare("\u00F6", "z", "sv_SE"), R::orderedDescending);
}

TEST(LocalizedCompareTest, CurrentLocaleSortsLikeAPerson) {
    std::vector<std::string> names{"banana", "Apple", "cherry", "apricot"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Testing for orderedAscending alone makes equal texts give false, as the strict ordering
        // that std::sort needs demands.
        return pf::localizedCaseInsensitiveCompare(a, b) == R::orderedAscending;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Apple", "apricot", "banana", "cherry"}));
}

}  // namespace
