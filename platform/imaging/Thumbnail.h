#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "platform/imaging/Bitmap.h"

namespace platform::imaging {

// A thumbnail of the picture at `path`, fitted into widthPoints × heightPoints at `scale`
// pixels per point with its aspect ratio kept; pictures smaller than the box keep their size.
// Nothing for a file that is no picture gdk-pixbuf reads, is damaged, missing or too large.
std::optional<Bitmap> thumbnail(const std::filesystem::path& path, double widthPoints,
                                double heightPoints, double scale);

// The same, made on a background thread; `completion` runs there, exactly once.
void generateThumbnail(std::filesystem::path path, double widthPoints, double heightPoints,
                       double scale, std::function<void(std::optional<Bitmap>)> completion);

// generateThumbnail, awaited: the caller resumes on its own executor.
boost::asio::awaitable<std::optional<Bitmap>> thumbnailAsync(std::filesystem::path path,
                                                             double widthPoints,
                                                             double heightPoints, double scale);

}  // namespace platform::imaging
