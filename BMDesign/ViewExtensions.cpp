/*
 * Each function wraps the given view in a modifier from detail and returns the result, leaving the
 * argument as it was. The drawing and hover logic sit in those modifiers; the functions here only
 * fill in their fields.
 */
#include "BMDesign/ViewExtensions.h"

#include "BMDesign/Color.h"
#include "BMDesign/detail/ClearListBackgroundModifier.h"
#include "BMDesign/detail/DashedBorderBackgroundModifier.h"
#include "BMDesign/detail/HoverTintModifier.h"

namespace BMDesign {

using namespace platform::ui;

namespace detail {

// The closure changes no environment value, so the call serves only to wrap the content under the
// given name.
View recordedModifier(const View& content, std::string name) {
    return content.transformEnvironment(std::move(name), [](EnvironmentValues&) {});
}

}  // namespace detail

View hoverTint(const View& view, double cornerRadius, bool enabled) {
    // The state starts as not hovering, so no tint shows until the pointer is reported inside.
    return view.modifier(detail::HoverTintModifier{
        .isHovering = State<bool>(false), .cornerRadius = cornerRadius, .enabled = enabled});
}

View dashedBorderBackground(const View& view, double dashLength, double cornerRadius,
                            double strokeWidth, std::optional<platform::ui::Color> dashColor,
                            Binding<Size> scaleAnimation) {
    return view.modifier(
        detail::DashedBorderBackgroundModifier{.dashLength = dashLength,
                                               .cornerRadius = cornerRadius,
                                               .strokeWidth = strokeWidth,
                                               .dashColor = std::move(dashColor),
                                               .scaleAnimation = std::move(scaleAnimation)});
}

// The list's own background is hidden first; otherwise it would cover the colour placed behind it.
View visibleListBackground(const View& view, const platform::ui::Color& color) {
    // There are no safe-area insets to extend under on this platform's windows.
    return view.modifier(detail::ClearListBackgroundModifier{}).background(View(color));
}

View tintedListBackground(const View& view) {
    return visibleListBackground(view, Color::tintedListBackground());
}

}  // namespace BMDesign
