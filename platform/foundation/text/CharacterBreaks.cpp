/*
 * Creates an ICU character break iterator on a thread's first call and hands the same one out on
 * later calls from that thread.
 */
#include "platform/foundation/text/CharacterBreaks.h"

#include <unicode/locid.h>

#include <memory>
#include <stdexcept>

namespace platform::foundation {

icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // Throwing here leaves the variable uninitialised, so the thread's next call tries again.
        if (U_FAILURE(status) || !made) {
            throw std::runtime_error("ICU has no character break iterator");
        }
        return made;
    }();
    return *iterator;
}

}  // namespace platform::foundation
