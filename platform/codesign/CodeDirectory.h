#pragma once

#include "platform/foundation/plist/PropertyList.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::codesign {

// What a signature seals: a binary property list whose keys come in this order
//   version          integer 1
//   identifier       string
//   teamIdentifier   string
//   hashType         "sha256"
//   executableHash   data, SHA-256 of the executable (of a bare one: every byte before the
//                    signature trailer)
//   infoPlistHash    data, SHA-256 of Contents/Info.plist; only for bundles that have one
//   entitlements     dictionary, may be empty
// These bytes are the content of the signature's CMS SignedData.
struct CodeDirectory {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr const char* hashType = "sha256";

    std::string identifier;
    std::string teamIdentifier;
    std::vector<std::uint8_t> executableHash;
    std::optional<std::vector<std::uint8_t>> infoPlistHash;
    foundation::PlistDictionary entitlements;

    std::vector<std::uint8_t> encode() const;
    // Throws CodeSignError for anything but a code directory of the version and hash type above.
    static CodeDirectory decode(std::span<const std::uint8_t> bytes);
};

}  // namespace platform::codesign
