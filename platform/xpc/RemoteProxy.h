#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/xpc/Error.h"
#include "platform/xpc/Interface.h"
#include "platform/xpc/Value.h"

namespace platform::xpc {

class Connection;

// Stands for the object the peer exports. Calls are checked against the remote object interface
// the connection had when the proxy was made, and are sent asynchronously.
class RemoteProxy {
  public:
    using ReplyHandler = std::function<void(std::vector<Value> arguments)>;
    using ErrorHandler = std::function<void(const Error& error)>;

    // True when the proxy speaks that protocol (a proxy made without a remote interface speaks
    // none).
    bool conformsTo(std::string_view protocolName) const;
    // nullptr when the connection had no remote object interface.
    const Interface* interface() const { return interface_.get(); }
    const std::shared_ptr<Connection>& connection() const { return connection_; }

    // Sends the call. For a method with a reply block, `reply` (may be empty) receives the reply's
    // arguments on the connection's queue, unless the message fails first: then the proxy's error
    // handler runs instead, once, and the reply never comes. A message that cannot be sent at all
    // (connection invalid, service absent) also goes to the error handler.
    // Throws std::invalid_argument when the interface lacks the selector, the arguments do not fit
    // it, a reply handler is given for a method without reply block, or the message does not fit
    // a frame.
    void invoke(std::string_view selector, std::vector<Value> arguments,
                ReplyHandler reply = {}) const;

  private:
    friend class Connection;
    RemoteProxy(std::shared_ptr<Connection> connection, std::shared_ptr<const Interface> interface,
                std::shared_ptr<const ErrorHandler> errorHandler)
        : connection_(std::move(connection)),
          interface_(std::move(interface)),
          errorHandler_(std::move(errorHandler)) {}

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Interface> interface_;
    std::shared_ptr<const ErrorHandler> errorHandler_;
};

}  // namespace platform::xpc
