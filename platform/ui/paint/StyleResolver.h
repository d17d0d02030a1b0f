#pragma once

#include "platform/ui/views/Environment.h"
#include "platform/ui/views/Styles.h"

namespace platform::ui::paint {

// What a style looks like in an environment: a colour as it is; a hierarchical level as the
// label colour of that level, or the current foreground colour at the level's opacity; .tint
// as the tint or the accent colour; .foreground as the environment's foreground style.
RGBA resolveStyle(const ShapeStyle& style, const EnvironmentValues& environment);
// The environment's foreground (primary when none is set).
RGBA foregroundColor(const EnvironmentValues& environment);
RGBA tintColor(const EnvironmentValues& environment);

}  // namespace platform::ui::paint
