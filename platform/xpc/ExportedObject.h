#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/xpc/ReplyBlock.h"
#include "platform/xpc/Value.h"

namespace platform::xpc {

// What a connection exports: it receives the calls the peer makes through its proxy. The
// connection has checked selector and arguments against its exported interface already. Calls
// arrive on the connection's queue, one at a time, in the order sent; `reply` is present exactly
// when the method has a reply block.
class ExportedObject {
  public:
    virtual ~ExportedObject() = default;

    virtual void invoke(const std::string& selector, std::vector<Value> arguments,
                        std::optional<ReplyBlock> reply) = 0;
};

}  // namespace platform::xpc
