/*
 * Runs the expression class over patterns, options, search ranges, failures and threads, comparing
 * what comes back with ranges worked out by hand. The table test goes through matchRanges, which
 * compiles a new expression for each row and keeps the whole-match ranges; the other tests mostly
 * compile one expression and call it directly. Patterns are written as UTF-8 literals, yet each
 * expected pair is a location and a length in UTF-16 units, so neither bytes nor visible
 * characters can be counted to get them.
 */
#include "platform/foundation/regex/RegularExpression.h"

#include "platform/foundation/regex/RegexError.h"
#include "platform/foundation/text/UTF16.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pf = platform::foundation;
using pf::NSRange;
using pf::RegularExpression;

namespace {

std::vector<NSRange> matchRanges(const char* pattern, const char* text,
                                 RegularExpression::Options options) {
    std::vector<NSRange> ranges;
    // The temporary expression is gone before the loop body first runs. That is fine because
    // matches() returns a vector of plain ranges by value, and the loop keeps that vector alive.
    for (const auto& match : RegularExpression(pattern, options).matches(text)) {
        ranges.push_back(match.range());
    }
    return ranges;
}

TEST(RegularExpressionTest, MatchRangesCountUTF16Units) {
    const auto ci = RegularExpression::caseInsensitive;
    // The emoji takes two units (a surrogate pair), so the "a" behind it is at 2, and two
    // thumbs-up signs after "x" give {1, 4}. The empty pattern matches at every position including
    // the end, hence three empty matches in "ab". A length follows the text and not the pattern:
    // six letters with ß match the seven of "STRASSE".
    const struct {
        const char* pattern;
        const char* text;
        RegularExpression::Options options;
        std::vector<NSRange> expected;
    } cases[] = {
        {"a", "\U0001F600a", ci, {{2, 1}}},
        {"mac", "MacBook mac", ci, {{0, 3}, {8, 3}}},
        {"mac", "MacBook", 0, {}},
        {"a.c", "abc", ci, {{0, 3}}},
        {"stra\u00DFe", "STRASSE", ci, {{0, 7}}},
        {"k", "\u212A", ci, {{0, 1}}},
        {"[a-z]+", "\u00C4", ci, {}},
        // A combining mark is its own unit: "e" matches the base letter of "e" + U+0301 alone.
        {"e", "cafe\u0301 e", ci, {{3, 1}, {6, 1}}},
        {"\u00E9", "e\u0301", ci, {}},
        {"\U0001F44D+", "x\U0001F44D\U0001F44Dy", 0, {{1, 4}}},
        {".", "\U0001F600", 0, {{0, 2}}},
        {"", "ab", 0, {{0, 0}, {1, 0}, {2, 0}}},
        {"a.b", "a\nb", 0, {}},
        {"a.b", "a\nb", RegularExpression::dotMatchesLineSeparators, {{0, 3}}},
        {"^b", "a\nb", 0, {}},
        {"^b", "a\nb", RegularExpression::anchorsMatchLines, {{2, 1}}},
        {"a.c", "abc a.c", RegularExpression::ignoreMetacharacters, {{4, 3}}},
        {"a b # comment", "ab", RegularExpression::allowCommentsAndWhitespace, {{0, 2}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchRanges(c.pattern, c.text, c.options), c.expected)
            << "/" << c.pattern << "/ on " << c.text;
    }
}

TEST(RegularExpressionTest, CaptureGroupsAndSearchRange) {
    const RegularExpression re("(\\w+)@(x)?(\\w+)");
    // Unit positions: emoji 0-1, space 2, "ann" 3-5, "@" 6, "host" 7-10, space 11, "bob" 12-14,
    // "@" 15, "x" 16, "y" 17, so the size is 18.
    const std::u16string text = pf::toUTF16("\U0001F600 ann@host bob@xy");
    const auto all = re.matches(text, NSRange{0, static_cast<std::int64_t>(text.size())});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].numberOfRanges(), 4u);
    EXPECT_EQ(all[0].range(), (NSRange{3, 8}));
    EXPECT_EQ(all[0].range(1), (NSRange{3, 3}));
    // "host" does not start with "x", so the optional group takes no part. In "bob@xy" it takes
    // the "x" at 16 and leaves the "y" to group 3.
    EXPECT_EQ(all[0].range(2).location, NSRange::notFound);
    EXPECT_EQ(all[1].range(2), (NSRange{16, 1}));
    EXPECT_EQ(re.numberOfCaptureGroups(), 3u);

    // Only the given range is searched, and its bounds act as the text's bounds.
    const auto tail = re.matches(text, NSRange{12, 6});
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].range(), (NSRange{12, 6}));
    // The range ends right after "host", so the second address is out of reach; the next range
    // holds the emoji alone.
    EXPECT_EQ(re.numberOfMatches(text, NSRange{0, 11}), 1u);
    EXPECT_FALSE(re.firstMatch(text, NSRange{0, 2}).has_value());
    EXPECT_THROW(re.matches(text, NSRange{3, 100}), std::out_of_range);
    EXPECT_THROW(re.matches(text, NSRange{-1, 1}), std::out_of_range);
}

TEST(RegularExpressionTest, InvalidPatternsThrowTheCocoaError) {
    for (const char* pattern : {"(", "[a-", "a{2,1}", "*", "\\"}) {
        try {
            RegularExpression re(pattern, RegularExpression::caseInsensitive);
            // Records the failure without leaving the test, so the remaining patterns are still
            // tried.
            ADD_FAILURE() << "compiled " << pattern;
        } catch (const pf::InvalidPatternError& error) {
            EXPECT_EQ(error.pattern(), pattern);
            EXPECT_EQ(pf::InvalidPatternError::code, 2048);
            EXPECT_STREQ(pf::InvalidPatternError::domain, "NSCocoaErrorDomain");
        }
    }
    // Literal patterns have no syntax to get wrong.
    EXPECT_EQ(matchRanges("(", "a(b", RegularExpression::ignoreMetacharacters),
              (std::vector<NSRange>{{1, 1}}));
}

TEST(RegularExpressionTest, TimeLimitStopsPathologicalBacktracking) {
    // Nested quantifiers against a text that almost matches: exponential backtracking that
    // would run for ages without a bound.
    RegularExpression re("(a+)+$", RegularExpression::caseInsensitive);
    re.setTimeLimit(1);
    // The "!" keeps "$" from holding after the run of a's, so the engine tries the ways to split
    // the run between the two plus signs, about 2^39 of them from the first position alone.
    const std::string text = std::string(40, 'a') + "!";
    try {
        re.matches(text);
        FAIL() << "a search that cannot finish came back";
    } catch (const pf::RegexLimitError& error) {
        EXPECT_EQ(error.limit(), pf::RegexLimitError::Limit::time);
    }
    // The same bound does not stop an ordinary search, and the expression stays usable.
    re.setTimeLimit(1);
    EXPECT_EQ(re.matches("aaa").size(), 1u);
}

TEST(RegularExpressionTest, OneExpressionSearchesFromSeveralThreads) {
    const RegularExpression re("b+", 0);
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<std::size_t> counts(8, 0);
    for (std::size_t t = 0; t < counts.size(); ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and has to outlive the threads, which the joins below ensure.
        threads.emplace_back([&, t] {
            std::string text;
            for (std::size_t i = 0; i <= t; ++i)
                text += "a bb ";
            for (int round = 0; round < 200; ++round)
                counts[t] = re.matches(text).size();
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Thread t searches t + 1 copies of "a bb ", and each copy holds one run of b's, so thread 0
    // expects 1 and thread 7 expects 8.
    for (std::size_t t = 0; t < counts.size(); ++t)
        EXPECT_EQ(counts[t], t + 1);
}

TEST(RegularExpressionTest, EscapedPatternMatchesLiterally) {
    const std::string text = "a.b*(c)[d]{2}^$|\\?+ #-/";
    // The second set of options is the harder one: an unescaped space or "#" would be dropped from
    // the pattern as layout or as the start of a comment.
    for (const auto options :
         {RegularExpression::Options{0},
          RegularExpression::Options{RegularExpression::caseInsensitive |
                                     RegularExpression::allowCommentsAndWhitespace}}) {
        const RegularExpression re(RegularExpression::escapedPattern(text), options);
        const auto found = re.matches("xx" + text + "xx");
        ASSERT_EQ(found.size(), 1u);
        // The text is plain ASCII, so its byte count equals its UTF-16 length; the leading "xx"
        // puts the match at 2.
        EXPECT_EQ(found[0].range(), (NSRange{2, static_cast<std::int64_t>(text.size())}));
    }
}

}  // namespace
