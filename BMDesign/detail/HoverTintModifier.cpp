/*
 * The pointer's entry and exit are written to the state even while disabled, so the tint can show
 * as soon as enabled turns true with the pointer already inside.
 */
#include "BMDesign/detail/HoverTintModifier.h"

namespace BMDesign::detail {

using namespace platform::ui;

View HoverTintModifier::body(View content) const {
    const auto hovering = isHovering.binding();
    const double opacity = enabled && isHovering.get() ? 0.06 : 0;
    return content.onHover([hovering](bool inside) { hovering.set(inside); })
        .overlay(RoundedRectangle(cornerRadius, RoundedCornerStyle::continuous)
                     .fill(Color::primary.opacity(opacity))
                     .allowsHitTesting(false),
                 Alignment::center);
}

}  // namespace BMDesign::detail
