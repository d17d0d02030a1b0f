#pragma once

#include <string_view>

namespace platform::foundation {

// Foundation's substring test (`text.contains(needle)`, a range(of:) search without options):
// canonically equivalent spellings match each other, a match never splits a character (a
// grapheme cluster: "e" is not found in "é", precomposed or not) and the empty needle is found
// nowhere. Case counts; callers that ignore it lower-case both sides first. Malformed UTF-8 is
// read with U+FFFD in place of each bad sequence.
bool canonicalContains(std::string_view text, std::string_view needle);

}  // namespace platform::foundation
