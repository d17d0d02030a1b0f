#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::imaging {

// The picture in `bytes` (any format gdk-pixbuf reads: PNG, JPEG, TIFF, GIF, BMP, ...)
// re-encoded as PNG, upright. Nothing for data that is no picture, is damaged or too large.
std::optional<std::vector<std::uint8_t>> pngRepresentation(std::span<const std::uint8_t> bytes);

}  // namespace platform::imaging
