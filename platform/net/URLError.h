#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/foundation/url/URL.h"

namespace platform::net {

// A transport failure of the URL-loading system, with the platform's codes in its error
// domain "NSURLErrorDomain" (callers compare domain and code, e.g. -999 for a cancelled task).
class URLError : public std::exception {
  public:
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        badServerResponse = -1011,
        fileDoesNotExist = -1100,
        fileIsDirectory = -1101,
        noPermissionsToReadFile = -1102,
        // Also a body file that is not a regular file (a FIFO, a socket, a device).
        cannotOpenFile = -3001,
    };

    static constexpr const char* errorDomain = "NSURLErrorDomain";

    explicit URLError(Code code, std::optional<foundation::URL> failingURL = {});

    Code code() const { return code_; }
    int errorCode() const { return static_cast<int>(code_); }
    const char* domain() const { return errorDomain; }
    const std::optional<foundation::URL>& failingURL() const { return failingURL_; }
    // The platform's English text for the code, e.g. "The request timed out."
    const std::string& localizedDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    Code code_;
    std::optional<foundation::URL> failingURL_;
    std::string description_;
};

}  // namespace platform::net
