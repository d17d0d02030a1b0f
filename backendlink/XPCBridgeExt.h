#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::xpc {
class Connection;
}

// The listener side of the bridge as the network extension would use it: the peers it relays
// its proxy to.
class XPCBridgeExt {
  public:
    virtual ~XPCBridgeExt() = default;

    // Identities of the accepted peers, sorted.
    virtual std::vector<std::string> connectedPeers() = 0;
    // The accepted connection of that identity, or nullptr.
    virtual std::shared_ptr<platform::xpc::Connection> connectionForPeer(
        const std::string& identity) = 0;
};
