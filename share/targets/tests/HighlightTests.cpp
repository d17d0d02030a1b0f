#include "share/targets/HighlightMatches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/oslog/LogCapture.h"
#include "share/targets/DeviceIcon.h"

namespace {

using platform::foundation::AttributedString;
using platform::foundation::Color;
using Range = AttributedString::Range;

// The marked stretches of a text, as byte ranges.
std::vector<Range> markedRanges(const AttributedString& text) {
    std::vector<Range> out;
    for (const auto& run : text.runs()) {
        if (run.attributes.backgroundColor) {
            EXPECT_EQ(run.attributes.backgroundColor, Color::blue());
            EXPECT_EQ(run.attributes.foregroundColor, Color::white());
            out.push_back(run.range);
        }
    }
    return out;
}

TEST(HighlightMatchesTest, MarksEveryMatchOfEveryTerm) {
    const struct {
        std::vector<std::string> terms;
        std::string text;
        std::vector<Range> marked;
    } cases[] = {
        {{"mac"}, "MacBook", {{0, 3}}},             // case ignored
        {{"a.c"}, "abc", {{0, 3}}},                 // a pattern, not a literal
        {{"o"}, "foo bar boo", {{1, 3}, {9, 11}}},  // neighbouring matches join one run
        {{"ba", "ar"}, "foo bar", {{4, 7}}},        // overlapping terms colour again
        {{"pro", "book"}, "MacBook Pro", {{3, 7}, {8, 11}}},
        {{"x"}, "MacBook", {}},
        {{"caf\u00E9"}, "Le Caf\u00C9 noir", {{3, 8}}},  // ranges in bytes of the UTF-8 text
        {{"\U0001F600?b"}, "a\U0001F600b", {{1, 6}}},    // past a surrogate pair
        {{"^"}, "abc", {}},                              // an empty match marks nothing
        {{}, "abc", {}},
        {{"oo b", "ar"}, "foo bar", {{1, 7}}},      // touching matches join too
        {{"pro", "mac"}, "MacBook Pro", {{0, 3}, {8, 11}}},  // in text order, not term order
    };
    for (const auto& c : cases) {
        AttributedString text(c.text);
        highlightMatches(c.terms, text);
        EXPECT_EQ(text.string(), c.text);
        // In two steps, the stretches worked out first (joined, in order, none empty) and then
        // marked, for callers that compare before they write: the same text.
        const AttributedString plain(c.text);
        const auto ranges = highlightRanges(HighlightPatterns(c.terms), plain);
        EXPECT_EQ(ranges, c.marked) << c.text;
        AttributedString applied(c.text);
        applyHighlights(ranges, applied);
        EXPECT_EQ(applied, text) << c.text;
        EXPECT_EQ(markedRanges(text), c.marked) << c.text;
    }
}

// Plain ASCII terms on ASCII texts skip the pattern engine; they must mark exactly where the
// engine does (the same term in a non-capturing group goes through the engine).
TEST(HighlightMatchesTest, LiteralTermsMarkWhereTheEngineDoes) {
    const struct {
        std::string term;
        std::string text;
    } cases[] = {
        {"mac", "MACmacMac mAc"},
        {"aa", "aaaaa"},
        {"a-b", "A-B a_b a-b"},
        {"k", "Kelvin k"},
        {" pro", "Book Pro"},
        {"ab", "b"},
        {"x", ""},
        {"MaC", "imac"},
        {"device", "device-0042 devic"},
    };
    for (const auto& c : cases) {
        AttributedString literal(c.text);
        highlightMatches({c.term}, literal);
        AttributedString engine(c.text);
        highlightMatches({"(?:" + c.term + ")"}, engine);
        EXPECT_EQ(markedRanges(literal), markedRanges(engine)) << c.term << " in " << c.text;
    }
    // Beyond ASCII the engine's case folding decides: "k" also marks the Kelvin sign.
    AttributedString kelvin("k\u212A");
    highlightMatches({"k"}, kelvin);
    EXPECT_EQ(markedRanges(kelvin), (std::vector<Range>{{0, 4}}));
    // Compiled once for many texts, the terms mark as they do one by one.
    const HighlightPatterns patterns({"mac", "pro"});
    for (const std::string text : {"MacBook Pro", "mac mini", "iPad"}) {
        AttributedString once(text);
        highlightMatches(patterns, once);
        AttributedString each(text);
        highlightMatches(std::vector<std::string>{"mac", "pro"}, each);
        EXPECT_EQ(markedRanges(once), markedRanges(each)) << text;
    }
}

TEST(HighlightMatchesTest, NewColoursReplaceOldOnesOnlyWhereMatched) {
    platform::foundation::AttributeContainer red;
    red.foregroundColor = Color::named("red");
    AttributedString text("ab cd", red);
    highlightMatches({"cd"}, text);
    EXPECT_EQ(text.attributes(0).foregroundColor, Color::named("red"));
    EXPECT_FALSE(text.attributes(0).backgroundColor.has_value());
    EXPECT_EQ(text.attributes(3).foregroundColor, Color::white());
    EXPECT_EQ(text.attributes(3).backgroundColor, Color::blue());
}

TEST(HighlightMatchesTest, UnusableTermsAreLoggedAndSkipped) {
    // Nested quantifiers on a text that almost matches: without a time bound this backtracks for
    // far longer than any test run.
    const std::string slow = "(a+)+$";
    const std::string slowText = std::string(40, 'a') + "!";
    const struct {
        std::vector<std::string> terms;
        std::string text;
        std::string logged;
        std::vector<Range> marked;
    } cases[] = {
        {{"("}, "a(b", R"(Invalid regex for ["("])", {}},
        {{"[", "b"}, "abc", R"(Invalid regex for ["[", "b"])", {{1, 2}}},
        // Quotes and backslashes of a term are escaped in the line.
        {{"a", "\"(\\"}, "abc", R"(Invalid regex for ["a", "\"(\\"])", {{0, 1}}},
        {{slow, "!"}, slowText, R"(Invalid regex for ["(a+)+$", "!"])", {{40, 41}}},
    };
    for (const auto& c : cases) {
        platform::oslog::LogCapture capture;
        AttributedString text(c.text);
        highlightMatches(c.terms, text);
        EXPECT_EQ(markedRanges(text), c.marked) << c.logged;
        const auto lines = capture.withMessage(c.logged);
        ASSERT_EQ(lines.size(), 1u) << c.logged;
        EXPECT_EQ(lines[0].type, platform::oslog::OSLogType::error);
        EXPECT_EQ(lines[0].category, "General");
    }
    // Once per invalid term and text.
    platform::oslog::LogCapture capture;
    AttributedString text("abc");
    highlightMatches({"(", "[", "b"}, text);
    EXPECT_EQ(capture.withMessage(R"(Invalid regex for ["(", "[", "b"])").size(), 2u);
}

TEST(DeviceIconTest, FirstKeyTheLowerCasedNameHoldsDecides) {
    const struct {
        const char* os;
        const char* symbol;
    } cases[] = {
        {"macOS", "desktopcomputer"},
        {"iOS", "iphone.gen3"},
        {"iPadOS", "ipad"},
        {"tvOS", "appletv"},
        {"visionOS", "visionpro"},
        {"linux", "server.rack"},
        {"Linux", "server.rack"},
        {"android", "smartphone"},
        {"ANDROID 14", "smartphone"},
        {"windows", "desktopcomputer"},
        {"Windows", "desktopcomputer"},
        {"freebsd", "desktopcomputer"},
        {"", "desktopcomputer"},
        {"macios", "desktopcomputer"},  // holds "mac" and "ios": the first key wins
        {"iostvos", "iphone.gen3"},
        {"Linux on iPad", "server.rack"},
        {"\u0130OS", "desktopcomputer"},  // "İ" lower-cases to "i" + a dot that "ios" cannot split
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deviceIcon(c.os), platform::ui::Image::systemName(c.symbol)) << c.os;
    }
}

}  // namespace
