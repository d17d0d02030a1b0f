#include "platform/foundation/text/UnicodeText.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <stdexcept>

#include "platform/foundation/text/UTF16.h"

namespace platform::foundation {

namespace {

const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || instance == nullptr) {
        throw std::runtime_error("ICU has no NFC normaliser");
    }
    return *instance;
}

}  // namespace

std::string canonicalForm(std::string_view utf8) {
    if (isASCII(utf8)) return std::string(utf8);
    const icu::Normalizer2& normalizer = nfc();
    UErrorCode status = U_ZERO_ERROR;
    // normalizeUTF8 would keep malformed bytes; going through UTF-16 turns them into U+FFFD, so
    // that two texts that compare equal always have the same canonical form.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    if (normalizer.isNormalized(text, status) && U_SUCCESS(status)) {
        std::string out;
        text.toUTF8String(out);
        return out;
    }
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer.normalize(text, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not normalise a text");
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isASCII(a) && isASCII(b)) return false;
    return canonicalForm(a) == canonicalForm(b);
}

int canonicalCompare(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    // UTF-8 byte order is code-point order, so comparing the normalised bytes is enough.
    if (isASCII(a) && isASCII(b)) return a.compare(b) < 0 ? -1 : 1;
    const int result = canonicalForm(a).compare(canonicalForm(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace platform::foundation
