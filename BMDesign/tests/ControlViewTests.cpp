/*
 * Lays out the button, the labelled row and the title views in a harness of fixed size, then
 * inspects the resulting tree for frames, colours, fonts and environment values. Each harness has
 * to be rendered before views are looked up by text, type or symbol. After a tap it is rendered
 * again before the count is read. Expected sizes and positions are mostly compared with a
 * tolerance, since layout works in floating point.
 */
#include <gtest/gtest.h>

#include "BMDesign/Color.h"
#include "BMDesign/FullWidthButton.h"
#include "BMDesign/LabeledText.h"
#include "BMDesign/SectionTitleView.h"
#include "BMDesign/SubsectionTitleView.h"
#include "BMDesign/tests/ViewTestSupport.h"

namespace {

using namespace platform::ui;
using designtest::near;
using designtest::sameColor;
using Tint = FullWidthButton::Tint;

// The frame that fixes the label row's height: the nearest "frame" above the title.
InspectedView labelRow(ViewHarness& inspector, const std::string& title) {
    // Climbs from the title's parent outwards, so the first match is the innermost frame and not
    // one that sizes the whole button.
    for (auto view = inspector.find(byText(title)).parent(); view; view = view->parent()) {
        if (view->type() == "frame") return *view;
    }
    // GoogleTest reports an exception as a failure of the running test, so callers need not check
    // for a missing row.
    throw std::runtime_error("no frame above " + title);
}

TEST(FullWidthButton, A35PointRowAsWideAsItsContainerUpTo300) {
    // The expected width is the smaller of the container's width and 300: 500 is capped, 300 sits
    // exactly on the limit, and 220 is filled completely.
    const struct {
        double containerWidth;
        double buttonWidth;
    } cases[] = {{500, 300}, {300, 300}, {220, 220}};
    for (const auto& c : cases) {
        // Declared before the harness, because the button's action holds a reference to it.
        int taps = 0;
        ViewHarness inspector(
            View(FullWidthButton("Send", std::nullopt, Tint::primary, false, [&] { ++taps; })),
            {c.containerWidth, 100});
        inspector.render();
        const auto button = inspector.find(byType("Button"));
        EXPECT_TRUE(near(button.frame().width(), c.buttonWidth)) << c.containerWidth;
        // In a 500-point container the 300-point button must be centred on 250, so it runs from
        // 100 to 400.
        EXPECT_TRUE(near(button.frame().midX(), c.containerWidth / 2));  // centred
        // The label row spans the button inside its bezel's padding, 35 points high.
        const auto row = labelRow(inspector, "Send");
        EXPECT_TRUE(near(row.frame().height(), 35)) << row.frame().height();
        EXPECT_TRUE(near(row.frame().midX(), button.frame().midX()));
        // Allows up to 10 points of bezel padding on each side: a 220-point button needs a row at
        // least 200 wide, and no wider than the button itself.
        EXPECT_GE(row.frame().width(), c.buttonWidth - 2 * 10) << row.frame().width();
        EXPECT_LT(row.frame().width(), c.buttonWidth + 0.01);
        // The harness is 100 points high, so a vertically centred row has its middle at 50.
        EXPECT_TRUE(near(row.frame().midY(), 50));
        button.tap();
        inspector.render();
        EXPECT_EQ(taps, 1);
    }
}

TEST(FullWidthButton, SymbolAndTitleAsOneLabelAndTheSpinnerAfterTheText) {
    ViewHarness plain(View(FullWidthButton("Send", std::nullopt, Tint::primary, false, [] {})),
                        {400, 100});
    plain.render();
    // With no symbol and the fourth argument false, neither view may be in the tree at all; a
    // hidden one would still be found and fail the test.
    EXPECT_FALSE(plain.findOptional(bySymbol("paperplane")));
    EXPECT_FALSE(plain.findOptional(byType("ProgressView")));

    int taps = 0;
    // Differs from the plain button in two arguments, the symbol name and the true that brings in
    // the spinner.
    ViewHarness busy(
        View(FullWidthButton("Send", "paperplane", Tint::primary, true, [&] { ++taps; })),
        {400, 100});
    busy.render();
    const auto symbol = busy.find(bySymbol("paperplane"));
    const auto text = busy.find(byText("Send"));
    const auto spinner = busy.find(byType("ProgressView"));
    // The slack lets the symbol's right edge meet the text's left edge despite rounding.
    EXPECT_LT(symbol.frame().maxX(), text.frame().minX() + 0.01);
    // One label holds the symbol and the title; the plain button has none.
    const auto label = busy.find(byType("Label"));
    // The same frames from a search inside the label and from one over the whole tree tie the
    // symbol and the title to this label.
    EXPECT_TRUE(label.find(bySymbol("paperplane")).frame() == symbol.frame());
    EXPECT_TRUE(label.find(byText("Send")).frame() == text.frame());
    EXPECT_FALSE(plain.findOptional(byType("Label")));
    EXPECT_GT(spinner.frame().minX(), text.frame().maxX());
    const auto row = labelRow(busy, "Send");
    EXPECT_TRUE(near(row.frame().height(), 35));
    // The spinner must fit between the top and bottom of the row, so that showing it does not push
    // the row past 35 points.
    EXPECT_GE(spinner.frame().minY(), row.frame().minY() - 0.01);
    EXPECT_LE(spinner.frame().maxY(), row.frame().maxY() + 0.01);
    // The label takes the label colour; the spinner its tint; the button stays enabled.
    const RGBA white = systemColorValue(SystemColor::white, ColorScheme::light);
    EXPECT_TRUE(sameColor(text.color(), white));
    ASSERT_TRUE(spinner.environment().tint);
    EXPECT_EQ(*spinner.environment().tint, platform::ui::Color::white);
    busy.find(byType("Button")).tap();
    busy.render();
    EXPECT_EQ(taps, 1);
}

TEST(FullWidthButton, TintsAndLabelColours) {
    // The spinner is on in both cases, so one pass can tell the button's tint from the label's:
    // primary pairs blue500 with white.
    const struct {
        Tint tint;
        platform::ui::Color button;
        platform::ui::Color label;
    } cases[] = {
        {Tint::primary, BMDesign::Color::blue500(), platform::ui::Color::white},
        {Tint::muted, BMDesign::Color::mutedButtonBackground(), BMDesign::Color::bmprimary()},
    };
    for (const auto& c : cases) {
        ViewHarness inspector(View(FullWidthButton("Go", std::nullopt, c.tint, true, [] {})),
                                {300, 60});
        inspector.render();
        const auto button = inspector.find(byType("Button"));
        ASSERT_TRUE(button.environment().tint);
        EXPECT_EQ(*button.environment().tint, c.button);
        EXPECT_EQ(button.environment().buttonStyle, ButtonStyle::borderedProminent);
        const auto text = inspector.find(byText("Go"));
        // The text reports a resolved colour, so the expected one is resolved for light first; the
        // tints are compared unresolved.
        EXPECT_TRUE(sameColor(text.color(), c.label.resolve(ColorScheme::light)));
        EXPECT_EQ(text.font().resolvedWeight(), FontWeight::medium);
        const auto spinner = inspector.find(byType("ProgressView"));
        ASSERT_TRUE(spinner.environment().tint);
        EXPECT_EQ(*spinner.environment().tint, c.label);
    }
}

TEST(LabeledText, TitleAloneOrWithTheValueOnTheTrailingSide) {
    ViewHarness alone(View(LabeledText("Name")), {300, 40});
    alone.render();
    // Without a value there must be a single text, not a second one left empty.
    EXPECT_EQ(alone.findAll(byType("Text")).size(), 1u);
    EXPECT_TRUE(sameColor(alone.find(byText("Name")).color(),
                          BMDesign::Color::bmprimary().resolve(ColorScheme::light)));

    const std::string longValue =
        "a value long enough to need more than one line in a row this narrow";
    ViewHarness both(View(LabeledText("Name", longValue)), {240, 200});
    both.render();
    const auto title = both.find(byText("Name"));
    const auto value = both.find(byText(longValue));
    EXPECT_TRUE(
        sameColor(value.color(), BMDesign::Color::bmsecondary().resolve(ColorScheme::light)));
    // Confirms that the string really wraps at this width, without which the trailing alignment
    // checked below would have no visible effect.
    EXPECT_GT(value.lineCount(), 1);
    EXPECT_TRUE(near(value.frame().maxX(), 240, 0.5));  // pushed to the trailing edge
    // However long the value is, it must start to the right of the title and not overlap it.
    EXPECT_GT(value.frame().minX(), title.frame().maxX());
    EXPECT_EQ(value.environment().multilineTextAlignment, TextAlignment::trailing);
    EXPECT_EQ(value.environment().textSelection, TextSelectability::enabled);
    // Guards against selection being enabled on the whole row, where the title would inherit it.
    EXPECT_NE(title.environment().textSelection, TextSelectability::enabled);
}

TEST(TitleViews, FontsWeightsStylesAndPadding) {
    // Keys that a string table might hold are shown as they are.
    ViewHarness section(View(SectionTitleView("sk_title")), {300, 60});
    section.render();
    const auto sectionText = section.find(byText("sk_title"));
    EXPECT_EQ(sectionText.font().resolvedWeight(), FontWeight::regular);
    // Comparing whole fonts also covers the text style, which the weight alone would miss.
    EXPECT_EQ(sectionText.font(), Font::title.weight(FontWeight::regular));
    EXPECT_TRUE(
        sameColor(sectionText.color(), systemColorValue(SystemColor::primary, ColorScheme::light)));
    const auto padded = section.find(byType("padding"));
    // The padding view encloses the text, so the difference in height is the total vertical
    // padding. Equal top edges on the next line show that all 3 points lie below.
    EXPECT_TRUE(near(padded.frame().height() - sectionText.frame().height(), 3));
    EXPECT_TRUE(near(padded.frame().minY(), sectionText.frame().minY()));

    ViewHarness subsection(View(SubsectionTitleView("sk_title")), {300, 60});
    subsection.render();
    const auto subsectionText = subsection.find(byText("sk_title"));
    EXPECT_EQ(subsectionText.font(), Font::title3.weight(FontWeight::semibold));
    EXPECT_TRUE(sameColor(subsectionText.color(),
                          systemColorValue(SystemColor::secondary, ColorScheme::light)));
    // The section title is found to have a padding view by the same search, so finding none here
    // shows that the subsection title adds no spacing.
    EXPECT_FALSE(subsection.findOptional(byType("padding")));
}

}  // namespace
