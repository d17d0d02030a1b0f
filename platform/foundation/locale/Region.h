#pragma once

#include <string>
#include <vector>

namespace platform::foundation {

// The ISO regions the platform lists: ICU's available regions of type world, then continent,
// then subcontinent, then territory, each in ICU's own order (not sorted). Computed once.
const std::vector<std::string>& isoRegions();

}  // namespace platform::foundation
