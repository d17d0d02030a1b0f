#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Pictures made at test time with gdk-pixbuf, so no binary fixtures need to be kept.
namespace imagingtest {

struct Colour {
    std::uint8_t r, g, b, a;
};

// A picture of one colour in the given format ("png", "jpeg", "tiff", "bmp", "ico").
std::vector<std::uint8_t> encodedImage(int width, int height, Colour colour,
                                       const std::string& format);
void writeImage(const std::filesystem::path& path, int width, int height, Colour colour,
                const std::string& format);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A PNG whose header claims the given size (with valid checksums) but that holds no pixels.
std::vector<std::uint8_t> pngHeaderClaiming(std::uint32_t width, std::uint32_t height);

}  // namespace imagingtest
