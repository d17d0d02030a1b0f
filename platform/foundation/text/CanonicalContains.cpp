#include "platform/foundation/text/CanonicalContains.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

#include "platform/foundation/text/CharacterBreaks.h"
#include "platform/foundation/text/UTF16.h"

namespace platform::foundation {

namespace {

const icu::Normalizer2& nfd() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || instance == nullptr) {
        throw std::runtime_error("ICU has no NFD normaliser");
    }
    return *instance;
}

icu::UnicodeString decomposed(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    icu::UnicodeString out = nfd().normalize(text, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not normalise a text");
    return out;
}

}  // namespace

bool canonicalContains(std::string_view text, std::string_view needle) {
    if (needle.empty()) return false;
    if (isASCII(text) && isASCII(needle)) {
        // ASCII has no combining marks, but "\r\n" is one character that "\r" must not split.
        for (std::size_t at = text.find(needle); at != std::string_view::npos;
             at = text.find(needle, at + 1)) {
            const bool splitsStart = at > 0 && text[at - 1] == '\r' && text[at] == '\n';
            const std::size_t end = at + needle.size();
            const bool splitsEnd = end < text.size() && text[end - 1] == '\r' && text[end] == '\n';
            if (!splitsStart && !splitsEnd) return true;
        }
        return false;
    }
    // Both sides decomposed, so that every spelling of a character is the same units; a hit
    // counts only where it starts and ends on character boundaries of the text.
    const icu::UnicodeString haystack = decomposed(text);
    const icu::UnicodeString pattern = decomposed(needle);
    if (pattern.isEmpty()) return false;
    icu::BreakIterator* breaks = nullptr;
    for (int32_t at = haystack.indexOf(pattern); at >= 0; at = haystack.indexOf(pattern, at + 1)) {
        if (breaks == nullptr) {
            breaks = &characterBreaks();
            breaks->setText(haystack);
        }
        if (breaks->isBoundary(at) && breaks->isBoundary(at + pattern.length())) return true;
    }
    return false;
}

}  // namespace platform::foundation
