#pragma once

#include <optional>
#include <string_view>

#include "platform/imaging/Bitmap.h"

namespace platform::imaging {

// The built-in QR-code generator filter: the message's bytes in byte mode at the filter's
// default error correction (M), one pixel per module, black modules on white with a quiet zone
// of one module on each side. nullopt when the message cannot be encoded (empty, or too long
// for the largest code).
std::optional<Bitmap> generateQRCode(std::string_view message);

}  // namespace platform::imaging
