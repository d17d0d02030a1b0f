#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/views/Enums.h"
#include "platform/ui/views/ViewModifiers.h"

namespace platform::ui {

// An image as views hold it: a value that names what to draw, not the drawing. Three kinds:
// - a system symbol, by its symbol name ("doc", "folder"), drawn from the icon theme;
// - an asset, by name, from a bundle's resources (the main bundle when none is given);
// - a bitmap: RGBA pixels (8 bits per channel, straight alpha, rows top to bottom) with a size
//   in pixels, the scale (pixels per point), an orientation and an accessibility label.
// Copies of a bitmap share its pixels, which never change after creation.
// As a view: fixed at its natural size (a symbol sized by the font) unless resizable().
class Image : public ViewModifiers<Image> {
  public:
    enum class Orientation {
        up,
        down,
        left,
        right,
        upMirrored,
        downMirrored,
        leftMirrored,
        rightMirrored
    };

    struct SystemSymbol {
        std::string name;
        friend bool operator==(const SystemSymbol&, const SystemSymbol&) = default;
    };
    struct Asset {
        std::string name;
        // The bundle's folder; empty for the main bundle.
        std::filesystem::path bundle;
        friend bool operator==(const Asset&, const Asset&) = default;
    };
    struct Bitmap {
        int width = 0;
        int height = 0;
        double scale = 1.0;
        Orientation orientation = Orientation::up;
        std::string label;
        std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // width * height * 4 bytes

        // The size in points, orientation applied (left and right turn it by a quarter).
        double pointWidth() const;
        double pointHeight() const;
        friend bool operator==(const Bitmap& a, const Bitmap& b);
    };

    // Image(systemName:)
    static Image systemName(std::string name);
    // Image(name, bundle:)
    static Image named(std::string name, std::filesystem::path bundle = {});
    // Image(cgImage, scale:, orientation:, label:). Throws std::invalid_argument when the pixel
    // count does not fit the size, the size is not positive or the scale is not.
    static Image bitmap(int width, int height, std::vector<std::uint8_t> rgba, double scale,
                        Orientation orientation, std::string label);

    const SystemSymbol* systemSymbol() const { return std::get_if<SystemSymbol>(&value_); }
    const Asset* asset() const { return std::get_if<Asset>(&value_); }
    const Bitmap* bitmapImage() const { return std::get_if<Bitmap>(&value_); }

    // The image's own view modifiers.
    Image resizable() const;
    Image interpolation(ImageInterpolation interpolation) const;
    Image renderingMode(ImageRenderingMode mode) const;
    bool isResizable() const { return resizable_; }
    ImageInterpolation interpolationQuality() const { return interpolation_; }
    std::optional<ImageRenderingMode> renderingModeValue() const { return renderingMode_; }

    // "systemName(doc)", "named(logo)", "bitmap(60x60@1)": for logs and test failures.
    std::string description() const;

    friend bool operator==(const Image&, const Image&) = default;

  private:
    explicit Image(std::variant<SystemSymbol, Asset, Bitmap> value) : value_(std::move(value)) {}

    std::variant<SystemSymbol, Asset, Bitmap> value_;
    bool resizable_ = false;
    ImageInterpolation interpolation_ = ImageInterpolation::high;
    std::optional<ImageRenderingMode> renderingMode_;
};

}  // namespace platform::ui
