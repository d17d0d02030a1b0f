#include "platform/imaging/FlatRTFD.h"

#include <algorithm>
#include <string_view>

#include "platform/imaging/RTFReader.h"

namespace platform::imaging {

std::optional<std::string> FlatRTFD::plainText(std::span<const std::uint8_t> bytes) {
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (data.substr(0, 4) != "rtfd") return RTFReader::plainText(bytes);
    constexpr std::string_view member = "TXT.rtf";
    if (data.find(member) == std::string_view::npos) return std::nullopt;
    // Try the first few RTF document starts in turn: an attachment's bytes could, rarely, hold
    // the same five characters without being the text member. The bound keeps hostile data
    // full of such starts from costing a parse of the rest for each.
    constexpr int kMaxAttempts = 8;
    int attempts = 0;
    for (std::size_t at = data.find("{\\rtf");
         at != std::string_view::npos && attempts < kMaxAttempts;
         at = data.find("{\\rtf", at + 1), ++attempts) {
        if (auto text = RTFReader::plainText(bytes.subspan(at))) return text;
    }
    return std::nullopt;
}

std::optional<std::string> rtfdPlainText(std::span<const std::uint8_t> bytes) {
    return FlatRTFD::plainText(bytes);
}

}  // namespace platform::imaging
