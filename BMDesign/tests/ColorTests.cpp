/*
 * Checks that a colour token is created on first use, only once, and from an asset in the resource
 * bundle that resolves in light and dark. The creation counts outlive a single test. The first
 * test needs blue500 and yellow300 still unmade, so it has to run before the second, which reads
 * every token.
 */
#include "BMDesign/Color.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BMDesign/ResourceBundle.h"

namespace {

using BMDesign::colorCreationCount;
using BMDesign::ColorToken;
using platform::ui::ColorScheme;
using platform::ui::RGBA;

TEST(Color, ATokenIsMadeOnceFromItsAssetWhicheverMemberComesFirst) {
    // Stops the test if the token already exists, since the counts below would then say nothing
    // about which member made it.
    ASSERT_EQ(colorCreationCount(ColorToken::blue500), 0);
    const platform::ui::ShapeStyle style = BMDesign::ShapeStyle::blue500();
    EXPECT_EQ(colorCreationCount(ColorToken::blue500), 1);
    const platform::ui::Color& color = BMDesign::Color::blue500();
    // Comparing addresses rather than values shows that both calls return the same object.
    EXPECT_EQ(&color, &BMDesign::Color::blue500());
    ASSERT_TRUE(style.color());
    EXPECT_EQ(*style.color(), color);
    EXPECT_EQ(colorCreationCount(ColorToken::blue500), 1);

    ASSERT_TRUE(color.asset());
    EXPECT_EQ(color.asset()->name, "BMBlue500");
    EXPECT_EQ(color.asset()->bundle, BMDesign::resourceBundle().bundlePath());
    // Each component is a byte divided by 255: red 0x2F is 47, so 47 / 255, about 0.184.
    EXPECT_EQ(color.resolve(ColorScheme::light),
              (RGBA{0x2F / 255.0, 0x7C / 255.0, 0xEB / 255.0, 1}));
    EXPECT_NE(color.resolve(ColorScheme::dark), color.resolve(ColorScheme::light));

    EXPECT_EQ(BMDesign::Color::bmgreen().asset()->name, "BMGreen");
    EXPECT_EQ(BMDesign::Color::tvBackground().asset()->name, "BMTVBackground");
    EXPECT_EQ(BMDesign::Color::statusIndicatorOn().asset()->name, "BMIndicatorGreen");
    // Untouched tokens are not made.
    EXPECT_EQ(colorCreationCount(ColorToken::yellow300), 0);
}

TEST(Color, EveryTokenFindsItsAssetInBothAppearances) {
    for (ColorToken token : BMDesign::allColorTokens()) {
        const platform::ui::Color& color = BMDesign::color(token);
        // A missing asset would draw clear.
        EXPECT_GT(color.resolve(ColorScheme::light).alpha, 0) << BMDesign::tokenName(token);
        EXPECT_GT(color.resolve(ColorScheme::dark).alpha, 0) << BMDesign::tokenName(token);
        EXPECT_EQ(colorCreationCount(token), 1);
    }
}

TEST(Color, ThreadsReadingATokenFirstMakeItOnce) {
    const ColorToken token = ColorToken::exitNodeBannerSecondaryActive;
    // EveryTokenFindsItsAssetInBothAppearances may have run first; the count stays 1 either way.
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<const platform::ui::Color*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value, because the loop changes it while the thread may still
        // be running.
        threads.emplace_back(
            [&, i] { seen[i] = &BMDesign::Color::exitNodeBannerSecondaryActive(); });
    }
    // Joining first makes all the writes to seen visible to the checks below.
    for (auto& thread : threads)
        thread.join();
    for (const auto* color : seen)
        EXPECT_EQ(color, seen[0]);
    EXPECT_EQ(colorCreationCount(token), 1);
}

}  // namespace
