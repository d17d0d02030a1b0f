/*
 * Compares two texts by a locale's collation rules without regard to case. The public functions
 * fetch a pair of collators from a cache held by the thread, convert both texts to UTF-16 and ask
 * the primary collator first, then the secondary one on a tie. The overload without a locale takes
 * ICU's default at each call and passes it to the other.
 */
#include "platform/foundation/text/LocalizedCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::foundation {

namespace {

// Two collators per locale: the quick pass compares base letters only with normalisation off;
// only when that finds the texts equal does the second pass look at accents, normalised.
struct CollatorPair {
    std::unique_ptr<icu::Collator> primary;
    std::unique_ptr<icu::Collator> secondary;
};

void set(icu::Collator& collator, UColAttribute attribute, UColAttributeValue value) {
    UErrorCode status = U_ZERO_ERROR;
    collator.setAttribute(attribute, value, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU refused a collator setting");
}

// Settings common to both passes go on base before it is cloned, so the two collators differ only
// in strength and normalisation. Spaces and punctuation count as ordinary characters, and digits
// compare one at a time, which puts "10" before "9".
CollatorPair makeCollators(const std::string& localeID) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> base(
        icu::Collator::createInstance(icu::Locale(localeID.c_str()), status));
    if (U_FAILURE(status) || !base) {
        throw std::runtime_error("ICU has no collator for locale " + localeID);
    }
    set(*base, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE);
    set(*base, UCOL_NUMERIC_COLLATION, UCOL_OFF);
    set(*base, UCOL_CASE_LEVEL, UCOL_OFF);

    CollatorPair pair;
    pair.primary.reset(base->clone());
    set(*pair.primary, UCOL_STRENGTH, UCOL_PRIMARY);
    set(*pair.primary, UCOL_NORMALIZATION_MODE, UCOL_OFF);
    // The clone above has to be taken first, as base is empty after this move.
    pair.secondary = std::move(base);
    set(*pair.secondary, UCOL_STRENGTH, UCOL_SECONDARY);
    set(*pair.secondary, UCOL_NORMALIZATION_MODE, UCOL_ON);
    return pair;
}

// Collators are not safe to share between threads while comparing, and costly to create: each
// thread keeps its own per locale.
const CollatorPair& collators(const std::string& localeID) {
    // Entries are never removed, and a map does not move its elements on insertion, so a returned
    // reference stays valid while the thread lives.
    thread_local std::map<std::string, CollatorPair> cache;
    auto it = cache.find(localeID);
    // If makeCollators throws, nothing has been stored and a later call tries again.
    if (it == cache.end()) it = cache.emplace(localeID, makeCollators(localeID)).first;
    return it->second;
}

std::string currentLocaleID() {
    const icu::Locale& locale = icu::Locale::getDefault();
    const std::string name = locale.getName();
    if (name.empty() || name == "en_US_POSIX" || name == "c" || name == "C") return "en_US";
    return name;
}

ComparisonResult toResult(UCollationResult result) {
    switch (result) {
        case UCOL_LESS:
            return ComparisonResult::orderedAscending;
        case UCOL_GREATER:
            return ComparisonResult::orderedDescending;
        // Equal texts come here.
        default:
            return ComparisonResult::orderedSame;
    }
}

}  // namespace

ComparisonResult localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                                 std::string_view localeID) {
    const CollatorPair& pair = collators(std::string(localeID));
    const icu::UnicodeString left =
        icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const icu::UnicodeString right =
        icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = pair.primary->compare(left, right, status);
    // "cote" and "côte" tie on base letters, and the second pass puts "cote" first. "a" and "A"
    // tie in both passes, since case only counts at the third level.
    if (U_SUCCESS(status) && result == UCOL_EQUAL) {
        result = pair.secondary->compare(left, right, status);
    }
    // One check serves both passes: a failure in the first skips the second and leaves status set.
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not compare two texts");
    return toResult(result);
}

ComparisonResult localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    return localizedCaseInsensitiveCompare(a, b, currentLocaleID());
}

}  // namespace platform::foundation
