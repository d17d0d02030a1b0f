#pragma once

#include "platform/ui/views/View.h"

namespace BMDesign::detail {

// Hides a list's own scrollable background, so that it shows what lies behind it. A view
// holding its content, as HoverTintModifier explains.
struct ClearListBackgroundModifier {
    platform::ui::View content;
    platform::ui::View body() const {
        return content.scrollContentBackground(platform::ui::Visibility::hidden);
    }
};

}  // namespace BMDesign::detail
