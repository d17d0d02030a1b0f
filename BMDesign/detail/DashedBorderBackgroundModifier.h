#pragma once

#include <optional>

#include "platform/ui/views/View.h"

namespace BMDesign::detail {

// A dashed rounded border behind the content, its dashes stretched to divide the border evenly,
// scaled about the centre by the bound size (width and height as the two factors).
struct DashedBorderBackgroundModifier {
    double dashLength = 0;
    double cornerRadius = 0;
    double strokeWidth = 0;
    std::optional<platform::ui::Color> dashColor;
    platform::ui::Binding<platform::ui::Size> scaleAnimation =
        platform::ui::Binding<platform::ui::Size>::constant({1, 1});

    platform::ui::View body(platform::ui::View content) const;
};

}  // namespace BMDesign::detail
