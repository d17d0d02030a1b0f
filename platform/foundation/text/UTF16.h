#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// Conversions between the UTF-8 that our strings hold and the UTF-16 that ranges of the
// original platform count in. Malformed input becomes U+FFFD, one per bad sequence.
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

// `utf8` with each malformed sequence replaced by U+FFFD; well-formed text comes back unchanged.
std::string validUTF8(std::string_view utf8);

// True when every byte is ASCII: the fast path of the Unicode operations.
bool isASCII(std::string_view text);

}  // namespace platform::foundation
