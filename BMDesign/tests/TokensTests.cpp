/*
 * Pins design constants and the platform choice helpers to exact values. The helpers get a
 * different value in each position, so the result reveals which argument was picked; for
 * valueForTvOS that is the second one.
 */
#include <gtest/gtest.h>

#include <string>

#include "BMDesign/DeviceSymbol.h"
#include "BMDesign/PlatformChoice.h"
#include "BMDesign/Spacing.h"

namespace {

TEST(Spacing, Steps) {
    EXPECT_EQ(Spacing::zero, 0);
    EXPECT_EQ(Spacing::xs, 2);
    EXPECT_EQ(Spacing::sm, 4);
    EXPECT_EQ(Spacing::md, 8);
    EXPECT_EQ(Spacing::lg, 16);
    EXPECT_EQ(Spacing::xl, 24);
    EXPECT_STREQ(DeviceSymbol::systemName, "desktopcomputer");
}

TEST(PlatformChoice, PicksTheDesktopValue) {
    EXPECT_EQ(valueForMac(1, 2), 1);
    EXPECT_EQ(valueForTvOS(1, 2), 2);
    EXPECT_EQ(valueForPlatform(1, 2, 3), 3);
    EXPECT_EQ(valueForPlatform<std::string>("iOS", "tvOS", "macOS"), "macOS");
}

}  // namespace
