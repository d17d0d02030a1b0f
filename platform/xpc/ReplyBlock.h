#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/xpc/ArgumentType.h"
#include "platform/xpc/Value.h"

namespace platform::xpc {

class Connection;

// The reply block of a received call. Copies share one state: the first call on any of them sends
// the reply, later calls do nothing, and a block dropped without a call sends nothing. A block may
// be called from any thread, also after the method has returned. Once its connection is gone, or
// was interrupted since the call arrived, the reply goes nowhere.
class ReplyBlock {
  public:
    // Throws std::invalid_argument, sending nothing and keeping the block unused, when the values
    // do not fit the reply the interface declares (or do not fit a frame).
    void operator()(std::vector<Value> arguments) const;

    bool used() const;
    const std::vector<ArgumentType>& argumentTypes() const;

  private:
    friend class Connection;
    struct State;
    explicit ReplyBlock(std::shared_ptr<State> state) : state_(std::move(state)) {}
    static ReplyBlock make(std::weak_ptr<Connection> connection, std::uint64_t session,
                           std::int64_t id, std::vector<ArgumentType> types);

    std::shared_ptr<State> state_;
};

}  // namespace platform::xpc
