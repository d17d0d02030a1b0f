#include "platform/foundation/attributed/Color.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace platform::foundation {

Color Color::rgba(double red, double green, double blue, double alpha) {
    // Out-of-range or NaN components would paint differently per backend; pin them here.
    const auto clamp = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return Color(RGBA{clamp(red), clamp(green), clamp(blue), clamp(alpha)});
}

std::string Color::description() const {
    if (const auto* n = name()) return *n;
    const RGBA& c = *components();
    std::ostringstream out;
    out << "rgba(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
    return out.str();
}

}  // namespace platform::foundation
