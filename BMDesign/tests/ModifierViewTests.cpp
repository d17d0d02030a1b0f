/*
 * Checks what the view modifiers do to a rendered view, and what the presence binding does to the
 * optional behind it. A typical test builds a small view, renders it in a harness, and then reads
 * frames, colours, environment values, drawing items or pixels. A pointer move or a new root is
 * followed by another render before anything is read, since that is what brings the change into
 * the tree. The system version is shared by the whole process, so the test that changes it also
 * puts it back.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "BMDesign/Color.h"
#include "BMDesign/DashedBorderMetrics.h"
#include "BMDesign/ViewExtensions.h"
#include "BMDesign/tests/ViewTestSupport.h"
#include "platform/foundation/bundle/ProcessInfo.h"

namespace {

using namespace platform::ui;
using designtest::near;
using designtest::sameColor;
using Op = paint::DisplayItem::Op;

// A 100 by 30 row with the hover tint, as a target row uses it.
View tintedRow(bool enabled) {
    return BMDesign::hoverTint(View(Text::verbatim("Row")).frame(100, 30), 6, enabled);
}

// The highlight: the rounded rectangle over the row, and its colour's alpha now.
double highlightAlpha(ViewHarness& inspector) {
    // A hidden highlight stays in the tree with alpha 0 and is not removed, so this lookup works
    // whether or not the tint shows.
    return inspector.find(byType("RoundedRectangle")).color().alpha;
}

TEST(HoverTint, ShowsWhileThePointerIsOverAnEnabledView) {
    ViewHarness inspector(tintedRow(true), {100, 30});
    inspector.render();
    const auto highlight = inspector.find(byType("RoundedRectangle"));
    EXPECT_EQ(highlight.frame(), (Rect{{0, 0}, {100, 30}}));
    EXPECT_EQ(highlightAlpha(inspector), 0);

    inspector.moveMouse(Point{50, 15});
    inspector.render();
    const double primaryAlpha = systemColorValue(SystemColor::primary, ColorScheme::light).alpha;
    // The tint is 6 % of the primary colour, whose own alpha counts too: if that were 0.85, the
    // result would be 0.051.
    EXPECT_NEAR(highlightAlpha(inspector), primaryAlpha * 0.06, 1e-6);
    // The highlight passes clicks and hover through, and the layout does not move.
    EXPECT_EQ(inspector.find(byText("Row")).frame().size.width > 0, true);
    EXPECT_EQ(inspector.find(byType("RoundedRectangle")).frame(), (Rect{{0, 0}, {100, 30}}));

    // No position means that the pointer has left, and the tint has to go with it.
    inspector.moveMouse(std::nullopt);
    inspector.render();
    EXPECT_EQ(highlightAlpha(inspector), 0);
}

TEST(HoverTint, DisabledNeverShowsAndEnablingWhileHoveringShowsAtOnce) {
    ViewHarness inspector(tintedRow(false), {100, 30});
    inspector.render();
    // The pointer arrives while the tint is off. The hover has to be recorded all the same,
    // because no further move follows once the tint is enabled below.
    inspector.moveMouse(Point{50, 15});
    inspector.render();
    EXPECT_EQ(highlightAlpha(inspector), 0);

    // The same view, now enabled, while the pointer stays: isHovering is already true.
    inspector.host().setRoot(tintedRow(true));
    inspector.render();
    EXPECT_GT(highlightAlpha(inspector), 0);
}

// The content is clear, so whatever gets painted comes from the border. Radius 8 and stroke 2 are
// those of the worked metrics example, which lets its perimeter be used again here. Without a
// colour the border falls back to a system style.
View bordered(double dashLength, std::optional<platform::ui::Color> color, Size scale = {1, 1}) {
    return BMDesign::dashedBorderBackground(View(platform::ui::Color::clear).frame(100, 40),
                                            dashLength, 8, 2, std::move(color),
                                            Binding<Size>::constant(scale));
}

std::vector<paint::DisplayItem> strokes(ViewHarness& inspector) {
    return designtest::drawn(inspector, Op::stroke);
}

TEST(DashedBorder, DashesStretchedToDivideTheBorderOfTheExample) {
    ViewHarness inspector(bordered(5, BMDesign::Color::gray500()), {100, 40});
    inspector.render();
    const auto items = strokes(inspector);
    ASSERT_EQ(items.size(), 1u);
    const auto& stroke = items[0];
    EXPECT_EQ(stroke.rect, (Rect{{0, 0}, {100, 40}}));
    ASSERT_TRUE(stroke.shape);
    EXPECT_EQ(stroke.shape->insetAmount(), 1);  // inside its own bounds: inset by half the width
    EXPECT_EQ(stroke.shape->kind(), Shape::Kind::roundedRectangle);
    EXPECT_EQ(stroke.shape->cornerStyle(), RoundedCornerStyle::continuous);
    EXPECT_EQ(stroke.stroke.lineWidth, 2);
    EXPECT_EQ(stroke.stroke.lineCap, LineCap::butt);
    EXPECT_EQ(stroke.stroke.lineJoin, LineJoin::miter);
    EXPECT_EQ(stroke.stroke.miterLimit, 10);
    EXPECT_EQ(stroke.stroke.dashPhase, 0);
    ASSERT_EQ(stroke.stroke.dash.size(), 1u);
    // The circumference for diameter 14 plus the straight runs comes to 263.98, and 263.98 / 5 =
    // 52.8 is rounded down to 52.
    const double perimeter = 14 * std::numbers::pi + 2 * 25 + 2 * 85;
    EXPECT_DOUBLE_EQ(stroke.stroke.dash[0], perimeter / 52);  // n = 52, L ≈ 5.077
    EXPECT_NEAR(stroke.stroke.dash[0], 5.077, 0.0005);
    EXPECT_TRUE(sameColor(stroke.color, BMDesign::Color::gray500().resolve(ColorScheme::light)));
}

TEST(DashedBorder, SolidWhenTheWantedLengthIsOneOrLess) {
    // 1.0 is the limit itself and 0.5 lies below it; a dash list left empty means an unbroken
    // line.
    for (double dash : {1.0, 0.5}) {
        ViewHarness inspector(bordered(dash, std::nullopt), {100, 40});
        inspector.render();
        const auto items = strokes(inspector);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(items[0].stroke.dash.empty()) << dash;
        // No colour: the tertiary style at 80 %.
        RGBA tertiary = systemColorValue(SystemColor::tertiary, ColorScheme::light);
        // The 80 % multiplies the alpha that the style already has and does not replace it: 0.25
        // would become 0.2.
        tertiary.alpha *= 0.8;
        EXPECT_TRUE(sameColor(items[0].color, tertiary));
    }
}

TEST(DashedBorder, TheBoundScaleGrowsTheBorderAboutTheCentreWithoutMovingTheContent) {
    const ViewHarness::Options options{.scale = 1, .transparent = true};
    // The two harnesses differ in the scale alone, so a difference between the two pictures comes
    // from it.
    ViewHarness normal(bordered(1, BMDesign::Color::bmred(), {1, 1}), {100, 40}, options);
    normal.render();
    const auto plain = designtest::paint(normal, "border-1");
    ViewHarness grown(bordered(1, BMDesign::Color::bmred(), {1.1, 1.1}), {100, 40}, options);
    grown.render();
    const auto larger = designtest::paint(grown, "border-1.1");
    // The scale acts on painting and not on layout, so the content keeps its frame.
    EXPECT_EQ(grown.find(byType("Color")).frame(), (Rect{{0, 0}, {100, 40}}));
    bool scaledAboutCentre = false;
    // A scale item carries its factors in the rectangle's size and its anchor in the origin; (50,
    // 20) is the centre of 100 by 40. One matching item is enough, whatever other scales are
    // drawn.
    for (const auto& item : designtest::drawn(grown, Op::scale)) {
        scaledAboutCentre |= near(item.rect.size.width, 1.1) && near(item.rect.size.height, 1.1) &&
                             near(item.rect.origin.x, 50) && near(item.rect.origin.y, 20);
    }
    EXPECT_TRUE(scaledAboutCentre);
    // At 1 the stroke's left run covers x 0...2; at 1.1 it lies 5 points further out, at
    // -5...-2.8, off the picture, and the right run likewise beyond x = 100.
    int plainEdge = 0;
    int largerEdge = 0;
    // Rows 12 to 27 keep clear of the corners of radius 8 and of the top and bottom runs, so each
    // row crosses just the two sides: 16 rows times 2 gives the 32 expected below.
    for (int y = 12; y < 28; ++y) {
        plainEdge += plain.at(1, y)[3] > 0;
        plainEdge += plain.at(98, y)[3] > 0;
        // The inner edge of the grown line lies at 50 - 48 * 1.1 = -2.8 on the left and at 102.8
        // on the right, which leaves columns 1 and 98 empty.
        largerEdge += larger.at(1, y)[3] > 0;
        largerEdge += larger.at(98, y)[3] > 0;
    }
    EXPECT_EQ(plainEdge, 32);  // solid here, so that every row shows
    EXPECT_EQ(largerEdge, 0);
}

TEST(ListBackground, HidesTheListsOwnBackgroundAndLaysTheTintBehind) {
    ViewHarness inspector(BMDesign::tintedListBackground(View(Text::verbatim("List"))), {80, 40});
    inspector.render();
    const auto text = inspector.find(byText("List"));
    // The setting travels down through the environment, so it is read at the text, where a list in
    // its place would find it.
    EXPECT_EQ(text.environment().scrollContentBackground, Visibility::hidden);
    const auto behind = inspector.find(byType("Color"));
    EXPECT_TRUE(sameColor(behind.color(),
                          BMDesign::Color::tintedListBackground().resolve(ColorScheme::light)));

    // This variant takes its colour from the caller, where the one above has a fixed tint.
    ViewHarness visible(
        BMDesign::visibleListBackground(View(Text::verbatim("List")), BMDesign::Color::bmred()),
        {80, 40});
    visible.render();
    EXPECT_TRUE(sameColor(visible.find(byType("Color")).color(),
                          BMDesign::Color::bmred().resolve(ColorScheme::light)));
}

// Whether a modifier of this name lies on the way from the text to the root.
bool hasModifier(ViewHarness& inspector, const std::string& name) {
    // Starts at the text and goes from parent to parent until there is none. A modifier may be
    // listed on a view or be a view of its own, so both names are compared. The names include the
    // arguments, so the opacity transition cannot pass for the numeric one.
    for (auto view = std::optional(inspector.find(byText("Content"))); view;
         view = view->parent()) {
        for (const auto& modifier : view->modifiers()) {
            if (modifier == name) return true;
        }
        if (view->type() == name) return true;
    }
    return false;
}

TEST(Backport, TheFourTestedMethodsApplyFromMacOS14AndLeaveTheContentBefore) {
    auto& info = platform::foundation::ProcessInfo::processInfo();
    // Kept so that the last line can restore it for later tests. The checks in between use EXPECT,
    // because a failing ASSERT would return before that line.
    const auto original = info.operatingSystemVersion();
    using B = Backport<View>;
    const View content = Text::verbatim("Content");
    const struct {
        // A function and not a finished view, so that the wrapper is called anew under each
        // version, after the version has been set.
        std::function<View()> make;
        std::string modifier;
    } cases[] = {
        {[&] {
             return BMDesign::backport(content).contentTransition(
                 B::_ContentTransition::numericText(true));
         },
         "contentTransition(numericText(countsDown: true))"},
        {[&] {
             return BMDesign::backport(content).contentTransition(B::_ContentTransition::opacity());
         },
         "contentTransition(opacity)"},
        {[&] {
             return BMDesign::backport(content).scrollPosition(
                 Binding<std::optional<int>>::constant(std::nullopt), UnitPoint::top);
         },
         "scrollPosition(id:anchor:)"},
        {[&] { return BMDesign::backport(content).scrollTargetLayout(true); },
         "scrollTargetLayout(isEnabled: true)"},
        {[&] { return BMDesign::backport(content).focusEffectDisabled(true); },
         "focusEffectDisabled(true)"},
    };
    for (const auto& c : cases) {
        // 13.6 lies below the limit, 14.0 is the limit itself and 15.2 lies above it, so a
        // comparison for equality with 14 would fail as well.
        for (const auto& [version, applies] :
             {std::pair{platform::foundation::OperatingSystemVersion{13, 6, 0}, false},
              std::pair{platform::foundation::OperatingSystemVersion{14, 0, 0}, true},
              std::pair{platform::foundation::OperatingSystemVersion{15, 2, 0}, true}}) {
            info.setOperatingSystemVersion(version);
            ViewHarness inspector(c.make(), {100, 30});
            inspector.render();
            EXPECT_EQ(hasModifier(inspector, c.modifier), applies)
                << c.modifier << " on " << version.majorVersion << "." << version.minorVersion;
        }
    }
    // searchToolbarBehavior is not tested against the version.
    info.setOperatingSystemVersion({13, 0, 0});
    ViewHarness search(
        BMDesign::backport(content).searchToolbarBehavior(B::_SearchToolbarBehavior::minimize),
        {100, 30});
    search.render();
    EXPECT_TRUE(hasModifier(search, "searchToolbarBehavior(minimize)"));
    info.setOperatingSystemVersion(original);
}

TEST(IfAvailable, TextSelectionAppliesAndTheTitleDisplayModeDoesNothing) {
    using I = IfAvailable<View>;
    ViewHarness selectable(BMDesign::ifAvailable(Text::verbatim("Content"))
                                 .textSelection(I::_TextSelectability::enabled),
                             {100, 30});
    selectable.render();
    EXPECT_EQ(selectable.find(byText("Content")).environment().textSelection,
              TextSelectability::enabled);
    ViewHarness unchanged(BMDesign::ifAvailable(Text::verbatim("Content"))
                                .navigationBarTitleDisplayMode(I::_TitleDisplayMode::inline_),
                            {100, 30});
    unchanged.render();
    // An empty list shows that the text came back as it was, not wrapped in a modifier without
    // effect.
    EXPECT_EQ(unchanged.find(byText("Content")).modifiers().size(), 0u);
}

TEST(BindingIsPresent, FalseClearsTrueChangesNothing) {
    std::optional<std::string> value = "example";
    // Both closures refer to the local variable, so the effect of each set can be read from it
    // directly.
    Binding<std::optional<std::string>> base([&] { return value; },
                                             [&](std::optional<std::string> v) { value = v; });
    const Binding<bool> present = BMDesign::isPresent(base);
    EXPECT_TRUE(present.get());
    present.set(true);
    EXPECT_EQ(value, "example");
    present.set(false);
    EXPECT_EQ(value, std::nullopt);
    EXPECT_FALSE(present.get());
    present.set(true);
    // A bool cannot supply a string, so setting true on an empty optional leaves it empty.
    EXPECT_EQ(value, std::nullopt);
}

}  // namespace
