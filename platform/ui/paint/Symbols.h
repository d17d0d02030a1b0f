#pragma once

#include <optional>
#include <string>

#include "platform/ui/views/Color.h"
#include "platform/ui/views/Geometry.h"

using cairo_t = struct _cairo;

namespace platform::ui::paint {

// The icon of the theme that stands for a system symbol, when there is one
// ("exclamationmark.triangle" → "dialog-warning-symbolic").
std::optional<std::string> iconForSymbol(const std::string& symbolName);
// Whether the symbol is known (an icon or one of the shapes drawn here).
bool isKnownSymbol(const std::string& symbolName);

// Draws the symbol into `box` in `color`. An unknown symbol draws nothing and is logged once.
void drawSymbol(cairo_t* cr, const std::string& symbolName, const Rect& box, const RGBA& color);

}  // namespace platform::ui::paint
