#include "platform/foundation/text/UTF16.h"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace platform::foundation {

std::u16string toUTF16(std::string_view utf8) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::string toUTF8(std::u16string_view utf16) {
    const icu::UnicodeString text(utf16.data(), static_cast<int32_t>(utf16.size()));
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string validUTF8(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            const icu::UnicodeString text =
                icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), length));
            std::string out;
            text.toUTF8String(out);
            return out;
        }
    }
    return std::string(utf8);
}

bool isASCII(std::string_view s) {
    for (const unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace platform::foundation
