#pragma once

#include <vector>

namespace BMDesign {

// How the dashed border of a w by h view is stroked: dashes stretched from the wanted length so
// that a whole number of them (dash and gap alike) divides the border.
struct DashedBorderMetrics {
    double arcDiameter = 0;  // D: the corners' arcs at the middle of the stroke
    double perimeter = 0;    // P
    int count = 0;           // n: wanted dash lengths that fit
    double length = 0;       // L = P / n
    // The stroke's dash pattern: {L} when the wanted length is above 1, else empty (solid).
    // A border shorter than one wanted length (n = 0), or of no length, is drawn solid too.
    std::vector<double> dashes;
};

DashedBorderMetrics dashedBorderMetrics(double width, double height, double dashLength,
                                        double cornerRadius, double strokeWidth);

}  // namespace BMDesign
