#pragma once

#include <memory>

namespace platform::xpc {

class Connection;

// Decides about each new peer of a Listener (after it passed the code-signing requirement, when
// one is set). Runs on the listener's queue. To accept: configure the connection, resume it and
// return true. Returning false closes the connection without a word to the peer.
class ListenerDelegate {
  public:
    virtual ~ListenerDelegate() = default;

    virtual bool shouldAcceptNewConnection(std::shared_ptr<Connection> connection) = 0;
};

}  // namespace platform::xpc
