#pragma once

#include "platform/ui/views/View.h"

namespace BMDesign::detail {

// Hides a list's own scrollable background, so that it shows what lies behind it.
struct ClearListBackgroundModifier {
    platform::ui::View body(platform::ui::View content) const {
        return content.scrollContentBackground(platform::ui::Visibility::hidden);
    }
};

}  // namespace BMDesign::detail
