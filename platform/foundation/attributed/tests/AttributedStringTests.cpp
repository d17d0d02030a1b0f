#include "platform/foundation/attributed/AttributedString.h"
#include "platform/foundation/attributed/NSAttributedString.h"
#include "platform/foundation/regex/RegularExpression.h"

#include <gtest/gtest.h>

#include <vector>

namespace pf = platform::foundation;
using pf::AttributeContainer;
using pf::AttributedString;
using pf::Color;
using pf::NSRange;
using Range = AttributedString::Range;
using Policy = AttributeContainer::MergePolicy;

namespace {

AttributeContainer marked() {
    return AttributeContainer{Color::white(), Color::blue()};
}

TEST(AttributedStringTest, NSRangeConversionRespectsSurrogatesAndBounds) {
    // "😀" is 4 UTF-8 bytes and 2 UTF-16 units, "é" 2 bytes and 1 unit, U+0301 2 bytes, 1 unit.
    const AttributedString text("\U0001F600a\u00E9e\u0301");
    EXPECT_EQ(text.utf16Length(), 6);
    const struct {
        NSRange utf16;
        std::optional<Range> expected;
    } cases[] = {
        {{2, 1}, Range{4, 5}},  // the "a" after the emoji
        {{0, 2}, Range{0, 4}},  // the emoji
        {{0, 6}, Range{0, 10}},
        {{6, 0}, Range{10, 10}},
        {{4, 1}, Range{7, 8}},   // the base letter without its mark
        {{5, 1}, Range{8, 10}},  // the combining mark alone
        {{1, 1}, std::nullopt},  // starts inside the emoji's surrogate pair
        {{0, 1}, std::nullopt},  // ends inside it
        {{5, 2}, std::nullopt},  // past the end
        {{7, 0}, std::nullopt},
        {{-1, 1}, std::nullopt},
        {{NSRange::notFound, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text.range(c.utf16), c.expected) << c.utf16.location << "," << c.utf16.length;
        if (c.expected) {
            EXPECT_EQ(text.nsRange(*c.expected), c.utf16);
        }
    }
}

TEST(AttributedStringTest, MergeSplitsAndCoalescesRuns) {
    AttributedString text("MacBook Pro");
    text.mergeAttributes(AttributeContainer{std::nullopt, Color::named("yellow")}, Range{0, 7});
    text.mergeAttributes(marked(), Range{3, 9}, Policy::keepNew);
    const std::vector<AttributedString::Run> expected{
        {Range{0, 3}, AttributeContainer{std::nullopt, Color::named("yellow")}},
        {Range{3, 9}, marked()},
        {Range{9, 11}, AttributeContainer{}},
    };
    EXPECT_EQ(text.runs(), expected);
    EXPECT_EQ(text.string(), "MacBook Pro");

    // keepCurrent fills in only what a run lacks.
    text.mergeAttributes(AttributeContainer{Color::named("red"), Color::named("green")},
                         Policy::keepCurrent);
    EXPECT_EQ(text.attributes(0),
              (AttributeContainer{Color::named("red"), Color::named("yellow")}));
    EXPECT_EQ(text.attributes(4), marked());
    EXPECT_EQ(text.attributes(10),
              (AttributeContainer{Color::named("red"), Color::named("green")}));

    // Setting equal attributes everywhere leaves one run.
    text.setAttributes(marked(), text.fullRange());
    EXPECT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text, AttributedString("MacBook Pro", marked()));
}

TEST(AttributedStringTest, BadRangesAreRefused) {
    AttributedString text("\u00E9t\u00E9");
    const AttributedString before = text;
    EXPECT_THROW(text.mergeAttributes(marked(), Range{1, 2}), std::out_of_range);  // inside é
    EXPECT_THROW(text.mergeAttributes(marked(), Range{0, 99}), std::out_of_range);
    EXPECT_THROW(text.mergeAttributes(marked(), Range{3, 2}), std::out_of_range);
    EXPECT_THROW(text.attributes(5), std::out_of_range);
    EXPECT_EQ(text, before);
    AttributedString empty;
    empty.mergeAttributes(marked());
    EXPECT_TRUE(empty.runs().empty());
    // Malformed UTF-8 is kept as U+FFFD, so positions stay on scalar boundaries.
    EXPECT_EQ(AttributedString("a\xff").string(), "a\uFFFD");
}

TEST(AttributedStringTest, EqualityLooksAtTextAndAttributes) {
    AttributedString a("abc");
    AttributedString b("ab");
    b.append(AttributedString("c"));
    EXPECT_EQ(a, b);
    b.mergeAttributes(marked(), Range{2, 3});
    EXPECT_NE(a, b);
    EXPECT_NE(AttributedString("abc"), AttributedString("abd"));
}

// Marking search matches the way the share sheet does it: case-insensitive matches of a term,
// UTF-16 ranges converted to the text's own ranges, colours merged in.
AttributedString markMatches(const char* text, const char* term) {
    AttributedString attributed(text);
    const pf::RegularExpression re(term, pf::RegularExpression::caseInsensitive);
    for (const auto& match : re.matches(attributed.string())) {
        if (const auto range = attributed.range(match.range())) {
            attributed.mergeAttributes(marked(), *range, Policy::keepNew);
        }
    }
    return attributed;
}

TEST(AttributedStringTest, MarkingMatchesThroughNSAttributedString) {
    const pf::NSAttributedString row(markMatches("\U0001F600 MacBook mac", "mac"));
    EXPECT_EQ(row.string(), "\U0001F600 MacBook mac");
    EXPECT_EQ(row.length(), 14);
    const std::vector<pf::NSAttributedString::Run> expected{
        {NSRange{0, 3}, AttributeContainer{}},
        {NSRange{3, 3}, marked()},
        {NSRange{6, 5}, AttributeContainer{}},
        {NSRange{11, 3}, marked()},
    };
    EXPECT_EQ(row.runs(), expected);
    NSRange effective{};
    EXPECT_EQ(row.attributes(4, &effective), marked());
    EXPECT_EQ(effective, (NSRange{3, 3}));
    EXPECT_THROW(row.attributes(1), std::out_of_range);
    EXPECT_THROW(row.attributes(14), std::out_of_range);

    // A pattern term colours what it matches, "a.c" all of "abc".
    EXPECT_EQ(markMatches("abc", "a.c"), AttributedString("abc", marked()));
    EXPECT_EQ(pf::NSAttributedString("x"), pf::NSAttributedString(AttributedString("x")));
}

TEST(AttributedStringTest, ColorsAreNamesOrClampedComponents) {
    EXPECT_EQ(Color::blue().description(), "blue");
    const Color c = Color::rgba(1.5, -1, 0.25, 0.5);
    ASSERT_NE(c.components(), nullptr);
    EXPECT_EQ(*c.components(), (Color::RGBA{1, 0, 0.25, 0.5}));
    EXPECT_EQ(c.description(), "rgba(1, 0, 0.25, 0.5)");
    EXPECT_NE(Color::named("blue"), Color::rgba(0, 0, 1));
}

}  // namespace
