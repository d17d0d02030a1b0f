/*
 * Answers queries in UTF-16 units by converting to and from the byte offsets of the wrapped
 * AttributedString.
 */
#include "platform/foundation/attributed/NSAttributedString.h"

#include <stdexcept>

namespace platform::foundation {

std::vector<NSAttributedString::Run> NSAttributedString::runs() const {
    std::vector<Run> result;
    for (const auto& run : storage_.runs()) {
        result.push_back(Run{storage_.nsRange(run.range), run.attributes});
    }
    return result;
}

AttributeContainer NSAttributedString::attributes(std::int64_t location,
                                                  NSRange* effectiveRange) const {
    // A zero-length range turns the location into a byte offset, or into nothing inside a
    // surrogate pair. The end of the text converts too, hence the size check.
    const auto position = storage_.range(NSRange{location, 0});
    if (!position || position->lower >= storage_.string().size()) {
        throw std::out_of_range("attributed string location past the end or inside a character");
    }
    for (const auto& run : storage_.runs()) {
        // Runs are ordered and start at 0, so the first one ending past the position holds it.
        if (position->lower < run.range.upper) {
            if (effectiveRange != nullptr) *effectiveRange = storage_.nsRange(run.range);
            return run.attributes;
        }
    }
    throw std::out_of_range("attributed string location past the end");
}

}  // namespace platform::foundation
