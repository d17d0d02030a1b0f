#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/UniqueFd.h"
#include "platform/xpc/ConnectionOptions.h"
#include "platform/xpc/Error.h"
#include "platform/xpc/ExportedObject.h"
#include "platform/xpc/Interface.h"
#include "platform/xpc/RemoteProxy.h"

namespace platform::xpc {

class Listener;
struct AcceptedPeer;

// One end of a connection to a named service: the client end made with a service name, or the
// end a Listener hands to its delegate. Always owned through std::shared_ptr.
//
// Queue: each connection has its own strand on the shared thread pool. Everything it calls back
// runs there, one at a time: the exported object's methods, reply handlers, proxy error handlers,
// the interruption and the invalidation handler. A callback may block; that holds up this
// connection only.
//
// Wire: the listener end speaks first, a greeting frame once the peer is accepted; the client end
// sends nothing before it has received that greeting (messages wait).
//
// Lifetime: while resumed and connected the connection keeps itself alive, so the listener side
// needs no owner. After invalidation the handlers and the exported object are released, which
// breaks cycles through captured pointers.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    using Handler = std::function<void()>;

    // Only a Listener can make the other kind of end.
    class AcceptKey {
        AcceptKey() = default;
        friend class Listener;
        struct AcceptedPeer;
    };

    // Client end. Connects when resumed; after an interruption, when the next message is sent.
    explicit Connection(std::string serviceName,
                        ConnectionOptions options = ConnectionOptions::none);
    // Listener end, over an accepted socket whose peer is already known (and verified, when the
    // listener has a requirement).
    Connection(AcceptKey, std::string serviceName, posix::UniqueFd socket,
               std::shared_ptr<AcceptedPeer> peer);
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& serviceName() const { return serviceName_; }
    bool isListenerSide() const { return listenerSide_; }

    // What this end offers the peer. Calls for selectors the interface lacks, or with arguments
    // of the wrong kinds, are dropped with a log line and the connection stays open.
    void setExportedInterface(std::optional<Interface> interface);
    void setExportedObject(std::shared_ptr<ExportedObject> object);

    // What the peer offers; proxies made afterwards check calls against it.
    void setRemoteObjectInterface(std::optional<Interface> interface);
    std::optional<Interface> remoteObjectInterface() const;
    RemoteProxy remoteObjectProxy();
    RemoteProxy remoteObjectProxyWithErrorHandler(RemoteProxy::ErrorHandler handler);

    // Client end: the peer went away while connected. Pending replies fail first (their proxies'
    // error handlers run), and the next message connects again.
    void setInterruptionHandler(Handler handler);
    // Runs once, when the connection is invalidated: by invalidate(), because the service cannot
    // be reached, because the peer broke the wire format, or (listener end) because the peer went
    // away. Pending replies fail first.
    void setInvalidationHandler(Handler handler);

    // Starts the connection; messages sent before wait for it. Later calls do nothing.
    void resume();
    // Idempotent, from any thread, also from the connection's own callbacks. Returns at once; the
    // handlers run afterwards on the connection's queue.
    void invalidate();
    bool isInvalidated() const { return invalidated_.load(); }

    // The peer's process and effective user as the kernel reports them: at once on the listener
    // end, once connected on the client end (0 and -1 before).
    pid_t processIdentifier() const { return pid_.load(); }
    uid_t effectiveUserIdentifier() const { return uid_.load(); }
    gid_t effectiveGroupIdentifier() const { return gid_.load(); }

    // Listener end under a code-signing requirement: true once the connection was invalidated
    // because a message was not the verified peer's (another process sent it, or the peer has
    // executed another program since its check). Nothing that peer asked for is to be acted on.
    bool peerChangedSinceCheck() const { return peerChanged_.load(); }

    // The connection whose exported object is being called on this thread, else nullptr.
    static std::shared_ptr<Connection> current();

  private:
    friend class RemoteProxy;
    friend class ReplyBlock;
    struct State;
    struct Engine;

    void sendInvoke(const Method& method, std::vector<Value> arguments,
                    RemoteProxy::ReplyHandler reply,
                    std::shared_ptr<const RemoteProxy::ErrorHandler> onError);
    void sendReply(std::uint64_t session, std::vector<std::uint8_t> frame);
    static ReplyBlock makeReplyBlock(const std::shared_ptr<Connection>& connection,
                                     std::uint64_t session, std::int64_t id,
                                     std::vector<ArgumentType> types);

    const std::string serviceName_;
    const ConnectionOptions options_;
    const bool listenerSide_;
    std::atomic<bool> invalidated_{false};
    std::atomic<bool> peerChanged_{false};
    std::atomic<pid_t> pid_{0};
    std::atomic<uid_t> uid_{static_cast<uid_t>(-1)};
    std::atomic<gid_t> gid_{static_cast<gid_t>(-1)};
    std::atomic<std::int64_t> nextId_{1};
    std::unique_ptr<State> state_;
};

}  // namespace platform::xpc
