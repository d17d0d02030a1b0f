#pragma once

#include "platform/ui/views/View.h"

namespace BMDesign::detail {

// A faint rounded highlight over the content while the pointer is over it. The highlight stays
// in place at opacity 0 when inactive, so the content's layout never changes with the hover.
struct HoverTintModifier {
    platform::ui::State<bool> isHovering{false};
    double cornerRadius = 0;
    bool enabled = true;

    platform::ui::View body(platform::ui::View content) const;
};

}  // namespace BMDesign::detail
