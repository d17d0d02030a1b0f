#include "BMDesign/DashedBorderMetrics.h"

#include <cmath>
#include <numbers>

namespace BMDesign {

DashedBorderMetrics dashedBorderMetrics(double width, double height, double dashLength,
                                        double cornerRadius, double strokeWidth) {
    DashedBorderMetrics m;
    m.arcDiameter = 2 * cornerRadius - strokeWidth;
    // Half the stroke comes off each straight run, not the whole of it.
    m.perimeter = std::numbers::pi * m.arcDiameter +
                  2 * (height - strokeWidth / 2 - m.arcDiameter) +
                  2 * (width - strokeWidth / 2 - m.arcDiameter);
    if (dashLength > 0 && m.perimeter > 0 && std::isfinite(m.perimeter)) {
        const double fits = std::floor(m.perimeter / dashLength);
        m.count = fits < 1e9 ? static_cast<int>(fits) : 0;
    }
    if (m.count > 0) {
        m.length = (m.perimeter - dashLength * m.count) / m.count + dashLength;
    }
    // The test is on the caller's length: a wanted length of 1 or less is a solid line.
    if (dashLength > 1.0 && m.count > 0) m.dashes = {m.length};
    return m;
}

}  // namespace BMDesign
