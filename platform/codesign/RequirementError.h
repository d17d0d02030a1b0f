#pragma once

#include <stdexcept>

namespace platform::codesign {

// A requirement text that does not parse: an unknown term, a missing operand or bracket, a bad
// object identifier. The message names what was wrong and where.
class RequirementError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform::codesign
