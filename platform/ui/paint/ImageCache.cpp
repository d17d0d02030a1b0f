/*
 * Decodes bitmaps, asset images and icon SVGs and keeps the results in a cache per thread, which
 * is why nothing here locks. Bitmaps go straight to surfaceFromRGBA. For assets, findImageSet
 * locates a set, loadImageSet picks its best file and loadFile decodes it, with loose files in the
 * resources as the fallback. asset and icon also remember null for what they could not load, so a
 * file added later is not noticed by a cache that has already missed it.
 */
#include "platform/ui/paint/ImageCache.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/foundation/bundle/Bundle.h"
#include "platform/posix/FileContents.h"
#include "platform/ui/paint/AssetCatalog.h"

namespace platform::ui::paint {

namespace fs = std::filesystem;

namespace {

// Converts straight-alpha bytes to the premultiplied pixels cairo expects: red 200 at alpha 128 is
// stored as 200 * 128 / 255 = 100, rounded down. Input without alpha has three bytes per pixel and
// becomes opaque. The caller owns the returned surface.
cairo_surface_t* surfaceFromRGBA(const std::uint8_t* rgba, int width, int height, int rowstride, bool hasAlpha) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const int channels = hasAlpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        // Both strides count bytes and may include padding, so each row start comes from its own
        // stride and not from the width.
        auto* out = reinterpret_cast<std::uint32_t*>(data + y * stride);
        const std::uint8_t* in = rgba + std::size_t(y) * std::size_t(rowstride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t a = hasAlpha ? in[x * channels + 3] : 255;
            const std::uint32_t r = in[x * channels] * a / 255, g = in[x * channels + 1] * a / 255,
                                b = in[x * channels + 2] * a / 255;
            // ARGB32 is a 32-bit word in the machine's byte order with alpha on top, so the pixel
            // is written as one word, not byte by byte.
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Pairs with the flush above: cairo has to be told that the pixels were changed directly, or
    // it may draw from stale copies.
    cairo_surface_mark_dirty(s);
    return s;
}

// Returns null when the file cannot be opened or decoded. scale applies to raster files only; an
// SVG takes its point size from the document.
std::shared_ptr<LoadedImage> loadFile(const fs::path& file, double scale) {
    auto loaded = std::make_shared<LoadedImage>();
    if (file.extension() == ".svg") {
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
        if (!handle) {
            if (error) g_error_free(error);
            return nullptr;
        }
        double w = 0, h = 0;
        // An SVG whose size cannot be expressed in pixels is treated as 16 by 16 points.
        if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) w = h = 16;
        // Drawn at twice the size, so that it stays sharp on a scale-2 frame.
        const int pw = std::max(1, int(std::ceil(w * 2))), ph = std::max(1, int(std::ceil(h * 2)));
        loaded->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(loaded->surface);
        // The viewport fills the surface, so the drawing is scaled up to it: a width of 15.3 gives
        // ceil(30.6) = 31 pixels, while pointSize keeps 15.3.
        RsvgRectangle viewport{0, 0, double(pw), double(ph)};
        rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        g_object_unref(handle);
        loaded->pointSize = {w, h};
        return loaded;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!pixbuf) {
        if (error) g_error_free(error);
        return nullptr;
    }
    // Yields a new reference, so the first one is released. Width and height are read afterwards,
    // as a quarter turn swaps them.
    GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
    g_object_unref(pixbuf);
    const int w = gdk_pixbuf_get_width(oriented), h = gdk_pixbuf_get_height(oriented);
    loaded->surface = surfaceFromRGBA(gdk_pixbuf_read_pixels(oriented), w, h, gdk_pixbuf_get_rowstride(oriented),
                                      gdk_pixbuf_get_has_alpha(oriented));
    g_object_unref(oriented);
    // A 120-pixel width at scale 3 measures 40 points.
    loaded->pointSize = {w / scale, h / scale};
    return loaded;
}

// "<name>.imageset": the file of the highest scale; "template-rendering-intent".
std::shared_ptr<LoadedImage> loadImageSet(const fs::path& set) {
    const auto contents = platform::posix::readFile(set / "Contents.json", 1 << 20);
    // Exceptions are off for this parse, so unreadable or malformed contents give a discarded
    // value and a null result.
    nlohmann::json json = nlohmann::json::parse(contents.ok() ? *contents : std::string(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return nullptr;
    fs::path best;
    double bestScale = 0;
    if (const auto images = json.find("images"); images != json.end() && images->is_array()) {
        for (const auto& image : *images) {
            if (!image.is_object() || !image.contains("filename") || !image["filename"].is_string()) continue;
            double scale = 1;
            // atof stops at the first character that is not part of a number, so "2x" gives 2;
            // text without a number gives 0 and is taken as 1 below.
            if (image.contains("scale") && image["scale"].is_string()) scale = std::atof(image["scale"].get<std::string>().c_str());
            if (scale <= 0) scale = 1;
            // The strict comparison keeps the first of several files with the same scale.
            if (scale > bestScale) {
                bestScale = scale;
                best = set / image["filename"].get<std::string>();
            }
        }
    }
    if (best.empty()) return nullptr;
    auto loaded = loadFile(best, bestScale);
    if (!loaded) return nullptr;
    if (const auto props = json.find("properties"); props != json.end() && props->is_object())
        loaded->isTemplate = props->value("template-rendering-intent", "") == "template";
    return loaded;
}

// Walks depth first and stops at the first match. As in the colour scan, groups are entered only
// below the top level and the depth limit ends looping links.
std::optional<fs::path> findImageSet(const fs::path& folder, const std::string& name, int depth) {
    if (depth > 8) return std::nullopt;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        const fs::path p = it->path();
        const std::string ext = p.extension().string();
        if (ext == ".imageset" && p.stem() == name) return p;
        if (ext == ".xcassets" || (depth > 0 && ext.empty())) {
            if (auto found = findImageSet(p, name, depth + 1)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace

LoadedImage::~LoadedImage() {
    if (surface) cairo_surface_destroy(surface);
}

ImageCache& ImageCache::forThread() {
    // Built on a thread's first call and destroyed when that thread ends, together with the icon
    // handles it owns.
    thread_local ImageCache cache;
    return cache;
}

ImageCache::~ImageCache() {
    for (auto& [name, handle] : icons_)
        if (handle) g_object_unref(handle);
}

std::shared_ptr<const LoadedImage> ImageCache::bitmap(const Image::Bitmap& bitmap) {
    if (!bitmap.pixels) return nullptr;
    const void* key = bitmap.pixels.get();
    if (const auto it = bitmaps_.find(key); it != bitmaps_.end()) return it->second;
    // Emptied wholesale instead of evicting single entries; images already handed out live on
    // through their shared pointers.
    if (bitmaps_.size() > 256) bitmaps_.clear();
    auto loaded = std::make_shared<LoadedImage>();
    loaded->surface = surfaceFromRGBA(bitmap.pixels->data(), bitmap.width, bitmap.height, bitmap.width * 4, true);
    loaded->pointSize = {bitmap.width / bitmap.scale, bitmap.height / bitmap.scale};
    // The pixels are pinned with the entry, so that the key cannot be reused by a new buffer.
    bitmaps_.emplace(key, loaded);
    static thread_local std::map<const void*, std::shared_ptr<const std::vector<std::uint8_t>>> pins;
    // Uses the same limit as bitmaps_, so with one cache per thread both maps are emptied in the
    // same call.
    if (pins.size() > 256) pins.clear();
    pins[key] = bitmap.pixels;
    return loaded;
}

std::shared_ptr<const LoadedImage> ImageCache::asset(const Image::Asset& asset) {
    const fs::path resources =
        asset.bundle.empty() ? foundation::Bundle::main().resourcePath() : foundation::Bundle(asset.bundle).resourcePath();
    // The folder is part of the key, so equal names in different bundles stay apart.
    const std::string key = resources.string() + "\n" + asset.name;
    if (const auto it = assets_.find(key); it != assets_.end()) return it->second;
    std::shared_ptr<LoadedImage> loaded;
    if (const auto set = findImageSet(resources, asset.name, 0)) loaded = loadImageSet(*set);
    // Tried in this order when no image set loaded; a file that exists but fails to decode lets
    // the next extension have its turn. Scale 1 makes a raster pixel one point.
    for (const char* ext : {".png", ".svg", ".jpg"}) {
        if (loaded) break;
        const fs::path file = resources / (asset.name + ext);
        std::error_code ec;
        if (fs::exists(file, ec)) loaded = loadFile(file, 1);
    }
    if (!loaded) assetLog().error("No image named '" + asset.name + "' found in asset catalog for " + resources.string());
    // A null result is stored too, which keeps the error above to one line per name and cache.
    assets_.emplace(key, loaded);
    return loaded;
}

// The handle stays owned by the cache, whose destructor releases it, so callers only borrow it.
RsvgHandle* ImageCache::icon(const std::string& iconName) {
    if (const auto it = icons_.find(iconName); it != icons_.end()) return it->second;
    RsvgHandle* handle = nullptr;
    const fs::path theme = "/usr/share/icons/Adwaita/scalable";
    std::error_code ec;
    // Looks for the file in each subfolder of the theme until one yields a handle.
    for (fs::directory_iterator it(theme, ec), end; !ec && it != end && !handle; it.increment(ec)) {
        const fs::path file = it->path() / (iconName + ".svg");
        if (fs::exists(file, ec)) handle = rsvg_handle_new_from_file(file.c_str(), nullptr);
    }
    icons_.emplace(iconName, handle);
    return handle;
}

}  // namespace platform::ui::paint
