#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// String.lowercased(): full Unicode lower-case mapping without a locale ("İ" becomes "i̇", "Σ"
// at a word's end becomes "ς"). Malformed UTF-8 comes out as U+FFFD.
std::string lowercased(std::string_view utf8);

// String.uppercased(), the counterpart ("ß" becomes "SS").
std::string uppercased(std::string_view utf8);

}  // namespace platform::foundation
