/*
 * Moves text between UTF-8 and UTF-16 through icu::UnicodeString, and checks or mends UTF-8 with
 * ICU's macros. The functions share no state. The two scanning functions walk the bytes one
 * sequence at a time and stop at the first malformed one, where one mends and the other refuses.
 */
#include "platform/foundation/text/UTF16.h"

#include <unicode/unistr.h>
#include <unicode/utf.h>
#include <unicode/utf8.h>

#include <cstdint>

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
        // U8_NEXT itself moves i past the sequence it reads, so the loop has no increment; a
        // malformed sequence sets c negative.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            // One bad sequence is enough to convert the whole text again from its start, since the
            // round trip through UTF-16 puts in the replacements.
            const icu::UnicodeString text =
                icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), length));
            std::string out;
            text.toUTF8String(out);
            return out;
        }
    }
    return std::string(utf8);
}

bool isValidUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

void appendUTF8(std::string& out, char32_t scalar) {
    // The check has to come first because U8_APPEND_UNSAFE tests nothing. Comparing as unsigned
    // char32_t also refuses 0xFFFFFFFF, which would be -1 as a UChar32.
    const bool isScalar = scalar <= 0x10FFFF && !U_IS_SURROGATE(scalar);
    const UChar32 valid = isScalar ? static_cast<UChar32>(scalar) : 0xFFFD;
    uint8_t bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, valid);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

bool isASCII(std::string_view s) {
    for (const unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace platform::foundation
