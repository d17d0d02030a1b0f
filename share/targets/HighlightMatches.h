#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/attributed/AttributedString.h"

// Marks every match of each search term in `text`: white on blue, replacing earlier colours.
// Terms are case-insensitive regular-expression patterns, used unescaped. A term that is not a
// valid pattern, or that needs more than highlightTimeLimit of matching on this text, is
// skipped with the error line "Invalid regex for [<terms>]"; the other terms are still marked.
void highlightMatches(const std::vector<std::string>& terms,
                      platform::foundation::AttributedString& text);

// The bound of one term's search in one text, in the regular-expression engine's steps (about
// a millisecond each): a pattern typed into the search field must not stall the main actor.
inline constexpr std::int32_t highlightTimeLimit = 5;
