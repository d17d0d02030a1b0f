#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Property lists carry
// Unicode text, and a string we cannot encode must be refused rather than mangled.
bool isValidUTF8(std::string_view text);
// Converts valid UTF-8 to UTF-16; false when the input is not valid UTF-8 (out is then partial).
bool utf8ToUTF16(std::string_view text, std::u16string& out);

}  // namespace platform::foundation
