/*
 * Checks images as values: the kind decides which accessor gives a pointer and which gives null,
 * equality covers the kind and its details, and description() gives a readable form. Bitmaps are
 * built from raw bytes, so their size, scale and byte count must agree or the factory throws
 * std::invalid_argument.
 */
#include "platform/ui/image/Image.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ui = platform::ui;
using ui::Image;

namespace {

TEST(ImageTest, KindsAndEquality) {
    const Image doc = Image::systemName("doc");
    ASSERT_NE(doc.systemSymbol(), nullptr);
    EXPECT_EQ(doc.systemSymbol()->name, "doc");
    EXPECT_EQ(doc.asset(), nullptr);
    EXPECT_EQ(doc, Image::systemName("doc"));
    EXPECT_NE(doc, Image::systemName("folder"));
    EXPECT_NE(doc, Image::named("doc"));
    EXPECT_NE(Image::named("logo"), Image::named("logo", "/b/Design.bundle"));
    EXPECT_EQ(doc.description(), "systemName(doc)");
    EXPECT_EQ(Image::named("logo", "/b/D.bundle").description(),
              "named(logo, bundle: /b/D.bundle)");
}

TEST(ImageTest, BitmapsCarryPixelsScaleOrientationAndLabel) {
    std::vector<std::uint8_t> pixels(3 * 2 * 4, 0x80);
    const Image a = Image::bitmap(3, 2, pixels, 2.0, Image::Orientation::right, "thumb");
    const Image::Bitmap* bitmap = a.bitmapImage();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixels->size(), 24u);
    EXPECT_DOUBLE_EQ(bitmap->pointWidth(), 1.0);  // turned a quarter: height / scale
    EXPECT_DOUBLE_EQ(bitmap->pointHeight(), 1.5);
    EXPECT_EQ(a.description(), "bitmap(3x2@2)");

    const Image copy = a;
    EXPECT_EQ(copy.bitmapImage()->pixels, bitmap->pixels);  // shared, not copied
    EXPECT_EQ(a, Image::bitmap(3, 2, pixels, 2.0, Image::Orientation::right, "thumb"));
    // The image was built before this write and keeps its own 0x80 bytes. A bitmap made from the
    // changed vector therefore differs in one byte, which equality has to notice.
    pixels[5] = 0;
    EXPECT_NE(a, Image::bitmap(3, 2, pixels, 2.0, Image::Orientation::right, "thumb"));
    EXPECT_NE(a, Image::bitmap(3, 2, std::vector<std::uint8_t>(24, 0x80), 2.0,
                               Image::Orientation::right, ""));
}

TEST(ImageTest, BadBitmapsAreRefused) {
    EXPECT_THROW(Image::bitmap(2, 2, std::vector<std::uint8_t>(15), 1, Image::Orientation::up, ""),
                 std::invalid_argument);
    // Zero width needs 0 * 2 * 4 = 0 bytes, so the empty vector has the right length and the width
    // itself must be refused.
    EXPECT_THROW(Image::bitmap(0, 2, {}, 1, Image::Orientation::up, ""), std::invalid_argument);
    EXPECT_THROW(Image::bitmap(1, 1, std::vector<std::uint8_t>(4), 0, Image::Orientation::up, ""),
                 std::invalid_argument);
    EXPECT_THROW(Image::bitmap(1, 1, std::vector<std::uint8_t>(4), -1, Image::Orientation::up, ""),
                 std::invalid_argument);
}

}  // namespace
