/*
 * Decodes pictures from memory or from a file through one incremental gdk-pixbuf loader.
 * decodeBytes and decodeFile each supply a function that hands out the next chunk, with an empty
 * chunk as the end; decode feeds these to the loader, whose signals fill a LoaderState that can
 * refuse the picture for its size or show that rows never arrived. What passes is turned upright,
 * then shrunk to the box if there is one, and toBitmap can copy it into tightly packed RGBA.
 */
#include "platform/imaging/detail/PixbufDecoder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

namespace platform::imaging::detail {

namespace {

struct LoaderState {
    bool refused = false;
    // Rows the decoder has delivered. Some loaders end a truncated file without an error and
    // leave the missing rows blank; a picture is only taken when every row arrived.
    std::vector<bool> rowsDone;
    int rowsMissing = 0;
};

void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* state = static_cast<LoaderState*>(data);
    // The product is taken in 64 bits so that it cannot overflow: 8192 × 8192 is exactly the limit
    // and passes, 8193 × 8192 is refused.
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxSourcePixels) {
        // A zero size makes every loader stop before it allocates the pixels.
        state->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    state->rowsDone.assign(static_cast<std::size_t>(height), false);
    state->rowsMissing = height;
}

void onAreaUpdated(GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
    auto* state = static_cast<LoaderState*>(data);
    const int rows = static_cast<int>(state->rowsDone.size());
    // Updates may overlap or repeat, so a row is counted only the first time. In a three-row
    // picture, two rows from y = 0 and then two from y = 1 take rowsMissing from 3 to 1 to 0.
    for (int row = std::max(y, 0); row < std::min(y + height, rows); ++row) {
        if (!state->rowsDone[static_cast<std::size_t>(row)]) {
            state->rowsDone[static_cast<std::size_t>(row)] = true;
            --state->rowsMissing;
        }
    }
}

struct LoaderUnref {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

// Feeds the loader chunk by chunk so that a refused or unknown picture stops the reading early.
// The picture is decoded at full size and scaled here: a loader asked for a smaller size
// reports no progress, and progress is how a truncated file shows.
Pixbuf decode(const std::function<std::span<const std::uint8_t>()>& nextChunk,
              std::optional<std::pair<int, int>> box) {
    std::unique_ptr<GdkPixbufLoader, LoaderUnref> loader(gdk_pixbuf_loader_new());
    LoaderState state;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &state);
    g_signal_connect(loader.get(), "area-updated", G_CALLBACK(onAreaUpdated), &state);
    bool ok = true;
    bool any = false;
    while (ok) {
        auto chunk = nextChunk();
        if (chunk.empty()) break;
        any = true;
        GError* error = nullptr;
        ok = gdk_pixbuf_loader_write(loader.get(), chunk.data(), chunk.size(), &error) &&
             !state.refused;
        if (error != nullptr) g_error_free(error);
    }
    GError* error = nullptr;
    // Closing is needed even after a failure, or the loader complains when it is finalised.
    bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    if (error != nullptr) g_error_free(error);
    // Judged only after the close, since a loader may still deliver rows while closing.
    if (!ok || !closed || !any || state.refused || state.rowsMissing != 0) return nullptr;
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (decoded == nullptr || gdk_pixbuf_get_width(decoded) <= 0 ||
        gdk_pixbuf_get_height(decoded) <= 0) {
        return nullptr;
    }
    // The loader owns `decoded`; this call returns a reference of our own, which outlives the
    // loader. It comes before the fitting because a quarter turn swaps width and height.
    Pixbuf upright(gdk_pixbuf_apply_embedded_orientation(decoded));
    if (!upright) return nullptr;
    if (box) {
        int w = gdk_pixbuf_get_width(upright.get());
        int h = gdk_pixbuf_get_height(upright.get());
        auto [fw, fh] = fittedSize(w, h, box->first, box->second);
        if (fw != w || fh != h) {
            upright.reset(gdk_pixbuf_scale_simple(upright.get(), fw, fh, GDK_INTERP_BILINEAR));
        }
    }
    return upright;
}

}  // namespace

std::pair<int, int> fittedSize(int width, int height, int boxWidth, int boxHeight) {
    boxWidth = std::max(boxWidth, 1);
    boxHeight = std::max(boxHeight, 1);
    // 4000 × 3000 in a 256 × 256 box: the factor is min(1, 0.064, 0.0853), giving 256 × 192. A
    // 1000 × 1 picture in 100 × 100 rounds to height 0 and is raised to 1. Both picture sides must
    // be positive, which decode checks before it calls.
    double factor = std::min(
        {1.0, static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height});
    int w = std::clamp(static_cast<int>(std::lround(width * factor)), 1, boxWidth);
    int h = std::clamp(static_cast<int>(std::lround(height * factor)), 1, boxHeight);
    return {std::min(w, width), std::min(h, height)};
}

Pixbuf decodeBytes(std::span<const std::uint8_t> bytes, std::optional<std::pair<int, int>> box) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t offset = 0;
    auto next = [&]() -> std::span<const std::uint8_t> {
        auto piece = bytes.subspan(offset, std::min(kChunk, bytes.size() - offset));
        offset += piece.size();
        return piece;
    };
    return decode(next, box);
}

Pixbuf decodeFile(const std::filesystem::path& path, std::optional<std::pair<int, int>> box) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > kMaxSourceBytes) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> buffer(64 * 1024);
    // The returned span points into `buffer` and holds only until the next call; decode writes
    // each chunk before asking for another. After a short read the stream has failed, so the next
    // call yields nothing and ends the loop.
    auto next = [&]() -> std::span<const std::uint8_t> {
        in.read(reinterpret_cast<char*>(buffer.data()),
                static_cast<std::streamsize>(buffer.size()));
        auto got = std::max<std::streamsize>(in.gcount(), 0);
        return {buffer.data(), static_cast<std::size_t>(got)};
    };
    return decode(next, box);
}

Bitmap toBitmap(const GdkPixbuf* pixbuf) {
    Bitmap out;
    out.width = gdk_pixbuf_get_width(pixbuf);
    out.height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        // Rows may be padded, so they are found by the stride: five RGB pixels take 15 bytes, but
        // the next row commonly starts at 16.
        const guint8* row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < out.width; ++x) {
            const guint8* p = row + static_cast<std::size_t>(x) * channels;
            std::uint8_t* q = out.rgba.data() + (static_cast<std::size_t>(y) * out.width + x) * 4;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = alpha ? p[3] : 255;
        }
    }
    return out;
}

}  // namespace platform::imaging::detail
