#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/inspect/ViewHarness.h"

// Helpers of the design views' tests: reading frames, colours and drawing operations.
namespace designtest {

inline bool near(double a, double b, double tolerance = 0.01) {
    return std::abs(a - b) <= tolerance;
}

inline bool sameColor(const platform::ui::RGBA& a, const platform::ui::RGBA& b,
                      double tolerance = 0.002) {
    return near(a.red, b.red, tolerance) && near(a.green, b.green, tolerance) &&
           near(a.blue, b.blue, tolerance) && near(a.alpha, b.alpha, tolerance);
}

// Views of a type in drawing order: for the logo, its nine circles row by row.
inline std::vector<platform::ui::InspectedView> allOfType(platform::ui::ViewHarness& inspector,
                                                          const std::string& type) {
    return inspector.findAll(platform::ui::byType(type));
}

// The drawing operations of one kind in the current frame.
inline std::vector<platform::ui::paint::DisplayItem> drawn(
    platform::ui::ViewHarness& inspector, platform::ui::paint::DisplayItem::Op op) {
    std::vector<platform::ui::paint::DisplayItem> items;
    for (const auto& item : inspector.host().displayList().items) {
        if (item.op == op) items.push_back(item);
    }
    return items;
}

// A PNG file's pixels (8-bit RGBA, straight alpha), for looking at what was painted.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* at(int x, int y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};
Pixels readPNG(const std::filesystem::path& file);

// Renders the inspector's frame to a PNG in the test's temporary folder and reads it back.
Pixels paint(platform::ui::ViewHarness& inspector, const std::string& name);

// Compares a rendering with its golden image: equal sizes, and no more than `budget` of the
// pixels differ by more than `tolerance` in any channel (text is antialiased, and cairo's
// rounding may differ by a step between runs). Writes the actual image beside the golden one
// as <name>.actual.png when they differ; BM_UPDATE_SNAPSHOTS=1 rewrites the golden image.
::testing::AssertionResult matchesSnapshot(const std::filesystem::path& actual,
                                           const std::filesystem::path& golden, int tolerance = 24,
                                           double budget = 0.002);

}  // namespace designtest
