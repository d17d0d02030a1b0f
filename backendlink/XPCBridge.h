#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "backendlink/XPCBridgeClient.h"
#include "backendlink/XPCBridgeExt.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/ExportedObject.h"
#include "platform/xpc/Listener.h"
#include "platform/xpc/ListenerDelegate.h"
#include "platform/xpc/RemoteProxy.h"

// The XPC link to the network extension: one client connection to its service, announced with
// register:, and the proxy through which the LocalAPI credentials are asked for. It can also
// serve as a listener's delegate that relays that proxy to the GUI app and the share extension;
// the share extension never starts a listener.
//
// Always held by std::shared_ptr (create()): the connection handlers hold the bridge weakly and
// do nothing once it is gone.
class XPCBridge final : public platform::xpc::ListenerDelegate,
                        public XPCBridgeExt,
                        public XPCBridgeClient,
                        public std::enable_shared_from_this<XPCBridge> {
  public:
    static constexpr std::string_view netExtServiceName =
        "Q8H2K6N4R0.brindlemesh.nwk.indie.network-extension";
    static constexpr std::string_view guiAppIdentity = "brindlemesh.nwk.indie";
    static constexpr std::string_view shareExtensionIdentity =
        "brindlemesh.nwk.indie.share-extension";

    static std::shared_ptr<XPCBridge> create();
    XPCBridge() = default;

    // Connects to the network extension unless a connection is already set, exporting
    // `exportedObject` (GUIXPCInterface) when given, and sends register: without waiting for its
    // reply. Throws XPCBridgeError::extensionProxyCreationFailed when the proxy does not speak
    // NetworkExtensionXPCInterface.
    void connect(std::shared_ptr<platform::xpc::ExportedObject> exportedObject = nullptr);

    // Invalidates the client connection, the listener and the connections it accepted, so that
    // no reply or peer message arrives any more; for a program that is about to exit.
    void invalidate();

    // The listener-delegate decision (listener(_:shouldAcceptNewConnection:)): accepts the GUI
    // app and the share extension, as named by identifyPeer.
    bool shouldAcceptNewConnection(std::shared_ptr<platform::xpc::Connection> connection) override;

    // Names the peer by a fragment of its executable's path; nothing (and an error line) when the
    // path cannot be read or names neither.
    std::optional<std::string> identifyPeer(const platform::xpc::Connection& connection);
    // The path rule of identifyPeer on its own.
    static std::optional<std::string> identifyPeerPath(std::string_view path);

    // XPCBridgeExt
    std::vector<std::string> connectedPeers() override;
    std::shared_ptr<platform::xpc::Connection> connectionForPeer(
        const std::string& identity) override;
    // XPCBridgeClient
    bool isConnected() override;
    std::optional<platform::xpc::RemoteProxy> currentNetExtProxy() override;

  private:
    // Guards the four fields below. Not recursive: never call the bridge's operations with it
    // held. Read through isConnected(), currentNetExtProxy(), connectedPeers() and
    // connectionForPeer().
    std::mutex mu;
    std::shared_ptr<platform::xpc::Listener> listener;
    std::map<std::string, std::shared_ptr<platform::xpc::Connection>> connections;
    std::shared_ptr<platform::xpc::Connection> clientConnection;
    std::optional<platform::xpc::RemoteProxy> netExtProxy;
};
