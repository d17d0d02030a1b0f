#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// String.capitalized without a locale: the first cased letter of each word upper-cased (full
// title-case mapping, so "ß" becomes "Ss"), every later letter of the word lower-cased. A word
// ends at any scalar that is neither a letter nor case-ignorable, so "appLaunch" gives
// "Applaunch", "foo_bar" gives "Foo_Bar" and "it's" gives "It's". Malformed UTF-8 comes out as
// U+FFFD.
std::string capitalized(std::string_view utf8);

}  // namespace platform::foundation
