/*
 * Keeps both ends of the XPC link. connect() opens the client connection, stores it before the
 * proxy and sends the registration; shouldAcceptNewConnection() names each peer by its path and
 * gives it a relay to that proxy. The handlers run later, hold the bridge weakly and take the same
 * mutex before they change a field. Because that mutex is not recursive, invalidate() first
 * empties the fields under the lock and ends the connections after it.
 */
#include "backendlink/XPCBridge.h"

#include <algorithm>
#include <string>
#include <vector>

#include "backendlink/GUIXPCInterface.h"
#include "backendlink/NetworkExtensionXPCInterface.h"
#include "backendlink/XPCBridgeError.h"
#include "core/logging/BMLog.h"
#include "platform/foundation/text/UTF16.h"
#include "platform/process/Process.h"

using platform::xpc::Connection;
using platform::xpc::RemoteProxy;
using platform::xpc::Value;

namespace {

// proc_pidpath's buffer: a longer path does not fit and counts as a failed call.
constexpr std::size_t kPidPathBufferSize = 4096;

// Exports the network extension's proxy on a listener connection: calls are passed on and the
// replies come back to the peer.
class ProxyRelay final : public platform::xpc::ExportedObject {
  public:
    // Holds its own copy of the proxy, so a relay keeps the one that was current when its peer was
    // accepted.
    explicit ProxyRelay(RemoteProxy proxy) : proxy_(std::move(proxy)) {}

    void invoke(const std::string& selector, std::vector<Value> arguments,
                std::optional<platform::xpc::ReplyBlock> reply) override {
        // Stays empty when the peer asked for no reply, so nothing is sent back.
        RemoteProxy::ReplyHandler forward;
        if (reply) {
            // Copies the reply block, because the answer may come after invoke() has returned.
            forward = [reply = *reply](std::vector<Value> values) {
                try {
                    reply(std::move(values));
                } catch (const std::exception& e) {
                    BMLog::shared().error(std::string("listener: cannot relay reply: ") + e.what(),
                                          LogTag::xpc);
                }
            };
        }
        // A failed call is logged and ends here; the exception does not reach the code that
        // delivers the peer's messages.
        try {
            proxy_.invoke(selector, std::move(arguments), std::move(forward));
        } catch (const std::exception& e) {
            BMLog::shared().error(
                std::string("listener: cannot relay ") + selector + ": " + e.what(), LogTag::xpc);
        }
    }

  private:
    RemoteProxy proxy_;
};

}  // namespace

std::shared_ptr<XPCBridge> XPCBridge::create() {
    return std::make_shared<XPCBridge>();
}

void XPCBridge::connect(std::shared_ptr<platform::xpc::ExportedObject> exportedObject) {
    std::lock_guard lock(mu);
    // A second call while connected does nothing, and its exportedObject is dropped unused.
    if (clientConnection) return;

    auto connection = std::make_shared<Connection>(std::string(netExtServiceName));
    if (exportedObject) {
        connection->setExportedInterface(guiXPCInterface());
        connection->setExportedObject(std::move(exportedObject));
    }
    connection->setRemoteObjectInterface(networkExtensionXPCInterface());

    // Weak on both sides: a handler owning its connection would form a cycle, since the connection
    // owns the handler.
    std::weak_ptr<XPCBridge> weakBridge = weak_from_this();
    std::weak_ptr<Connection> weakConnection = connection;
    // The same handler for invalidation and interruption. It only touches the fields while they
    // still belong to its own connection (or the proxy error handler already let go of it), so a
    // late handler of an old connection cannot drop a newer one.
    auto dropConnection = [weakBridge, weakConnection] {
        auto bridge = weakBridge.lock();
        if (!bridge) return;
        std::lock_guard lock(bridge->mu);
        auto mine = weakConnection.lock();
        if (bridge->clientConnection && bridge->clientConnection != mine) return;
        bridge->clientConnection.reset();
        bridge->netExtProxy.reset();
    };
    connection->setInvalidationHandler(dropConnection);
    connection->setInterruptionHandler(dropConnection);

    // Stored before resume(), so that a handler that fires early finds its own connection here.
    // The proxy of an earlier link may still be set, as the error handler below leaves it, and is
    // cleared.
    clientConnection = connection;
    netExtProxy.reset();
    // Interfaces and handlers are in place by now; messages flow only from here on.
    connection->resume();

    auto proxy = connection->remoteObjectProxyWithErrorHandler(
        [weakBridge, weakConnection](const platform::xpc::Error&) {
            auto bridge = weakBridge.lock();
            if (!bridge) return;
            std::lock_guard lock(bridge->mu);
            auto mine = weakConnection.lock();
            // Acts only for the connection that is still current; an error from an older one
            // changes nothing.
            if (!mine || bridge->clientConnection != mine) return;
            // netExtProxy goes when the invalidation handler runs.
            bridge->clientConnection->invalidate();
            bridge->clientConnection.reset();
        });
    if (!proxy.conformsTo(kNetworkExtensionXPCInterfaceName)) {
        throw XPCBridgeError(XPCBridgeError::Case::extensionProxyCreationFailed);
    }
    netExtProxy = proxy;
    // The handler captures nothing, so a late reply neither needs the bridge nor keeps it alive.
    proxy.invoke(kRegisterSelector, {}, [](std::vector<Value> reply) {
        // An empty reply, or one whose first value is not a boolean, counts as false.
        const bool ok = !reply.empty() && reply[0].boolean() && *reply[0].boolean();
        if (ok) {
            BMLog::shared().info("xpc: GUIXPCBridge established - register returned true",
                                 LogTag::xpc);
        } else {
            BMLog::shared().error("xpc: GUIXPCBridge established - register returned false",
                                  LogTag::xpc);
        }
    });
}

void XPCBridge::invalidate() {
    std::shared_ptr<platform::xpc::Listener> oldListener;
    std::map<std::string, std::shared_ptr<Connection>> oldConnections;
    std::shared_ptr<Connection> oldClient;
    {
        std::lock_guard lock(mu);
        oldListener = std::move(listener);
        oldConnections = std::move(connections);
        oldClient = std::move(clientConnection);
        // A moved-from map is only guaranteed to be valid, not empty, hence the explicit clearing.
        listener.reset();
        connections.clear();
        clientConnection.reset();
        netExtProxy.reset();
    }
    // Outside the lock: the handlers these start take it.
    if (oldListener) oldListener->invalidate();
    for (auto& [identity, connection] : oldConnections) {
        connection->invalidate();
    }
    if (oldClient) oldClient->invalidate();
}

bool XPCBridge::shouldAcceptNewConnection(std::shared_ptr<Connection> connection) {
    std::lock_guard lock(mu);
    // Called with the lock held, which works because identifyPeer() never takes it.
    auto identity = identifyPeer(*connection);
    if (!identity) {
        BMLog::shared().error("listener: Rejecting connection attempt from pid " +
                                  std::to_string(connection->processIdentifier()) +
                                  ": peer not identified",
                              LogTag::xpc);
        return false;
    }
    BMLog::shared().info("listener: Accepting incoming xpc connection from " + *identity,
                         LogTag::xpc);

    connection->setExportedInterface(networkExtensionXPCInterface());
    // Without a proxy the peer is still accepted, but its connection exports no object.
    if (netExtProxy) connection->setExportedObject(std::make_shared<ProxyRelay>(*netExtProxy));
    // Only the GUI app is called back, through its own interface; the share extension gets none.
    if (*identity == guiAppIdentity) {
        connection->setRemoteObjectInterface(guiXPCInterface());
    } else {
        connection->setRemoteObjectInterface(std::nullopt);
    }

    std::weak_ptr<XPCBridge> weakBridge = weak_from_this();
    auto ended = [weakBridge, identity = *identity](const char* how) {
        auto bridge = weakBridge.lock();
        if (!bridge) return;
        std::lock_guard lock(bridge->mu);
        BMLog::shared().info("listener: XPC connection from " + identity + " " + how, LogTag::xpc);
        // By identity, not by connection: a newer connection of the same peer goes too.
        bridge->connections.erase(identity);
    };
    // Both handlers share one closure, and erasing an identity that is already gone does nothing,
    // so they may both fire.
    connection->setInvalidationHandler([ended] { ended("invalidated"); });
    connection->setInterruptionHandler([ended] { ended("interrupted"); });

    BMLog::shared().info("listener: handling incoming XPC connection from " + *identity,
                         LogTag::xpc);
    // One entry for each identity: a second connection from the same program replaces the first in
    // the map.
    connections[*identity] = connection;
    connection->resume();
    return true;
}

std::optional<std::string> XPCBridge::identifyPeer(const Connection& connection) {
    const pid_t pid = connection.processIdentifier();
    auto path = platform::process::executablePath(pid);
    // The limit leaves room for a terminating null: 4095 bytes pass, 4096 do not.
    if (!path || path->native().empty() || path->native().size() >= kPidPathBufferSize ||
        !platform::foundation::isValidUTF8(path->native())) {
        BMLog::shared().error("listener: proc_pidpath failed for pid " + std::to_string(pid),
                              LogTag::xpc);
        return std::nullopt;
    }
    return identifyPeerPath(path->native());
}

std::optional<std::string> XPCBridge::identifyPeerPath(std::string_view path) {
    // The share extension lives inside the app's bundle, so its fragment is tested first.
    if (path.find("/SkiffZoderOrivuvura.appex/") != std::string_view::npos) {
        return std::string(shareExtensionIdentity);
    }
    if (path.find("/Brindlemesh.app/") != std::string_view::npos) {
        return std::string(guiAppIdentity);
    }
    BMLog::shared().error("listener: unrecognized peer path " + std::string(path), LogTag::xpc);
    return std::nullopt;
}

std::vector<std::string> XPCBridge::connectedPeers() {
    std::lock_guard lock(mu);
    std::vector<std::string> peers;
    for (const auto& [identity, connection] : connections)
        peers.push_back(identity);
    return peers;
}

std::shared_ptr<Connection> XPCBridge::connectionForPeer(const std::string& identity) {
    std::lock_guard lock(mu);
    auto it = connections.find(identity);
    // The caller shares ownership, so the connection object outlives its removal from the map.
    return it == connections.end() ? nullptr : it->second;
}

bool XPCBridge::isConnected() {
    std::lock_guard lock(mu);
    return clientConnection != nullptr;
}

std::optional<RemoteProxy> XPCBridge::currentNetExtProxy() {
    std::lock_guard lock(mu);
    // Returns a copy, which the caller may still hold after the bridge has dropped its own.
    return netExtProxy;
}
