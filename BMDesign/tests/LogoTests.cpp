/*
 * Pins down the logo without any view: the three-by-three patterns and their text form, the table
 * of progress frames with the state that steps through it, and the layout arithmetic. A pattern is
 * written row by row with X for on, but looked up by column first and row second. Stepping takes a
 * style and a state and returns the next state, so the caller has to keep what it gets back for
 * the next tick.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "BMDesign/LogoDots.h"
#include "BMDesign/LogoGeometry.h"

namespace {

using BMDesign::advanceLogoFrame;
using BMDesign::logoGeometry;
using BMDesign::logoProgressFrames;
using BMDesign::LogoProgressState;
using Dots = BrindlemeshLogoDotsDefinition;
using Style = BrindlemeshLogoStyle;

TEST(LogoDots, InitialPatternAndLookup) {
    const Dots& initial = Dots::initial();
    EXPECT_EQ(initial.description(), "... / XXX / .X.");
    EXPECT_FALSE(initial.stateForDotAt(0, 0));
    // Column 2 of the middle row is its last X; column 1 of the bottom row, checked next, is the
    // single X there.
    EXPECT_TRUE(initial.stateForDotAt(2, 1));
    EXPECT_TRUE(initial.stateForDotAt(1, 2));
    EXPECT_FALSE(initial.stateForDotAt(2, 2));
    // x is the column, y the row.
    const Dots corner = Dots::fromDescription("..X / ... / ...");
    EXPECT_TRUE(corner.stateForDotAt(2, 0));
    EXPECT_FALSE(corner.stateForDotAt(0, 2));
    EXPECT_THROW(Dots::fromDescription("XX / ... / ..."), std::invalid_argument);
    EXPECT_THROW(Dots::fromDescription("... / ..."), std::invalid_argument);
}

TEST(LogoDotsDeathTest, PlacesOutsideTheGridEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the shared pool may be running
    const Dots& dots = Dots::initial();
    // A bad row and a bad column stop with different messages: rows 3 and -1 give the first,
    // column 3 the second.
    EXPECT_DEATH((void)dots.stateForDotAt(0, 3), "Fatal error: Out of bounds");
    EXPECT_DEATH((void)dots.stateForDotAt(0, -1), "Fatal error: Out of bounds");
    EXPECT_DEATH((void)dots.stateForDotAt(3, 0), "Fatal error: Index out of range");
}

TEST(LogoDots, FifteenProgressFramesNoneOfThemTheInitialOne) {
    const auto frames = logoProgressFrames();
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_EQ(frames[0].description(), ".XX / X.X / ..X");
    EXPECT_EQ(frames[6].description(), "... / ... / ...");
    EXPECT_EQ(frames[14].description(), ".X. / XXX / X.X");
    std::set<std::string> distinct;
    for (const Dots& frame : frames) {
        // No frame repeats and none equals the initial pattern, so every tick is a visible change.
        EXPECT_NE(frame, Dots::initial());
        distinct.insert(frame.description());
    }
    EXPECT_EQ(distinct.size(), 15u);
    EXPECT_EQ(logoProgressFrames().data(), frames.data());  // built once
}

TEST(LogoDots, ProgressStyleStepsThroughTheTableOnePerTick) {
    LogoProgressState state;
    EXPECT_EQ(state.current, Dots::initial());
    const auto frames = logoProgressFrames();
    for (int tick = 1; tick <= 16; ++tick) {
        state = advanceLogoFrame(Style::progressView, state);
        // The index names the frame that the next tick will show. After tick 15 the current frame
        // is 14 and the index has already wrapped to 0.
        EXPECT_EQ(state.current, frames[(tick - 1) % 15]) << "tick " << tick;
        EXPECT_EQ(state.index, tick % 15) << "tick " << tick;
    }
    // After fifteen ticks the index was back at 0, so the sixteenth showed frame 0 again.
    EXPECT_EQ(state.current, frames[0]);
    EXPECT_EQ(state.index, 1);
}

TEST(LogoDots, FixedStylesIgnoreTicks) {
    for (Style style : {Style::appIcon, Style::transparentLogo, Style::transparentLogoOff}) {
        LogoProgressState state;
        // Sixteen ticks go one past a full cycle, so a style that stepped would end on frame 0
        // with index 1, not on the untouched state.
        for (int tick = 0; tick < 16; ++tick)
            state = advanceLogoFrame(style, state);
        EXPECT_EQ(state, LogoProgressState{});
    }
}

TEST(LogoGeometry, TransparentAtThirtyPoints) {
    const auto g = logoGeometry(Style::transparentLogo, 30, 30);
    EXPECT_FALSE(g.background);
    // A side is split into eighths, two for each dot and one for each gap: 3 * 7.5 + 2 * 3.75 = 30
    // fills it exactly.
    EXPECT_DOUBLE_EQ(g.horizontalGap, 3.75);
    EXPECT_DOUBLE_EQ(g.verticalGap, 3.75);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const auto& dot = g.dots[row][column];
            EXPECT_DOUBLE_EQ(dot.width, 7.5);
            EXPECT_DOUBLE_EQ(dot.height, 7.5);
            EXPECT_DOUBLE_EQ(dot.x, column * (7.5 + 3.75));
            EXPECT_DOUBLE_EQ(dot.y, row * (7.5 + 3.75));
        }
    }
    EXPECT_DOUBLE_EQ(g.dots[2][2].x + g.dots[2][2].width, 30);
}

TEST(LogoGeometry, AppIconAtAHundredPoints) {
    const auto g = logoGeometry(Style::appIcon, 100, 100);
    ASSERT_TRUE(g.background);
    // The radius is 100 / 3.55. The grid takes 60 % of the width, which leaves 20 on either side,
    // and the eighths are then taken from 60: gap 7.5, dot 15.
    EXPECT_NEAR(g.backgroundCornerRadius, 28.17, 0.005);
    EXPECT_DOUBLE_EQ(g.grid.x, 20);
    EXPECT_DOUBLE_EQ(g.grid.y, 20);
    EXPECT_DOUBLE_EQ(g.grid.width, 60);
    EXPECT_DOUBLE_EQ(g.grid.height, 60);
    EXPECT_DOUBLE_EQ(g.horizontalGap, 7.5);
    EXPECT_DOUBLE_EQ(g.verticalGap, 7.5);
    EXPECT_DOUBLE_EQ(g.dots[0][0].x, 20);
    EXPECT_DOUBLE_EQ(g.dots[0][0].width, 15);
    EXPECT_DOUBLE_EQ(g.dots[1][1].x, 20 + 15 + 7.5);
    EXPECT_DOUBLE_EQ(g.dots[2][2].y + g.dots[2][2].height, 80);
}

TEST(LogoGeometry, NonSquareGapsFollowTheirSideAndDotsTheShorterCellSide) {
    // 60 wide, 30 high: cells of 15 by 7.5.
    const auto g = logoGeometry(Style::progressView, 60, 30);
    EXPECT_DOUBLE_EQ(g.horizontalGap, 7.5);
    EXPECT_DOUBLE_EQ(g.verticalGap, 3.75);
    EXPECT_DOUBLE_EQ(g.cells[0][1].width, 15);
    EXPECT_DOUBLE_EQ(g.cells[0][1].height, 7.5);
    EXPECT_DOUBLE_EQ(g.dots[0][1].width, 7.5);
    // The second column starts at 15 + 7.5 = 22.5, and the 7.5 to spare in the 15-wide cell is
    // shared between its two sides.
    EXPECT_DOUBLE_EQ(g.dots[0][1].x, 15 + 7.5 + 3.75);  // centred in its cell
    EXPECT_DOUBLE_EQ(g.dots[0][1].y, 0);
    // The app icon's grid takes both sides from the width, centred in the height.
    const auto icon = logoGeometry(Style::appIcon, 100, 50);
    EXPECT_DOUBLE_EQ(icon.grid.width, 60);
    EXPECT_DOUBLE_EQ(icon.grid.height, 60);
    // (50 - 60) / 2 = -5: a grid taller than the icon sticks out equally above and below instead
    // of shrinking.
    EXPECT_DOUBLE_EQ(icon.grid.y, -5);
}

}  // namespace
