#pragma once

#include <stdexcept>

namespace platform::codesign {

// Signing or verification failed: unsigned code, a damaged or foreign signature, content that no
// longer matches it, unreadable keys or files. The message says which, for users and log lines.
class CodeSignError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform::codesign
