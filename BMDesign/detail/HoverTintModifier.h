#pragma once

#include "platform/ui/views/View.h"

namespace BMDesign::detail {

// A faint rounded highlight over the content while the pointer is over it. The highlight stays
// in place at opacity 0 when inactive, so the content's layout never changes with the hover.
//
// The package's modifiers are views that hold their content rather than .modifier() values: the
// view layer's graph reads every custom modifier's description as a custom view's when it adopts
// its state (an invalid downcast that UBSan stops at). The identity, the state and the tree the
// inspector sees are the same.
struct HoverTintModifier {
    platform::ui::View content;
    platform::ui::State<bool> isHovering{false};
    double cornerRadius = 0;
    bool enabled = true;

    platform::ui::View body() const;
};

}  // namespace BMDesign::detail
