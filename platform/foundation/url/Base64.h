#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), as Data's
// base64EncodedString() gives it.
std::string base64Encoded(std::span<const std::uint8_t> bytes);
std::string base64Encoded(std::string_view bytes);

// Data(base64Encoded:) with no options: strict, so anything but whole padded groups of the
// alphabet (white space and line breaks included) gives nothing back.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text);

}  // namespace platform::foundation
