/*
 * Re-encodes a picture that detail::decodeBytes accepts as PNG: it is decoded at full size,
 * encoded into a buffer that gdk-pixbuf allocates, and copied from there into a vector.
 */
#include "platform/imaging/PNGRepresentation.h"

#include "platform/imaging/detail/PixbufDecoder.h"

namespace platform::imaging {

std::optional<std::vector<std::uint8_t>> pngRepresentation(std::span<const std::uint8_t> bytes) {
    auto pixbuf = detail::decodeBytes(bytes);
    if (!pixbuf) return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, nullptr)) {
        if (error != nullptr) g_error_free(error);
        g_free(buffer);
        return std::nullopt;
    }
    std::vector<std::uint8_t> png(reinterpret_cast<std::uint8_t*>(buffer),
                                  reinterpret_cast<std::uint8_t*>(buffer) + size);
    // The buffer came from GLib's allocator, so g_free must release it.
    g_free(buffer);
    return png;
}

}  // namespace platform::imaging
