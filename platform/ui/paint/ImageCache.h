#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/image/Image.h"
#include "platform/ui/views/Geometry.h"

using cairo_surface_t = struct _cairo_surface;
using RsvgHandle = struct _RsvgHandle;

namespace platform::ui::paint {

// A decoded image ready for cairo: premultiplied ARGB32 pixels and their size in points.
struct LoadedImage {
    Size pointSize;
    cairo_surface_t* surface = nullptr;  // owned
    bool isTemplate = false;             // the asset asks to be drawn in the foreground colour
    LoadedImage() = default;
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;
    ~LoadedImage();
};

// Decoded images, per thread: bitmaps by their pixel buffer, assets by bundle and name
// ("<name>.imageset" in the resources' asset catalogs, or "<name>.png"/".svg" beside them).
class ImageCache {
  public:
    static ImageCache& forThread();
    ~ImageCache();
    std::shared_ptr<const LoadedImage> bitmap(const Image::Bitmap& bitmap);
    std::shared_ptr<const LoadedImage> asset(const Image::Asset& asset);
    // The icon theme's SVG of a symbolic icon ("dialog-warning-symbolic"), nil when missing.
    RsvgHandle* icon(const std::string& iconName);

  private:
    std::map<const void*, std::shared_ptr<const LoadedImage>> bitmaps_;
    std::map<std::string, std::shared_ptr<const LoadedImage>> assets_;
    std::map<std::string, RsvgHandle*> icons_;
};

}  // namespace platform::ui::paint
