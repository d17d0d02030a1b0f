/*
 * Merges one set of colours into another, deciding each colour on its own.
 */
#include "platform/foundation/attributed/AttributeContainer.h"

namespace platform::foundation {

void AttributeContainer::merge(const AttributeContainer& other, MergePolicy policy) {
    const auto mergeOne = [policy](std::optional<Color>& mine, const std::optional<Color>& theirs) {
        // An absent value never clears a colour, not even under keepNew.
        if (!theirs) return;
        if (policy == MergePolicy::keepNew || !mine) mine = theirs;
    };
    mergeOne(foregroundColor, other.foregroundColor);
    mergeOne(backgroundColor, other.backgroundColor);
}

}  // namespace platform::foundation
