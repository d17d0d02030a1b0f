#pragma once

#include <string_view>

namespace platform::foundation {

// The build's version: "<major>.<minor>.<patch>-t<commit>-g<commit>", fixed when the build is
// configured. The backend answers with the version it was built from, and the two must match.
std::string_view buildVersion();

}  // namespace platform::foundation
