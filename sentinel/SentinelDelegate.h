#pragma once

#include "platform/xpc/ListenerDelegate.h"

// Accepts every connection that passed the listener's code-signing requirement and gives it its
// own SentinelImpl.
class SentinelDelegate final : public platform::xpc::ListenerDelegate {
  public:
    bool shouldAcceptNewConnection(std::shared_ptr<platform::xpc::Connection> connection) override;
};
