#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// The one place where UTF-8 is read and written by hand, on ICU's macros. Conversions between
// the UTF-8 that our strings hold and the UTF-16 that ranges of the original platform count in:
// malformed input becomes U+FFFD, one per bad sequence.
std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

// `utf8` with each malformed sequence replaced by U+FFFD; well-formed text comes back unchanged.
std::string validUTF8(std::string_view utf8);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Where text from
// outside must be refused rather than mended (property lists, link data).
bool isValidUTF8(std::string_view text);

// Appends the scalar's UTF-8 bytes; a surrogate or a value above U+10FFFF goes in as U+FFFD.
void appendUTF8(std::string& out, char32_t scalar);

// True when every byte is ASCII: the fast path of the Unicode operations.
bool isASCII(std::string_view text);

}  // namespace platform::foundation
