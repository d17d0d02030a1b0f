/*
 * Builds, compares and describes image values. The factories check what they are given and wrap it
 * in one alternative of a variant, and the modifiers return a changed copy and leave the image
 * they are called on as it was. Pixels sit behind a shared pointer to const data, so copying an
 * image copies a pointer and not the bytes.
 */
#include "platform/ui/image/Image.h"

#include <cmath>
#include <stdexcept>

namespace platform::ui {

namespace {

bool quarterTurned(Image::Orientation orientation) {
    switch (orientation) {
        case Image::Orientation::left:
        case Image::Orientation::right:
        case Image::Orientation::leftMirrored:
        case Image::Orientation::rightMirrored:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A quarter turn swaps the sides: 60x40 pixels at scale 2 with orientation left are 20 points wide
// and 30 high.
double Image::Bitmap::pointWidth() const {
    return (quarterTurned(orientation) ? height : width) / scale;
}

double Image::Bitmap::pointHeight() const {
    return (quarterTurned(orientation) ? width : height) / scale;
}

bool operator==(const Image::Bitmap& a, const Image::Bitmap& b) {
    if (a.width != b.width || a.height != b.height || a.scale != b.scale ||
        a.orientation != b.orientation || a.label != b.label) {
        return false;
    }
    // A shared buffer, or none on both sides, is equal without reading a byte; otherwise both must
    // exist before their contents are compared.
    if (a.pixels == b.pixels) return true;
    return a.pixels && b.pixels && *a.pixels == *b.pixels;
}

Image Image::systemName(std::string name) {
    return Image(SystemSymbol{std::move(name)});
}

Image Image::named(std::string name, std::filesystem::path bundle) {
    return Image(Asset{std::move(name), std::move(bundle)});
}

Image Image::bitmap(int width, int height, std::vector<std::uint8_t> rgba, double scale,
                    Orientation orientation, std::string label) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("bitmap image with no pixels");
    // Written as a negation so that NaN fails as well; infinity passes the first test and needs
    // the second.
    if (!(scale > 0) || !std::isfinite(scale)) {
        throw std::invalid_argument("bitmap image scale must be positive");
    }
    // Widened before multiplying, since 40000x40000 needs 6,400,000,000 bytes and would overflow
    // an int. The sign check above must come first, as a negative int would turn into a huge
    // unsigned value.
    const auto expected =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
    if (rgba.size() != expected) {
        throw std::invalid_argument("bitmap image has " + std::to_string(rgba.size()) +
                                    " bytes for " + std::to_string(width) + "x" +
                                    std::to_string(height) + " RGBA pixels");
    }
    return Image(Bitmap{width, height, scale, orientation, std::move(label),
                        std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba))});
}

std::string Image::description() const {
    if (const auto* symbol = systemSymbol()) return "systemName(" + symbol->name + ")";
    if (const auto* named = asset()) {
        return "named(" + named->name +
               (named->bundle.empty() ? "" : ", bundle: " + named->bundle.string()) + ")";
    }
    const Bitmap& b = *bitmapImage();
    std::string scale = std::to_string(b.scale);
    // std::to_string writes six decimals, so 2 goes from "2.000000" to "2." and then "2", while
    // 1.5 ends as "1.5". The point stops the loop, which keeps the zero of "10".
    while (scale.size() > 1 && scale.back() == '0')
        scale.pop_back();
    if (!scale.empty() && scale.back() == '.') scale.pop_back();
    return "bitmap(" + std::to_string(b.width) + "x" + std::to_string(b.height) + "@" + scale + ")";
}

}  // namespace platform::ui

namespace platform::ui {

Image Image::resizable() const {
    Image copy = *this;
    copy.resizable_ = true;
    return copy;
}

Image Image::interpolation(ImageInterpolation interpolation) const {
    Image copy = *this;
    copy.interpolation_ = interpolation;
    return copy;
}

Image Image::renderingMode(ImageRenderingMode mode) const {
    Image copy = *this;
    copy.renderingMode_ = mode;
    return copy;
}

}  // namespace platform::ui
