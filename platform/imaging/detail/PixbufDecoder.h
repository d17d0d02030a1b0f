#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

#include "platform/imaging/Bitmap.h"

namespace platform::imaging::detail {

struct PixbufUnref {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Pictures with more pixels than this are refused before their pixels are allocated.
constexpr std::int64_t kMaxSourcePixels = 64LL * 1024 * 1024;
// Files larger than this are not read at all.
constexpr std::uintmax_t kMaxSourceBytes = 512ULL * 1024 * 1024;

// The largest size of `width` × `height` that fits the box keeping the aspect ratio, never
// larger than the picture itself and at least one pixel each way.
std::pair<int, int> fittedSize(int width, int height, int boxWidth, int boxHeight);

// Decodes a picture in any format gdk-pixbuf reads, upright (embedded orientation applied),
// scaled to fit `box` when one is given. Nothing for data that is no picture, is damaged, or
// is too large.
Pixbuf decodeBytes(std::span<const std::uint8_t> bytes,
                   std::optional<std::pair<int, int>> box = std::nullopt);
Pixbuf decodeFile(const std::filesystem::path& path,
                  std::optional<std::pair<int, int>> box = std::nullopt);

Bitmap toBitmap(const GdkPixbuf* pixbuf);

}  // namespace platform::imaging::detail
