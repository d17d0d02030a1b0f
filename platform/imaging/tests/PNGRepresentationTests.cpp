/*
 * Feeds encoded pictures to pngRepresentation and checks the optional PNG bytes it returns.
 * Sources are built in memory by the fixtures, or spelled out for GIF, and a result is decoded
 * again with gdk-pixbuf so that its size and first pixel can be compared with the source.
 * Unreadable, cut or absurdly sized input must give an empty optional.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "platform/imaging/PNGRepresentation.h"
#include "platform/imaging/testing/ImageFixtures.h"

namespace {

using platform::imaging::pngRepresentation;

struct Decoded {
    int width = 0, height = 0;
    std::uint8_t r = 0, g = 0, b = 0;
};

// Load errors are not reported here: if no pixbuf comes out, the zeros of Decoded stay and the
// callers' size checks fail.
Decoded decodePNG(const std::vector<std::uint8_t>& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    Decoded out;
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) {
        out.width = gdk_pixbuf_get_width(pixbuf);
        out.height = gdk_pixbuf_get_height(pixbuf);
        const guint8* p = gdk_pixbuf_read_pixels(pixbuf);
        // The loader owns the pixbuf, so these bytes must be copied out before the unref below.
        out.r = p[0];
        out.g = p[1];
        out.b = p[2];
    }
    g_object_unref(loader);
    return out;
}

TEST(PNGRepresentation, ConvertsEveryReadableFormat) {
    for (const char* format : {"png", "tiff", "jpeg", "bmp", "ico"}) {
        auto source = imagingtest::encodedImage(48, 32, {250, 128, 0, 255}, format);
        auto png = pngRepresentation(source);
        ASSERT_TRUE(png) << format;
        ASSERT_GT(png->size(), 8u);
        EXPECT_EQ(std::string(png->begin(), png->begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8))
            << format;
        auto decoded = decodePNG(*png);
        EXPECT_EQ(decoded.width, 48) << format;
        EXPECT_EQ(decoded.height, 32) << format;
        // JPEG is lossy, so the tolerance of 6 lets 250 come back as anything from 244 up.
        EXPECT_NEAR(decoded.r, 250, 6) << format;
        EXPECT_NEAR(decoded.g, 128, 6) << format;
        EXPECT_NEAR(decoded.b, 0, 6) << format;
    }
}

TEST(PNGRepresentation, ConvertsGIF) {
    // gdk-pixbuf writes no GIF, so this one is spelled out: 1 × 1, one red pixel.
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00"
        "\x01\x00\x01\x00\x00\x02\x02"
        "D\x01\x00;",
        35);
    // The explicit length above keeps the zero bytes, the first of which would otherwise end the
    // string.
    auto png = pngRepresentation(std::vector<std::uint8_t>(gif.begin(), gif.end()));
    ASSERT_TRUE(png);
    auto decoded = decodePNG(*png);
    EXPECT_EQ(decoded.width, 1);
    EXPECT_EQ(decoded.r, 255);
    EXPECT_EQ(decoded.g, 0);
}

// The larger claimed size means 10^10 pixels, or 40 GB at four bytes each, so it has to be refused
// without allocating for it.
TEST(PNGRepresentation, GivesNothingForUnreadableData) {
    std::string text = "certainly not a picture";
    auto tiff = imagingtest::encodedImage(64, 64, {1, 2, 3, 255}, "tiff");
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        std::vector<std::uint8_t>(text.begin(), text.end()),
        std::vector<std::uint8_t>(tiff.begin(), tiff.begin() + tiff.size() / 3),
        imagingtest::pngHeaderClaiming(100000, 100000),
        imagingtest::pngHeaderClaiming(0, 10),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_FALSE(pngRepresentation(cases[i])) << "case " << i;
    }
}

}  // namespace
