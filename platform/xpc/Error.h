#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::xpc {

// An error as it crosses a connection: an argument value, and what proxy error handlers receive.
struct Error {
    std::string domain;
    std::int64_t code = 0;
    std::string description;

    friend bool operator==(const Error&, const Error&) = default;
};

// The errors a connection reports itself, in the system's own domain and codes, so that code
// written against the real framework compares them the same way.
inline constexpr std::string_view connectionErrorDomain = "NSCocoaErrorDomain";
inline constexpr std::int64_t connectionInterruptedCode = 4097;
inline constexpr std::int64_t connectionInvalidCode = 4099;
inline constexpr std::int64_t connectionReplyInvalidCode = 4101;

}  // namespace platform::xpc
