#include "BMDesign/LogoGeometry.h"

#include <algorithm>

namespace BMDesign {

namespace {

// The grid's gaps are an eighth of the side it spans; the three cells share the rest.
constexpr double kGapFraction = 0.125;
constexpr double kCellFraction = (1.0 - 2 * kGapFraction) / 3;
// The app icon's grid spans this share of the icon's width, in both directions.
constexpr double kIconGridFraction = 0.6;
constexpr double kIconCornerDivisor = 3.55;

}  // namespace

LogoGeometry logoGeometry(BrindlemeshLogoStyle style, double width, double height) {
    LogoGeometry g;
    if (style == BrindlemeshLogoStyle::appIcon) {
        g.background = LogoRect{0, 0, width, height};
        g.backgroundCornerRadius = width / kIconCornerDivisor;
        const double side = kIconGridFraction * width;
        g.grid = {(width - side) / 2, (height - side) / 2, side, side};
    } else {
        g.grid = {0, 0, width, height};
    }
    g.horizontalGap = kGapFraction * g.grid.width;
    g.verticalGap = kGapFraction * g.grid.height;
    const double cellWidth = kCellFraction * g.grid.width;
    const double cellHeight = kCellFraction * g.grid.height;
    const double diameter = std::min(cellWidth, cellHeight);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const LogoRect cell{g.grid.x + column * (cellWidth + g.horizontalGap),
                                g.grid.y + row * (cellHeight + g.verticalGap), cellWidth,
                                cellHeight};
            g.cells[row][column] = cell;
            g.dots[row][column] = {cell.x + (cellWidth - diameter) / 2,
                                   cell.y + (cellHeight - diameter) / 2, diameter, diameter};
        }
    }
    return g;
}

}  // namespace BMDesign
