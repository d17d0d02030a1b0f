#pragma once

#include <optional>

#include "platform/xpc/RemoteProxy.h"

// The client side of the bridge: the link to the network extension.
class XPCBridgeClient {
  public:
    virtual ~XPCBridgeClient() = default;

    // True while a client connection is set.
    virtual bool isConnected() = 0;
    // The network extension's proxy, read under the bridge's lock.
    virtual std::optional<platform::xpc::RemoteProxy> currentNetExtProxy() = 0;
};
