/*
 * Runs one end of a connection through its life: connecting, greeting, interruption, invalidation
 * and the hand-over of outgoing messages. The public methods may be called from other threads;
 * they either change the handlers and interfaces under the state's mutex or post work to the
 * connection's strand, where the Engine functions change the phase and the socket. A client goes
 * from suspended through connecting and awaiting the greeting to connected, and an interruption
 * takes it back to idle. The listener end is connected as soon as it resumes. Invalidation is
 * final and releases the handlers and the exported object.
 */
#include "platform/xpc/Connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/concurrency/Runtime.h"
#include "platform/xpc/detail/ConnectionEngine.h"
#include "platform/xpc/detail/MessageError.h"
#include "platform/xpc/detail/ServicePath.h"

namespace platform::xpc {

using oslog::OSLogType;

namespace {

// How long an invalidated connection goes on writing out what was sent before.
constexpr auto drainTimeLimit = std::chrono::seconds(5);

// One slot per thread, because strands of different connections run on several pool threads at
// once.
thread_local Connection* tCurrent = nullptr;

}  // namespace

// Remembers the connection set before, so that nested scopes restore it when they end. The scope
// must end on the thread where it began, and c must outlive it.
CurrentScope::CurrentScope(Connection* c) : previous_(tCurrent) {
    tCurrent = c;
}

CurrentScope::~CurrentScope() {
    tCurrent = previous_;
}

// ---- Lifecycle, on the connection's strand ----

std::string Connection::Engine::context(const Connection& c) {
    std::string s = c.serviceName_;
    // The pid is 0 until the peer is known, and is then left out of the text.
    if (pid_t pid = c.pid_.load(); pid > 0) s += " (pid " + std::to_string(pid) + ")";
    return s;
}

// Any code other than the interrupted one is worded as an invalidation. Code 4097 for service
// "svc" gives "The connection to service named svc was interrupted: " followed by the reason and a
// full stop.
Error Connection::Engine::connectionError(const Connection& c, std::int64_t code,
                                          const std::string& reason) {
    const char* what = code == connectionInterruptedCode ? "interrupted" : "invalidated";
    return Error{
        std::string(connectionErrorDomain), code,
        "The connection to service named " + c.serviceName_ + " was " + what + ": " + reason + "."};
}

// True when work that belongs to the given session has no connection left to go to. The session
// number tells one connect of the same object from the next: something begun in session 1 is stale
// once the client has reconnected as session 2.
bool Connection::Engine::stale(const Ptr& self, std::uint64_t session) {
    const State& st = *self->state_;
    return st.phase != Phase::connected || st.session != session;
}

void Connection::Engine::onResume(const Ptr& self) {
    State& st = *self->state_;
    // Makes repeated resume() calls harmless, and a resume() after an invalidation too.
    if (st.phase != Phase::suspended) return;
    if (self->listenerSide_) {
        st.session = 1;
        st.phase = Phase::connected;
        // The greeting goes out before anything else this end sends.
        static const auto greeting =
            std::make_shared<const std::vector<std::uint8_t>>(encodeFrame(GreetingMessage{}));
        // Messages sent before resume() may already be queued, hence the front. The greeting has
        // no message id and no error handler, and its encoded bytes are shared by the connections
        // of this process.
        st.outgoing.push_front(Outgoing{greeting, std::nullopt, nullptr});
        startRead(self);
        flush(self);
    } else {
        st.phase = Phase::idle;
        startConnect(self);
    }
}

// Runs on the strand. Each failure here ends in failToConnect(), which invalidates the connection
// for good instead of trying again.
void Connection::Engine::startConnect(const Ptr& self) {
    State& st = *self->state_;
    st.phase = Phase::connecting;
    std::filesystem::path path;
    try {
        path = serviceSocketPath(self->serviceName_, self->options_);
    } catch (const ServicePathError& e) {
        failToConnect(self, e.what());
        return;
    }
    // Our own socket() call, for SOCK_CLOEXEC: children we spawn must not hold connections
    // open.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failToConnect(self, std::string("cannot create a socket: ") + std::strerror(errno));
        return;
    }
    boost::system::error_code ec;
    st.socket.assign(asio::local::stream_protocol(), fd, ec);
    // On failure the socket object has not taken the descriptor over, so it has to be closed by
    // hand.
    if (ec) {
        ::close(fd);
        failToConnect(self, "cannot use a socket: " + ec.message());
        return;
    }
    // The handler holds self, which keeps the connection alive until the attempt ends, and a copy
    // of the path for the error text.
    st.socket.async_connect(
        asio::local::stream_protocol::endpoint(path.native()),
        [self, path](const boost::system::error_code& ec) { onConnected(self, path, ec); });
}

void Connection::Engine::failToConnect(const Ptr& self, const std::string& reason) {
    logLine(OSLogType::error, self->serviceName_ + ": cannot connect: " + reason);
    invalidateNow(self, reason);
}

// Completes the attempt made by startConnect(). A connection invalidated in the meantime is
// ignored here unless it still has messages to drain.
void Connection::Engine::onConnected(const Ptr& self, const std::filesystem::path& path,
                                     const boost::system::error_code& ec) {
    State& st = *self->state_;
    // Invalidated while connecting, with messages to write out once the service greets us.
    const bool draining = st.draining && st.drainAwaitsConnect;
    if (st.phase != Phase::connecting && !draining) return;
    if (draining) st.drainAwaitsConnect = false;
    if (ec) {
        // A draining connection is already invalid and its handlers have run, so a failed connect
        // only ends the draining.
        if (draining)
            finishDraining(self);
        else
            failToConnect(self, "no service at " + path.native() + ": " + ec.message());
        return;
    }
    if (auto peer = readPeerCredentials(st.socket.native_handle())) {
        self->pid_.store(peer->pid);
        self->uid_.store(peer->uid);
        self->gid_.store(peer->gid);
    }
    // Starts a new session, so that work left over from an earlier connect can be told apart by
    // stale().
    ++st.session;
    // Messages wait until the listener has accepted us and said so.
    if (!draining) st.phase = Phase::awaitingGreeting;
    // Reading starts before anything may be written, since the greeting has to arrive first. While
    // draining, the phase stays invalid and the drain flags alone steer what follows.
    startRead(self);
}

void Connection::Engine::onGreeting(const Ptr& self) {
    State& st = *self->state_;
    // An invalidated connection stays invalid here: the greeting merely lets the remaining
    // messages out, once.
    if (st.draining) {
        if (!st.drainAwaitsGreeting) return;
        st.drainAwaitsGreeting = false;
        flush(self);
        return;
    }
    if (st.phase != Phase::awaitingGreeting) {
        protocolViolation(self, "the service greeted twice");
        return;
    }
    // The phase must change before the flush, which sends what was queued while waiting.
    st.phase = Phase::connected;
    flush(self);
}

void Connection::Engine::protocolViolation(const Ptr& self, const std::string& reason) {
    logLine(OSLogType::error, context(*self) + ": closing the connection: " + reason);
    invalidateNow(self, reason);
}

void Connection::Engine::peerChanged(const Ptr& self, const std::string& reason) {
    logLine(
        OSLogType::error,
        context(*self) + ": closing the connection, the peer is not the one verified: " + reason);
    // Set before the invalidation, so that the invalidation handler can already see it.
    self->peerChanged_.store(true);
    invalidateNow(self, reason);
}

// The listener end has no way to connect again, so losing its peer is final. The client end falls
// back to idle and may reconnect.
void Connection::Engine::peerGone(const Ptr& self, const std::string& reason) {
    if (self->listenerSide_) {
        invalidateNow(self, reason);
    } else {
        interrupt(self, reason);
    }
}

void Connection::Engine::interrupt(const Ptr& self, const std::string& reason) {
    State& st = *self->state_;
    // Back to idle, not invalid, so that a later message can start a new connect. The socket is
    // closed and the pending replies are failed before the handler runs.
    st.phase = Phase::idle;
    closeSocket(st);
    failAll(self, connectionError(*self, connectionInterruptedCode, reason));
    Handler handler;
    {
        std::lock_guard lock(st.mu);
        // Copied, not moved, because a client can be interrupted again after it reconnects. The
        // call happens outside the lock, so the handler may itself use the setters that take it.
        handler = st.interruptionHandler;
    }
    if (handler) guarded("interruption handler", context(*self), handler);
}

// `drain`: what was sent before a deliberate invalidate() still goes out (for a bounded
// time, once connected and greeted when that has not happened yet); replies to it are not
// awaited. A broken or vanished peer gets nothing more.
void Connection::Engine::invalidateNow(const Ptr& self, const std::string& reason, bool drain) {
    State& st = *self->state_;
    // The phase, not the atomic flag, decides whether this has run: invalidate() sets the flag
    // before it posts here.
    if (st.phase == Phase::invalid) return;
    self->invalidated_.store(true);
    // Draining needs queued messages and a connection that is up or on its way. In the suspended
    // or idle phase there is no socket to write to, so queued messages are given up.
    drain = drain &&
            (st.phase == Phase::connected || st.phase == Phase::awaitingGreeting ||
             st.phase == Phase::connecting) &&
            !st.outgoing.empty();
    // Read before the phase is overwritten below. Invalidated while connecting, both flags are
    // true; while awaiting the greeting, only the second is; when connected, neither, and the
    // flush can write at once.
    const bool awaitsConnect = st.phase == Phase::connecting;
    const bool awaitsGreeting = st.phase == Phase::awaitingGreeting || awaitsConnect;
    st.phase = Phase::invalid;
    if (drain) {
        st.draining = true;
        st.drainAwaitsConnect = awaitsConnect;
        st.drainAwaitsGreeting = awaitsGreeting;
        st.drainTimer.expires_after(drainTimeLimit);
        // A cancelled timer reports an error and does nothing. The captured self also keeps the
        // connection alive until the time limit.
        st.drainTimer.async_wait([self](const boost::system::error_code& ec) {
            if (!ec && self->state_->draining) finishDraining(self);
        });
        flush(self);
    } else {
        closeSocket(st);
    }
    failAll(self, connectionError(*self, connectionInvalidCode, reason), drain);
    // The listener's count of this user's connections, and the process descriptor, go now.
    st.peer.reset();

    Handler invalidation;
    Handler interruption;
    std::shared_ptr<ExportedObject> object;
    std::shared_ptr<const Interface> interface;
    {
        std::lock_guard lock(st.mu);
        // Set under the same lock that empties the fields. The setters for the exported side and
        // the handlers check it, so nothing stored later can bring back an ownership cycle that
        // this release has broken.
        st.released = true;
        invalidation = std::move(st.invalidationHandler);
        interruption = std::move(st.interruptionHandler);
        object = std::move(st.exportedObject);
        interface = std::move(st.exportedInterface);
        // A moved-from std::function may still hold something, so it is cleared explicitly; the
        // moved shared pointers are already null.
        st.invalidationHandler = nullptr;
        st.interruptionHandler = nullptr;
    }
    if (invalidation) guarded("invalidation handler", context(*self), invalidation);
    // The handlers, and what they hold, go here, on the connection's queue.
}

// ---- Connection ----

Connection::Connection(std::string serviceName, ConnectionOptions options)
    : serviceName_(std::move(serviceName)),
      options_(options),
      listenerSide_(false),
      state_(std::make_unique<State>(concurrency::sharedPool())) {}

// Adopts an accepted socket. The peer's ids are stored right away, so they can be read before
// resume(), and nothing is sent until then.
Connection::Connection(AcceptKey, std::string serviceName, posix::UniqueFd socket,
                       std::shared_ptr<AcceptedPeer> peer)
    : serviceName_(std::move(serviceName)),
      options_(ConnectionOptions::none),
      listenerSide_(true),
      state_(std::make_unique<State>(concurrency::sharedPool())) {
    // Has to come before the peer is moved into the state.
    pid_.store(peer->credentials.pid);
    uid_.store(peer->credentials.uid);
    gid_.store(peer->credentials.gid);
    state_->peer = std::move(peer);
    boost::system::error_code ec;
    // Ownership passes from the UniqueFd to the asio socket; in between, the plain descriptor has
    // to be closed by hand if assign() fails.
    const int fd = socket.release();
    state_->socket.assign(asio::local::stream_protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        throw std::system_error(ec, "cannot adopt an accepted socket");
    }
}

// Defined here because destroying the state needs its complete type, which the header only
// declares.
Connection::~Connection() = default;

void Connection::setExportedInterface(std::optional<Interface> interface) {
    // An empty optional becomes a null pointer, which clears the interface. The copy is built
    // before the lock is taken.
    auto value = interface ? std::make_shared<const Interface>(std::move(*interface)) : nullptr;
    std::lock_guard lock(state_->mu);
    if (!state_->released) state_->exportedInterface = std::move(value);
}

void Connection::setExportedObject(std::shared_ptr<ExportedObject> object) {
    std::unique_lock lock(state_->mu);
    if (state_->released) {
        lock.unlock();
        return;  // the object is let go outside the lock
    }
    // The swap leaves the previous object in the parameter, so its destructor runs after the lock
    // is gone.
    std::swap(state_->exportedObject, object);
}

void Connection::setRemoteObjectInterface(std::optional<Interface> interface) {
    auto value = interface ? std::make_shared<const Interface>(std::move(*interface)) : nullptr;
    std::lock_guard lock(state_->mu);
    // Replaces the pointer and leaves the old interface as it was, so proxies made before keep the
    // one they started with.
    state_->remoteInterface = std::move(value);
}

std::optional<Interface> Connection::remoteObjectInterface() const {
    std::lock_guard lock(state_->mu);
    if (!state_->remoteInterface) return std::nullopt;
    return *state_->remoteInterface;
}

RemoteProxy Connection::remoteObjectProxy() {
    return remoteObjectProxyWithErrorHandler({});
}

RemoteProxy Connection::remoteObjectProxyWithErrorHandler(RemoteProxy::ErrorHandler handler) {
    std::shared_ptr<const Interface> interface;
    {
        std::lock_guard lock(state_->mu);
        interface = state_->remoteInterface;
    }
    // An empty handler becomes a null pointer, so a proxy made without one can be told by a plain
    // null test.
    auto onError =
        handler ? std::make_shared<const RemoteProxy::ErrorHandler>(std::move(handler)) : nullptr;
    return RemoteProxy(shared_from_this(), std::move(interface), std::move(onError));
}

void Connection::setInterruptionHandler(Handler handler) {
    std::unique_lock lock(state_->mu);
    if (state_->released) {
        lock.unlock();
        return;
    }
    // The old handler, and whatever it captured, is destroyed with the parameter after the lock is
    // released.
    std::swap(state_->interruptionHandler, handler);
}

void Connection::setInvalidationHandler(Handler handler) {
    std::unique_lock lock(state_->mu);
    if (state_->released) {
        lock.unlock();
        return;
    }
    std::swap(state_->invalidationHandler, handler);
}

void Connection::resume() {
    auto self = shared_from_this();
    // The captured self keeps the connection alive until the strand gets to it.
    asio::post(state_->strand, [self] { Engine::onResume(self); });
}

void Connection::invalidate() {
    // The exchange lets just one caller post the work, and isInvalidated() is true from here on,
    // before the handlers have run.
    if (invalidated_.exchange(true)) return;
    auto self = weak_from_this().lock();
    if (!self) return;  // being destroyed: its socket closes with it
    asio::post(state_->strand,
               [self] { Engine::invalidateNow(self, "invalidated by this process", true); });
}

ReplyBlock Connection::makeReplyBlock(const std::shared_ptr<Connection>& connection,
                                      std::uint64_t session, std::int64_t id,
                                      std::vector<ArgumentType> types) {
    return ReplyBlock::make(connection, session, id, std::move(types));
}

std::shared_ptr<Connection> Connection::current() {
    return tCurrent ? tCurrent->shared_from_this() : nullptr;
}

// Encodes the call on the caller's thread and leaves queueing to the strand, so calls made one
// after another by one thread are posted in that order. Ids start at 1 and are unique per
// connection; a call that fails to encode still uses one up.
void Connection::sendInvoke(const Method& method, std::vector<Value> arguments,
                            RemoteProxy::ReplyHandler reply,
                            std::shared_ptr<const RemoteProxy::ErrorHandler> onError) {
    auto self = shared_from_this();
    const std::int64_t id = nextId_.fetch_add(1);
    std::vector<std::uint8_t> frame;
    try {
        frame = encodeFrame(
            InvokeMessage{id, method.selector, std::move(arguments), method.hasReply()});
    } catch (const MessageError& e) {
        // Arguments that cannot be encoded are reported to the caller directly, before anything is
        // queued.
        throw std::invalid_argument(method.selector + ": " + e.what());
    }
    // Takes a copy of onError, which is moved into the pending reply below; swapping the two steps
    // would leave this one null.
    Outgoing out{std::make_shared<const std::vector<std::uint8_t>>(std::move(frame)), id, onError};
    std::optional<Pending> pending;
    if (method.hasReply()) {
        // The declared reply types travel with the pending call, beside the handler the reply is
        // meant for.
        pending = Pending{std::move(reply), std::move(onError), *method.reply, method.selector};
    }
    asio::post(state_->strand,
               [self, out = std::move(out), pending = std::move(pending)]() mutable {
                   Engine::enqueueInvoke(self, std::move(out), std::move(pending));
               });
}

void Connection::sendReply(std::uint64_t session, std::vector<std::uint8_t> frame) {
    auto self = shared_from_this();
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(frame));
    // The session goes along with the frame, because the client may have reconnected between the
    // call and its reply.
    asio::post(state_->strand, [self, session, shared = std::move(shared)]() mutable {
        Engine::enqueueReply(self, session, std::move(shared));
    });
}

}  // namespace platform::xpc
