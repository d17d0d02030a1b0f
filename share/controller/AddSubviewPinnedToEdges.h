#pragma once

#include <memory>

#include "platform/ui/appkit/NSView.h"

// NSView.addSubviewPinnedToEdges(_:): `view` becomes a subview of `container`, placed by four
// zero-constant constraints to the container's top, bottom, leading and trailing edges, so it
// fills the container at every size.
void addSubviewPinnedToEdges(platform::ui::NSView& container,
                             const std::shared_ptr<platform::ui::NSView>& view);
