/*
 * Capitalises UTF-8 text in one pass over its scalars, with a single flag as state: whether a word
 * with a cased letter is still open. Cased letters go through ICU's mapping or are copied as they
 * are, depending on that flag, and other scalars are copied and may clear it. Output is built
 * scalar by scalar, so a mapping may yield more scalars than it was given.
 */
#include "platform/foundation/text/Capitalized.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace platform::foundation {

namespace {

// Scalars that do not end a word although they are no letters: the apostrophes and accents
// people type inside words, soft hyphen, combining marks and the zero-width (non-)joiners.
bool isCaseIgnorable(UChar32 c) {
    switch (c) {
        case U'\'':
        case U'^':
        case U'`':
        case 0x00A8:
        case 0x00AD:
        case 0x00AF:
        case 0x00B4:
        case 0x00B8:
        case 0x2019:
        case 0x200B:
        case 0x200D:
            return true;
        default: {
            // Combining marks keep the word open, so a decomposed accent in the middle of a word
            // does not make the next letter a capital.
            const auto type = u_charType(c);
            return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
        }
    }
}

void appendUTF8(std::string& out, UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    // The macro checks neither range nor space, so c must be a valid scalar; the buffer holds the
    // longest UTF-8 form.
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(buffer, static_cast<std::size_t>(length));
}

using CaseMapping = std::int32_t (*)(UChar*, std::int32_t, const UChar*, std::int32_t, const char*,
                                     UErrorCode*);

// Gives u_strToTitle the signature of CaseMapping by filling in its break iterator argument; null
// makes ICU use its own.
std::int32_t toTitle(UChar* dest, std::int32_t capacity, const UChar* src, std::int32_t length,
                     const char* locale, UErrorCode* status) {
    return u_strToTitle(dest, capacity, src, length, nullptr, locale, status);
}

// Full (possibly multi-scalar) mapping of one scalar, locale-independent (root locale).
void appendMapped(std::string& out, UChar32 c, CaseMapping map) {
    // Two units are enough for a scalar outside the BMP, which UTF-16 writes as a surrogate pair.
    UChar source[2];
    std::int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, c);
    UChar mapped[16];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length = map(mapped, 16, source, sourceLength, "", &status);
    // ICU reports an overflow as a failure, so a mapping that fails or does not fit leaves the
    // scalar unchanged and never reads past the buffer.
    if (U_FAILURE(status) || length > 16) {
        appendUTF8(out, c);
        return;
    }
    for (std::int32_t i = 0; i < length;) {
        UChar32 m;
        U16_NEXT(mapped, i, length, m);
        appendUTF8(out, m);
    }
}

}  // namespace

std::string capitalized(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // For "a1b" the flag is set by "a", cleared by "1" and so "b" starts a new word: "A1B".
    bool lastCased = false;
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT has already moved i past the bad sequence and returns a negative value, which
        // must not reach the lookups below.
        if (c < 0) c = 0xFFFD;
        const auto type = u_charType(c);
        if (type == U_UPPERCASE_LETTER || type == U_TITLECASE_LETTER) {
            if (lastCased) {
                appendMapped(out, c, &u_strToLower);
            } else {
                // A capital at the start of a word is kept as it is and not title-cased, so the
                // single scalar U+01C4 stays U+01C4.
                appendUTF8(out, c);
            }
            lastCased = true;
        } else if (type == U_LOWERCASE_LETTER) {
            if (lastCased) {
                appendUTF8(out, c);
            } else {
                appendMapped(out, c, &toTitle);
            }
            lastCased = true;
        } else {
            appendUTF8(out, c);
            if (!isCaseIgnorable(c)) lastCased = false;
        }
    }
    return out;
}

}  // namespace platform::foundation
