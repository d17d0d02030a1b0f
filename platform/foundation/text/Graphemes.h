#pragma once

#include <cstddef>
#include <string_view>

namespace platform::foundation {

// The number of user-perceived characters (extended grapheme clusters) of `utf8`, what
// String.count gives: "e" + U+0301 is one, a flag of two regional indicators is one, a family
// emoji joined with ZWJ is one. Malformed UTF-8 counts one per U+FFFD it is read as.
std::size_t graphemeCount(std::string_view utf8);

}  // namespace platform::foundation
