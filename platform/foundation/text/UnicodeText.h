#pragma once

#include <string>
#include <string_view>

namespace platform::foundation {

// String equality and ordering as the original platform defines them: two texts are equal when
// they are canonically equivalent ("é" precomposed equals "e" + combining acute), and they order
// by Unicode scalar values after canonical normalisation, case-sensitive. Malformed UTF-8 is
// read with U+FFFD in place of each bad sequence.

// The NFC form of `utf8`; ASCII and already-normalised text come back unchanged.
std::string canonicalForm(std::string_view utf8);

bool canonicallyEqual(std::string_view a, std::string_view b);

// Negative when a orders before b, zero when canonically equal, positive otherwise.
int canonicalCompare(std::string_view a, std::string_view b);

}  // namespace platform::foundation
