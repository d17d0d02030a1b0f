/*
 * Pins the list's size, the order of its type groups and which codes it holds, so a change in
 * ICU's region data shows up here.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/locale/Region.h"

namespace {

using platform::foundation::isoRegions;

bool listed(const std::string& code) {
    const auto& regions = isoRegions();
    return std::find(regions.begin(), regions.end(), code) != regions.end();
}

TEST(IsoRegions, WorldContinentsSubcontinentsThenTerritories) {
    const auto& regions = isoRegions();
    // ICU 72: 1 world, 5 continents, 23 subcontinents, 256 territories.
    ASSERT_EQ(regions.size(), 285u);
    // Index 0 is the world, so the five continents sit at indexes 1 to 5.
    EXPECT_EQ(regions.front(), "001");
    // ICU's own order within each type, so compare the continents as a set.
    std::vector<std::string> continents(regions.begin() + 1, regions.begin() + 6);
    std::sort(continents.begin(), continents.end());
    EXPECT_EQ(continents, (std::vector<std::string>{"002", "009", "019", "142", "150"}));
    for (const char* code : {"QO", "XK", "AC", "CP", "DG", "EA", "IC", "TA", "CH", "US"}) {
        EXPECT_TRUE(listed(code)) << code;
    }
    // Matching is exact, so "us" is absent although "US" is listed.
    for (const char* code : {"EU", "EZ", "UN", "419", "003", "202", "AN", "CS", "SU", "us"}) {
        EXPECT_FALSE(listed(code)) << code;
    }
}

}  // namespace
