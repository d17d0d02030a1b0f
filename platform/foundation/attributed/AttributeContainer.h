#pragma once

#include "platform/foundation/attributed/Color.h"

#include <optional>

namespace platform::foundation {

// The attributes a run of text can carry. Only the two colours exist; an absent value means the
// run does not set that attribute.
struct AttributeContainer {
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;

    bool empty() const { return !foregroundColor && !backgroundColor; }

    enum class MergePolicy { keepNew, keepCurrent };
    // Sets each attribute that `other` holds; with keepCurrent only where this one has none.
    void merge(const AttributeContainer& other, MergePolicy policy = MergePolicy::keepNew);

    friend bool operator==(const AttributeContainer&, const AttributeContainer&) = default;
};

}  // namespace platform::foundation
