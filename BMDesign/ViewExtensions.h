#pragma once

#include <optional>

#include "BMDesign/Backport.h"
#include "BMDesign/IfAvailable.h"
#include "platform/ui/views/View.h"

// The package's members on the platform's View and Binding, as functions of the view they
// modify: BMDesign::hoverTint(row, 6, true) is row.hoverTint(cornerRadius: 6, enabled: true).
namespace BMDesign {

// A faint rounded highlight (the primary colour at 6 % opacity) while the pointer is over the
// view and `enabled` holds. The highlight passes clicks and hover through.
platform::ui::View hoverTint(const platform::ui::View& view, double cornerRadius, bool enabled);

// A dashed rounded border behind the view, dashes stretched to divide it evenly (dashLength 1
// or less: solid), in `dashColor` or else the tertiary style at 80 %, scaled about the centre
// by the bound size.
platform::ui::View dashedBorderBackground(const platform::ui::View& view, double dashLength,
                                          double cornerRadius, double strokeWidth,
                                          std::optional<platform::ui::Color> dashColor,
                                          platform::ui::Binding<platform::ui::Size> scaleAnimation);

// The list's own background hidden and the token tintedListBackground (or `color`) behind it.
platform::ui::View tintedListBackground(const platform::ui::View& view);
platform::ui::View visibleListBackground(const platform::ui::View& view,
                                         const platform::ui::Color& color);

inline Backport<platform::ui::View> backport(const platform::ui::View& view) {
    return Backport<platform::ui::View>(view);
}
inline IfAvailable<platform::ui::View> ifAvailable(const platform::ui::View& view) {
    return IfAvailable<platform::ui::View>(view);
}

// A Boolean binding that reads whether the optional holds a value; writing false clears it,
// writing true changes nothing.
template <class T>
platform::ui::Binding<bool> isPresent(const platform::ui::Binding<std::optional<T>>& binding) {
    return platform::ui::Binding<bool>([binding] { return binding.get().has_value(); },
                                       [binding](bool present) {
                                           if (!present) binding.set(std::nullopt);
                                       });
}

}  // namespace BMDesign
