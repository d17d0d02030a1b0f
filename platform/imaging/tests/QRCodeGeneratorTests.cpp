#include "platform/imaging/QRCodeGenerator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using platform::imaging::Bitmap;
using platform::imaging::generateQRCode;

bool dark(const Bitmap& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.pixel(x, y);
    EXPECT_TRUE((p[0] == 0 || p[0] == 255) && p[0] == p[1] && p[1] == p[2] && p[3] == 255);
    return p[0] == 0;
}

// The 15-bit format words of error-correction level M (bits 00) with each of the eight masks.
std::set<int> levelMFormatWords() {
    std::set<int> words;
    for (int mask = 0; mask < 8; ++mask) {
        const int data = (0b00 << 3) | mask;
        int remainder = data << 10;
        for (int bit = 14; bit >= 10; --bit) {
            if (remainder & (1 << bit)) remainder ^= 0b10100110111 << (bit - 10);
        }
        words.insert(((data << 10) | remainder) ^ 0b101010000010010);
    }
    return words;
}

// A 7x7 finder pattern whose top-left module is at (x, y) in module coordinates.
bool finderAt(const Bitmap& bitmap, int x, int y) {
    for (int dy = 0; dy < 7; ++dy) {
        for (int dx = 0; dx < 7; ++dx) {
            const bool ring = dx == 0 || dy == 0 || dx == 6 || dy == 6;
            const bool core = dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4;
            if (dark(bitmap, x + dx + 1, y + dy + 1) != (ring || core)) return false;
        }
    }
    return true;
}

TEST(QRCodeGenerator, OnePixelPerModuleWithAQuietZoneAtLevelM) {
    // 19 bytes do not fit version 1 at level M (14 bytes) but fit version 2: 25 modules.
    const auto code = generateQRCode("https://example.com");
    ASSERT_TRUE(code);
    ASSERT_EQ(code->width, 27);
    ASSERT_EQ(code->height, 27);
    for (int i = 0; i < 27; ++i) {
        EXPECT_FALSE(dark(*code, i, 0));
        EXPECT_FALSE(dark(*code, i, 26));
        EXPECT_FALSE(dark(*code, 0, i));
        EXPECT_FALSE(dark(*code, 26, i));
    }
    EXPECT_TRUE(finderAt(*code, 0, 0));
    EXPECT_TRUE(finderAt(*code, 18, 0));
    EXPECT_TRUE(finderAt(*code, 0, 18));
    EXPECT_FALSE(finderAt(*code, 18, 18));

    // The format information beside the top-left finder, read in either direction, is a
    // level-M word.
    const int positions[15][2] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
                                  {8, 7}, {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
    int forward = 0;
    int backward = 0;
    for (int i = 0; i < 15; ++i) {
        const bool bit = dark(*code, positions[i][0] + 1, positions[i][1] + 1);
        forward |= bit << (14 - i);
        backward |= bit << i;
    }
    const auto words = levelMFormatWords();
    EXPECT_TRUE(words.count(forward) || words.count(backward)) << forward << " " << backward;
}

TEST(QRCodeGenerator, SizeGrowsWithTheMessageUpToTheLargestCode) {
    const struct {
        std::size_t length;
        int pixels;  // 0: no code
    } cases[] = {
        {0, 0},       {1, 21 + 2},     {14, 21 + 2},  // version 1-M holds 14 bytes
        {15, 25 + 2}, {2331, 177 + 2},                // version 40-M holds 2331 bytes
        {2332, 0},    {10000, 0},
    };
    for (const auto& c : cases) {
        const auto code = generateQRCode(std::string(c.length, 'a'));
        if (c.pixels == 0) {
            EXPECT_FALSE(code) << c.length;
        } else {
            ASSERT_TRUE(code) << c.length;
            EXPECT_EQ(code->width, c.pixels) << c.length;
            EXPECT_EQ(code->rgba.size(), std::size_t(c.pixels) * c.pixels * 4);
        }
    }
}

TEST(QRCodeGenerator, EncodesBytesNotCharacters) {
    // "é" is two UTF-8 bytes; fourteen of them need 28 bytes: version 3-M (42 bytes), 29 modules.
    std::string text;
    for (int i = 0; i < 14; ++i)
        text += "\xC3\xA9";
    const auto code = generateQRCode(text);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->width, 29 + 2);
    // A zero byte inside the message is data, not its end.
    const auto withNul = generateQRCode(std::string("a\0b", 3));
    ASSERT_TRUE(withNul);
}

}  // namespace
