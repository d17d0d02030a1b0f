#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::foundation {

// The MD5 digest of `bytes` as 32 lower-case hexadecimal digits, two per digest byte. Used to
// name files after their content, not for anything that needs to resist an attacker.
std::string md5Hex(std::span<const std::uint8_t> bytes);
std::string md5Hex(std::string_view bytes);

}  // namespace platform::foundation
