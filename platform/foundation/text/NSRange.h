#pragma once

#include <cstdint>

namespace platform::foundation {

// A range of UTF-16 code units, the unit that regular-expression matches and the UTF-16 view of
// texts count in. `location` is notFound for "no range".
struct NSRange {
    static constexpr std::int64_t notFound = INT64_MAX;

    std::int64_t location = 0;
    std::int64_t length = 0;

    std::int64_t upperBound() const { return location + length; }
    friend bool operator==(const NSRange&, const NSRange&) = default;
};

}  // namespace platform::foundation
