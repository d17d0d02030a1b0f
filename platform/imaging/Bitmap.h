#pragma once

#include <cstdint>
#include <vector>

namespace platform::imaging {

// Decoded pixels: 8-bit RGBA, not premultiplied, rows top to bottom with no padding.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

    // The four bytes of one pixel.
    const std::uint8_t* pixel(int x, int y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

}  // namespace platform::imaging
