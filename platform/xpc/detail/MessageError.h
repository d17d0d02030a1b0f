#pragma once

#include <stdexcept>

namespace platform::xpc {

// Bytes or values that are not a message of the wire format. A connection that receives one closes.
class MessageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace platform::xpc
