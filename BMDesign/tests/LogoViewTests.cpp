/*
 * Renders the logo view in a harness and compares what the inspector and the painter report with
 * the geometry and frame table computed for the same style and size. The colours of the circles
 * are turned back into the X notation, so a rendered logo can be compared with a pattern as text.
 * The tests move time on by hand, which puts each reading at a known distance from a tick of the
 * animated style.
 */
#include <gtest/gtest.h>

#include "BMDesign/BrindlemeshLogoView.h"
#include "BMDesign/Color.h"
#include "BMDesign/LogoDots.h"
#include "BMDesign/LogoGeometry.h"
#include "BMDesign/tests/ViewTestSupport.h"

namespace {

using namespace platform::ui;
using designtest::near;
using designtest::sameColor;
using Style = BrindlemeshLogoView::Style;
using Dots = BrindlemeshLogoView::DotsDefinition;

// The nine circles' frames and whether each is drawn in the style's "on" colour, read through
// the inspector.
struct SeenLogo {
    // Row by row from the top left, so the cell at a row and column has index row * 3 + column.
    std::vector<Rect> frames;
    std::string pattern;  // as DotsDefinition::description()
};

// Needs a harness that has been rendered. A circle counts as on or off by whichever of the style's
// two colours is nearer, not by equality, so a dot late in its fade already reads as the state it
// is heading for. A tie reads as off.
SeenLogo look(ViewHarness& inspector, Style style) {
    const RGBA on = BrindlemeshLogoView::dotColor(style, true).resolve(ColorScheme::light);
    const RGBA off = BrindlemeshLogoView::dotColor(style, false).resolve(ColorScheme::light);
    auto distance = [](const RGBA& a, const RGBA& b) {
        return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) +
               std::abs(a.alpha - b.alpha);
    };
    SeenLogo seen;
    const auto circles = designtest::allOfType(inspector, "Circle");
    EXPECT_EQ(circles.size(), 9u);
    for (std::size_t i = 0; i < circles.size(); ++i) {
        seen.frames.push_back(circles[i].frame());
        // Puts the separator before circles 3 and 6, the first of the second and third rows.
        if (i > 0 && i % 3 == 0) seen.pattern += " / ";
        const RGBA color = circles[i].color();
        seen.pattern += distance(color, on) < distance(color, off) ? 'X' : '.';
    }
    return seen;
}

// Compares with the cells and not with the dots: a circle's frame is its whole cell, even where
// the painted circle is smaller.
void expectFramesMatchGeometry(const SeenLogo& seen, const BMDesign::LogoGeometry& geometry) {
    ASSERT_EQ(seen.frames.size(), 9u);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const Rect& frame = seen.frames[row * 3 + column];
            const auto& cell = geometry.cells[row][column];
            EXPECT_TRUE(near(frame.minX(), cell.x) && near(frame.minY(), cell.y) &&
                        near(frame.width(), cell.width) && near(frame.height(), cell.height))
                << "row " << row << " column " << column << ": " << frame.minX() << ","
                << frame.minY() << " " << frame.width() << "x" << frame.height();
        }
    }
}

TEST(BrindlemeshLogoView, TransparentAtThirtyPointsHasGapsOf3_75AndDotsOf7_5) {
    ViewHarness inspector(View(BrindlemeshLogoView(Style::transparentLogo)), {30, 30});
    inspector.render();
    const SeenLogo seen = look(inspector, Style::transparentLogo);
    expectFramesMatchGeometry(seen, BMDesign::logoGeometry(Style::transparentLogo, 30, 30));
    EXPECT_TRUE(near(seen.frames[0].width(), 7.5));
    // Measured from edge to edge of neighbours, so the gap is checked apart from where the grid
    // begins.
    EXPECT_TRUE(near(seen.frames[1].minX() - seen.frames[0].maxX(), 3.75));
    EXPECT_TRUE(near(seen.frames[3].minY() - seen.frames[0].maxY(), 3.75));
    EXPECT_EQ(seen.pattern, "... / XXX / .X.");

    // transparentLogoOff draws every dot in the off colour.
    ViewHarness off(View(BrindlemeshLogoView(Style::transparentLogoOff)), {30, 30});
    off.render();
    const RGBA offColor = BMDesign::Color::transparentLogoDotOff().resolve(ColorScheme::light);
    // This takes in the four places that the pattern has switched on, so a dot that kept its on
    // colour would fail.
    for (const auto& circle : designtest::allOfType(off, "Circle")) {
        EXPECT_TRUE(sameColor(circle.color(), offColor));
    }
}

TEST(BrindlemeshLogoView, AppIconAtAHundredPoints) {
    ViewHarness inspector(View(BrindlemeshLogoView(Style::appIcon)), {100, 100});
    inspector.render();
    const auto geometry = BMDesign::logoGeometry(Style::appIcon, 100, 100);
    const SeenLogo seen = look(inspector, Style::appIcon);
    expectFramesMatchGeometry(seen, geometry);
    // The grid is 60 wide and centred in 100, so the first dot starts at 20 and the last one ends
    // at 80.
    EXPECT_TRUE(near(seen.frames[0].minX(), 20));
    EXPECT_TRUE(near(seen.frames[8].maxY(), 80));
    EXPECT_TRUE(near(seen.frames[0].width(), 15));
    EXPECT_TRUE(near(seen.frames[1].minX() - seen.frames[0].maxX(), 7.5));

    const auto tile = inspector.find(byType("RoundedRectangle"));
    EXPECT_EQ(tile.frame(), (Rect{{0, 0}, {100, 100}}));
    EXPECT_TRUE(
        sameColor(tile.color(), BMDesign::Color::logoBackground().resolve(ColorScheme::light)));
    // The tile is drawn as a continuous rounded rectangle of radius w / 3.55.
    bool drewTile = false;
    // The dots are fills too, so other shapes are passed over. The flag is needed because a logo
    // that drew no tile would otherwise get through the loop without a single check.
    for (const auto& item : designtest::drawn(inspector, paint::DisplayItem::Op::fill)) {
        if (!item.shape || item.shape->kind() != Shape::Kind::roundedRectangle) continue;
        drewTile = true;
        EXPECT_NEAR(item.shape->cornerRadius(), 28.17, 0.005);
        EXPECT_EQ(item.shape->cornerStyle(), RoundedCornerStyle::continuous);
    }
    EXPECT_TRUE(drewTile);
}

TEST(BrindlemeshLogoView, NonSquareGapsFollowTheirSideAndDotsTakeTheShorterSide) {
    // At scale 1 a pixel index is also a point coordinate, and on a transparent ground an alpha of
    // 0 means that nothing was painted there.
    ViewHarness inspector(View(BrindlemeshLogoView(Style::transparentLogo)), {60, 30},
                            {.scale = 1, .transparent = true});
    inspector.render();
    const SeenLogo seen = look(inspector, Style::transparentLogo);
    expectFramesMatchGeometry(seen, BMDesign::logoGeometry(Style::transparentLogo, 60, 30));
    EXPECT_TRUE(near(seen.frames[1].minX() - seen.frames[0].maxX(), 7.5));
    EXPECT_TRUE(near(seen.frames[3].minY() - seen.frames[0].maxY(), 3.75));
    EXPECT_TRUE(near(seen.frames[0].width(), 15));
    EXPECT_TRUE(near(seen.frames[0].height(), 7.5));
    // Each cell is 15 by 7.5; the circle painted in it is 7.5 across, centred: the cell's
    // middle is covered, its left and right ends are not.
    const auto pixels = designtest::paint(inspector, "nonsquare");
    ASSERT_EQ(pixels.width, 60);
    ASSERT_EQ(pixels.height, 30);
    for (const auto& dot : BMDesign::logoGeometry(Style::transparentLogo, 60, 30).dots) {
        for (const auto& d : dot) {
            const int midX = int(d.x + d.width / 2);
            const int midY = int(d.y + d.height / 2);
            EXPECT_GT(pixels.at(midX, midY)[3], 0) << midX << "," << midY;
            // The first cell runs from x 0 to 15 and its circle from 3.75 to 11.25, so the two
            // probes fall at 3 - 2 = 1 and 11 + 2 = 13: inside the cell, outside the circle.
            EXPECT_EQ(pixels.at(int(d.x) - 2, midY)[3], 0) << int(d.x) - 2 << "," << midY;
            EXPECT_EQ(pixels.at(int(d.x + d.width) + 2, midY)[3], 0);
        }
    }
}

TEST(BrindlemeshLogoView, ProgressFramesOverSixteenTicks) {
    ViewHarness inspector(View(BrindlemeshLogoView(Style::progressView)), {30, 30});
    inspector.render();
    EXPECT_EQ(look(inspector, Style::progressView).pattern, "... / XXX / .X.");
    // Half-way between ticks, each change has mostly run its 0.3-second ease-out.
    inspector.advance(0.15);
    EXPECT_EQ(look(inspector, Style::progressView).pattern, "... / XXX / .X.");
    const auto frames = BMDesign::logoProgressFrames();
    for (int tick = 1; tick <= 16; ++tick) {
        // Ticks come every 0.3 seconds and the clock stands at 0.15, so the readings fall at 0.45,
        // 0.75 and so on, half a period after each tick. On the tick itself the old colours would
        // still be showing.
        inspector.advance(0.3);
        // Tick 16 expects frame (16 - 1) % 15 = 0, so the wrap at the end of the table is seen on
        // screen as well.
        EXPECT_EQ(look(inspector, Style::progressView).pattern,
                  frames[(tick - 1) % 15].description())
            << "after tick " << tick;
    }
}

// The dots are a geometry reader's content, built by layout after the tick's update: they still
// fade with the tick's animation.
TEST(BrindlemeshLogoView, ProgressChangesAreAnimated) {
    ViewHarness inspector(View(BrindlemeshLogoView(Style::progressView)), {30, 30});
    inspector.host().displayList();  // the first frame, which the first change starts from
    const RGBA on = BMDesign::Color::progressLogoDotOn().resolve(ColorScheme::light);
    const RGBA off = BMDesign::Color::progressLogoDotOff().resolve(ColorScheme::light);
    // Frame 0 turns the top-right dot (off at first) on. The change starts at the tick, where a
    // frame is painted, and shortly after it the dot is on its way: neither colour yet.
    inspector.advance(0.3);
    inspector.host().displayList();
    // A sixth of the 0.3-second fade: far enough to differ from the off colour by more than the
    // 0.01 tolerance, and well short of the on colour.
    inspector.advance(0.05);
    // Index 2 is row 0, column 2, which is off in "... / XXX / .X." and on in ".XX / X.X / ..X".
    const RGBA between = designtest::allOfType(inspector, "Circle")[2].color();
    EXPECT_FALSE(sameColor(between, off, 0.01));
    EXPECT_FALSE(sameColor(between, on, 0.01));
}

TEST(BrindlemeshLogoView, FixedStylesNeverChange) {
    for (Style style : {Style::appIcon, Style::transparentLogo, Style::transparentLogoOff}) {
        ViewHarness inspector(View(BrindlemeshLogoView(style)), {30, 30});
        inspector.render();
        const SeenLogo before = look(inspector, style);
        // Fifteen periods of 0.3 seconds, long enough for the animated style to run through its
        // whole table.
        inspector.advance(4.5);
        const SeenLogo after = look(inspector, style);
        EXPECT_EQ(after.pattern, before.pattern);
    }
}

}  // namespace
