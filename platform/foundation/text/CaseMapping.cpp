/*
 * Maps whole texts to lower or upper case, by plain byte arithmetic when they are pure ASCII and
 * otherwise by ICU through UTF-16. The ASCII path avoids the two conversions and cannot change the
 * length, while ICU's full mapping can.
 */
#include "platform/foundation/text/CaseMapping.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/concurrency/NeverDestroyed.h"
#include "platform/foundation/text/UTF16.h"

namespace platform::foundation {

namespace {

// The root locale, so that a Turkish or Lithuanian user setting does not change the mapping.
const icu::Locale& root() {
    static const concurrency::NeverDestroyed<icu::Locale> locale(icu::Locale::getRoot());
    return *locale;
}

}  // namespace

std::string lowercased(std::string_view utf8) {
    if (isASCII(utf8)) {
        std::string out(utf8);
        for (char& c : out) {
            // 'G' is 6 after 'A' and becomes the letter 6 after 'a'; digits and punctuation stay
            // as they are.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out;
    // toLower changes text in place and returns it; toUTF8String appends, so out has to start
    // empty.
    text.toLower(root()).toUTF8String(out);
    return out;
}

std::string uppercased(std::string_view utf8) {
    if (isASCII(utf8)) {
        std::string out(utf8);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    std::string out;
    text.toUpper(root()).toUTF8String(out);
    return out;
}

}  // namespace platform::foundation
