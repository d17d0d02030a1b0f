#pragma once

#include <cstdint>

namespace platform::foundation {

// Units of work done out of a total, as a transfer reports them.
class Progress {
  public:
    explicit Progress(std::int64_t totalUnitCount = 0) : totalUnitCount(totalUnitCount) {}

    std::int64_t totalUnitCount;
    std::int64_t completedUnitCount = 0;
};

}  // namespace platform::foundation
