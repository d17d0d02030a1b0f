/*
 * Builds picture data for tests and throws std::runtime_error when an encode or a write fails.
 * encodedImage fills a single-colour pixbuf and encodes it in memory, and writeImage sends that
 * through writeBytes to a file. pngHeaderClaiming assembles a PNG by hand instead, chunk by chunk,
 * so that the size it states need not match the pixels it holds.
 */
#include "platform/imaging/testing/ImageFixtures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <stdexcept>

namespace imagingtest {

std::vector<std::uint8_t> encodedImage(int width, int height, Colour colour,
                                       const std::string& format) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    if (pixbuf == nullptr) throw std::runtime_error("no pixbuf");
    // gdk_pixbuf_fill takes the colour as 0xRRGGBBAA, so opaque red is 0xFF0000FF.
    gdk_pixbuf_fill(pixbuf, (guint32(colour.r) << 24) | (guint32(colour.g) << 16) |
                                (guint32(colour.b) << 8) | colour.a);
    GdkPixbuf* source = pixbuf;
    if (format == "jpeg" || format == "bmp") {
        // Formats without alpha.
        source = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
        gdk_pixbuf_fill(source, (guint32(colour.r) << 24) | (guint32(colour.g) << 16) |
                                    (guint32(colour.b) << 8) | 0xFF);
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    gboolean ok =
        gdk_pixbuf_save_to_buffer(source, &buffer, &size, format.c_str(), &error, nullptr);
    // `source` is either `pixbuf` itself or a second one, and one pixbuf must not be released
    // twice.
    if (source != pixbuf) g_object_unref(source);
    g_object_unref(pixbuf);
    if (!ok) {
        std::string message = error != nullptr ? error->message : "unknown";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error("cannot encode " + format + ": " + message);
    }
    std::vector<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(buffer),
                                  reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return out;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeImage(const std::filesystem::path& path, int width, int height, Colour colour,
                const std::string& format) {
    writeBytes(path, encodedImage(width, height, colour, format));
}

namespace {

// The CRC-32 that PNG uses, one bit at a time. 0u - (crc & 1u) is all ones when the low bit is set
// and 0 otherwise, so the polynomial is applied without a branch.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG integers are big-endian: 13 is written 00 00 00 0D.
void putBE(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> pngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
    putBE(chunk, width);
    putBE(chunk, height);
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    // The length counts the data alone, 4 + 4 + 5 = 13, while the CRC covers the chunk type as
    // well.
    putBE(out, 13);
    out.insert(out.end(), chunk.begin(), chunk.end());
    putBE(out, crc32(chunk.data(), chunk.size()));
    // Some compressed rows follow in a real file; here a short IDAT keeps the decoder going.
    std::vector<std::uint8_t> idat = {'I', 'D', 'A', 'T', 0x78, 0x9C, 0x63, 0x00, 0x00};
    // Nine bytes less the four of the type leave a length of 5.
    putBE(out, static_cast<std::uint32_t>(idat.size() - 4));
    out.insert(out.end(), idat.begin(), idat.end());
    putBE(out, crc32(idat.data(), idat.size()));
    return out;
}

}  // namespace imagingtest
