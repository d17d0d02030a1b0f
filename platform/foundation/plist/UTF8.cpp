/*
 * Checks UTF-8 text and converts it to UTF-16, one scalar at a time. Both public functions walk
 * the text with decode, step ahead by the length it returns and give up at the first 0, so they
 * accept exactly the same input. Empty text is valid.
 */
#include "platform/foundation/plist/UTF8.h"

namespace platform::foundation {

namespace {

// Decodes one scalar at text[i]; returns its length, or 0 when the sequence is malformed.
std::size_t decode(std::string_view text, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        c = b0 & 0x1F;
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        c = b0 & 0x0F;
        len = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        c = b0 & 0x07;
        len = 4;
    } else {
        return 0;
    }
    // The subtraction cannot wrap, since callers keep i below the size. It must come before the
    // loop, which reads len - 1 more bytes.
    if (len > text.size() - i) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Lead bytes alone do not rule out overlong forms: E0 80 80 gets this far and decodes to 0,
    // which fits one byte.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return len;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
    char32_t c;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = decode(text, i, c);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool utf8ToUTF16(std::string_view text, std::u16string& out) {
    out.clear();
    out.reserve(text.size());
    char32_t c;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = decode(text, i, c);
        if (len == 0) return false;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here, whose upper bits give 0xD83D and whose low ten bits give
            // 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += len;
    }
    return true;
}

}  // namespace platform::foundation
