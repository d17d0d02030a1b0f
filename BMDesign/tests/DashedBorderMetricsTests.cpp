/*
 * Checks the arithmetic of a dashed border without drawing one: the wanted dash length is
 * stretched until a whole number of lengths fills the perimeter, and an empty dash list stands for
 * a solid line.
 */
#include "BMDesign/DashedBorderMetrics.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using BMDesign::dashedBorderMetrics;

TEST(DashedBorderMetrics, DashesStretchToDivideTheBorder) {
    // 100 by 40, corner radius 8, stroke 2, dash 5.
    const auto m = dashedBorderMetrics(100, 40, 5, 8, 2);
    EXPECT_DOUBLE_EQ(m.arcDiameter, 14);
    // The arc diameter is 2 * 8 - 2 = 14, and each straight run is 15 shorter than its side: 25
    // and 85.
    EXPECT_DOUBLE_EQ(m.perimeter, 14 * std::numbers::pi + 2 * 25 + 2 * 85);
    EXPECT_NEAR(m.perimeter, 263.98, 0.005);
    // 263.98 / 5 = 52.8 is rounded down, so the length grows from 5 to 263.98 / 52 = 5.077.
    EXPECT_EQ(m.count, 52);
    EXPECT_NEAR(m.length, 5.077, 0.0005);
    EXPECT_DOUBLE_EQ(m.length, m.perimeter / m.count);
    ASSERT_EQ(m.dashes.size(), 1u);
    EXPECT_DOUBLE_EQ(m.dashes[0], m.length);
}

TEST(DashedBorderMetrics, SolidWhenTheWantedLengthIsOneOrLessOrNothingFits) {
    const struct {
        double width, height, dash, radius, stroke;
        bool solid;
    } cases[] = {
        {100, 40, 1.0, 8, 2, true},  // L would be about 1, but the test is on the wanted length
        {100, 40, 0.5, 8, 2, true},   {100, 40, 0, 8, 2, true}, {100, 40, -3, 8, 2, true},
        {100, 40, 1.01, 8, 2, false}, {4, 4, 50, 2, 1, true},  // shorter than one dash: n = 0
        {0, 0, 5, 0, 2, true},                                 // no length at all
    };
    for (const auto& c : cases) {
        const auto m = dashedBorderMetrics(c.width, c.height, c.dash, c.radius, c.stroke);
        EXPECT_EQ(m.dashes.empty(), c.solid) << c.width << "x" << c.height << " dash " << c.dash;
        for (double d : m.dashes)
            EXPECT_GT(d, 0);
    }
}

}  // namespace
