#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/extensionkit/AttributedText.h"
#include "platform/foundation/plist/PropertyList.h"

namespace platform::extensionkit {

// A URL as a provider hands it out: a file URL ("file:///tmp/a%20b.txt") or any other.
struct ItemURL {
    std::string absoluteString;

    // A file URL for an absolute local path, with the path percent-encoded; a directory path
    // ends in "/".
    static ItemURL fileURL(const std::filesystem::path& path, bool isDirectory = false);
    bool isFileURL() const;
    // The decoded path of a file URL; nothing for other URLs.
    std::optional<std::filesystem::path> path() const;

    friend bool operator==(const ItemURL&, const ItemURL&) = default;
};

// An image object: the encoded bytes of a picture in any format the imaging layer reads.
struct ItemImage {
    std::vector<std::uint8_t> encoded;

    friend bool operator==(const ItemImage&, const ItemImage&) = default;
};

using ItemData = std::vector<std::uint8_t>;

// What a provider's load delivers. The kinds are those the platform hands out for shares:
// URLs, raw bytes, text, rich text, images and property-list dictionaries.
using LoadedItem = std::variant<ItemURL, ItemData, std::string, AttributedText, ItemImage,
                                platform::foundation::PlistDictionary>;

// The object's description as log lines print it: a URL's text, a string itself, bytes as
// "{length = 5, bytes = 0x68656c6c 6f}", and so on.
std::string describe(const LoadedItem& item);

}  // namespace platform::extensionkit
