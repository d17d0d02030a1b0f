#pragma once

#include <string_view>

#include "platform/ui/image/Image.h"

// The symbol of a device by its operating system's name ("macOS", "iOS", "linux", ...); an
// unknown or empty name gives the desktop computer.
platform::ui::Image deviceIcon(std::string_view os);
