#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation::testing {

// One document that every JSON decoder of outside input must refuse.
struct HostileDocument {
    std::string name;
    std::string bytes;
};

// Variants of `validObject` (a JSON object that the decoder under test accepts) that no decoder
// may accept: bytes after it (a NUL byte among them), and a member the decoder does not know
// holding a million levels of nesting, a number beyond a double, an integer of ten thousand
// digits, or invalid UTF-8. Unknown members are ignored by every decoder, so only the one strict
// reader can refuse these.
std::vector<HostileDocument> hostileVariants(std::string_view validObject);

// `validObject` with `member` written a second time, holding `laterValue`, at the end: the
// first occurrence must win, so the decoder gives what it gives for `validObject`.
std::string withLaterDuplicate(std::string_view validObject, std::string_view member,
                               std::string_view laterValue);

}  // namespace platform::foundation::testing
