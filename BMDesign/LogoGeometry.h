#pragma once

#include <array>
#include <optional>

#include "BMDesign/LogoDots.h"

namespace BMDesign {

struct LogoRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Where the logo's parts lie when it is given w by h points, in points from its top-left
// corner: what its views lay out, worked out directly (for tests and for the icon's SVG form).
struct LogoGeometry {
    // The rounded tile behind the grid (app-icon style only) and its corner radius.
    std::optional<LogoRect> background;
    double backgroundCornerRadius = 0;
    // The square or rectangle the grid fills, and the gaps between its rows and columns.
    LogoRect grid;
    double horizontalGap = 0;
    double verticalGap = 0;
    // [row][column]: the cell of each dot and the circle drawn in it (the largest that fits,
    // centred).
    std::array<std::array<LogoRect, 3>, 3> cells{};
    std::array<std::array<LogoRect, 3>, 3> dots{};
};

LogoGeometry logoGeometry(BrindlemeshLogoStyle style, double width, double height);

}  // namespace BMDesign
