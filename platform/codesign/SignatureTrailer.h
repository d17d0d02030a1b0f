#pragma once

#include "platform/codesign/CodeFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform::codesign {

// Where a bare executable keeps its signature: appended after the ELF image, which loaders
// ignore. Layout: [signature bytes][8-byte little-endian signature length]["BMCSIG01"].
struct SignatureTrailer {
    static constexpr std::string_view magic = "BMCSIG01";
    static constexpr std::size_t footerSize = 16;
    // Far above any real signature (a few certificates); larger claims are damage.
    static constexpr std::uint64_t maxSignatureSize = 1 << 20;

    // Bytes before the trailer: what the executable hash covers.
    std::uint64_t contentLength = 0;
    std::uint64_t signatureLength = 0;

    // None when the file ends without the magic (unsigned). Throws CodeSignError when the magic is
    // there but the length cannot be right (a truncated or damaged trailer).
    static std::optional<SignatureTrailer> locate(const CodeFile& file);

    // The trailer to append for a signature.
    static std::vector<std::uint8_t> encode(std::span<const std::uint8_t> signature);
};

}  // namespace platform::codesign
