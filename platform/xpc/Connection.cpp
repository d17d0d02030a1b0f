#include "platform/xpc/Connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "platform/concurrency/Runtime.h"
#include "platform/xpc/Frame.h"
#include "platform/xpc/Log.h"
#include "platform/xpc/MessageError.h"
#include "platform/xpc/ServicePath.h"

namespace platform::xpc {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using Strand = asio::strand<asio::thread_pool::executor_type>;
using ErrorHandler = RemoteProxy::ErrorHandler;
using ReplyHandler = RemoteProxy::ReplyHandler;

namespace {

enum class Phase {
    suspended,   // not resumed yet; messages wait
    idle,        // client end, resumed, not connected: the next message connects
    connecting,  // client end
    connected,
    invalid,
};

struct Outgoing {
    std::shared_ptr<const std::vector<std::uint8_t>> frame;
    std::optional<std::int64_t> invokeId;  // set for calls, not for replies
    std::shared_ptr<const ErrorHandler> onError;
};

struct Pending {
    ReplyHandler onReply;
    std::shared_ptr<const ErrorHandler> onError;
    std::vector<ArgumentType> replyTypes;
    std::string selector;
};

struct ReadBuffer {
    std::array<std::uint8_t, frameHeaderSize> header{};
    std::vector<std::uint8_t> body;
};

// How long an invalidated connection goes on writing out what was sent before.
constexpr auto drainTimeLimit = std::chrono::seconds(5);

thread_local Connection* tCurrent = nullptr;

class CurrentScope {
  public:
    explicit CurrentScope(Connection* c) : previous_(tCurrent) { tCurrent = c; }
    ~CurrentScope() { tCurrent = previous_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

  private:
    Connection* previous_;
};

// Callbacks belong to the program; an exception from one must not take a pool thread down.
template <typename F>
void guarded(std::string_view what, const std::string& context, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        logLine("xpc: " + context + ": " + std::string(what) + " threw: " + e.what());
    } catch (...) {
        logLine("xpc: " + context + ": " + std::string(what) + " threw");
    }
}

}  // namespace

struct Connection::State {
    explicit State(asio::thread_pool& pool)
        : strand(asio::make_strand(pool)), socket(strand), drainTimer(strand) {}

    Strand strand;
    Socket socket;
    asio::steady_timer drainTimer;

    // Configuration, set from any thread.
    std::mutex mu;
    bool released = false;  // after invalidation nothing is stored any more
    std::shared_ptr<const Interface> exportedInterface;
    std::shared_ptr<ExportedObject> exportedObject;
    std::shared_ptr<const Interface> remoteInterface;
    Handler interruptionHandler;
    Handler invalidationHandler;

    // Touched on the strand only.
    Phase phase = Phase::suspended;
    std::uint64_t session = 0;  // counts established sockets; replies belong to one
    std::deque<Outgoing> outgoing;
    bool writing = false;
    // After invalidate(): still writing out what was sent before, reading nothing.
    bool draining = false;
    std::map<std::int64_t, Pending> pending;
};

// The strand-side machinery. Every function here runs on the connection's strand.
struct Connection::Engine {
    using Ptr = std::shared_ptr<Connection>;

    static std::string context(const Connection& c) {
        std::string s = c.serviceName_;
        if (pid_t pid = c.pid_.load(); pid > 0) s += " (pid " + std::to_string(pid) + ")";
        return s;
    }

    static Error connectionError(const Connection& c, std::int64_t code,
                                 const std::string& reason) {
        const char* what = code == connectionInterruptedCode ? "interrupted" : "invalidated";
        return Error{std::string(connectionErrorDomain), code,
                     "The connection to service named " + c.serviceName_ + " was " + what + ": " +
                         reason + "."};
    }

    static bool stale(const Ptr& self, std::uint64_t session) {
        const State& st = *self->state_;
        return st.phase != Phase::connected || st.session != session;
    }

    static void onResume(const Ptr& self) {
        State& st = *self->state_;
        if (st.phase != Phase::suspended) return;
        if (self->listenerSide_) {
            st.session = 1;
            st.phase = Phase::connected;
            startRead(self, std::make_shared<ReadBuffer>());
            flush(self);
        } else {
            st.phase = Phase::idle;
            startConnect(self);
        }
    }

    static void startConnect(const Ptr& self) {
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
        if (ec) {
            ::close(fd);
            failToConnect(self, "cannot use a socket: " + ec.message());
            return;
        }
        st.socket.async_connect(
            asio::local::stream_protocol::endpoint(path.native()),
            [self, path](const boost::system::error_code& ec) { onConnected(self, path, ec); });
    }

    static void failToConnect(const Ptr& self, const std::string& reason) {
        logLine("xpc: " + self->serviceName_ + ": cannot connect: " + reason);
        invalidateNow(self, reason);
    }

    static void onConnected(const Ptr& self, const std::filesystem::path& path,
                            const boost::system::error_code& ec) {
        State& st = *self->state_;
        if (st.phase != Phase::connecting) return;
        if (ec) {
            failToConnect(self, "no service at " + path.native() + ": " + ec.message());
            return;
        }
        if (auto peer = readPeerCredentials(st.socket.native_handle())) {
            self->pid_.store(peer->pid);
            self->uid_.store(peer->uid);
            self->gid_.store(peer->gid);
        }
        ++st.session;
        st.phase = Phase::connected;
        startRead(self, std::make_shared<ReadBuffer>());
        flush(self);
    }

    static void startRead(const Ptr& self, std::shared_ptr<ReadBuffer> buf) {
        State& st = *self->state_;
        const std::uint64_t session = st.session;
        auto* header = buf->header.data();
        asio::async_read(st.socket, asio::buffer(header, frameHeaderSize),
                         [self, buf = std::move(buf), session](const boost::system::error_code& ec,
                                                               std::size_t n) mutable {
                             onHeader(self, std::move(buf), session, ec, n);
                         });
    }

    static void onHeader(const Ptr& self, std::shared_ptr<ReadBuffer> buf, std::uint64_t session,
                         const boost::system::error_code& ec, std::size_t n) {
        if (stale(self, session)) return;
        if (ec) {
            if (ec == asio::error::eof && n > 0) {
                protocolViolation(self, "truncated frame header");
            } else {
                peerGone(self, ec == asio::error::eof ? "the peer closed the connection"
                                                      : "read failed: " + ec.message());
            }
            return;
        }
        const std::uint32_t length = frameLength(buf->header);
        if (!frameLengthAllowed(length)) {
            protocolViolation(self, "frame length " + std::to_string(length) + " outside 1.." +
                                        std::to_string(maxFrameLength));
            return;
        }
        buf->body.resize(length);
        auto* body = buf->body.data();
        asio::async_read(self->state_->socket, asio::buffer(body, length),
                         [self, buf = std::move(buf), session](const boost::system::error_code& ec,
                                                               std::size_t n) mutable {
                             onBody(self, std::move(buf), session, ec, n);
                         });
    }

    static void onBody(const Ptr& self, std::shared_ptr<ReadBuffer> buf, std::uint64_t session,
                       const boost::system::error_code& ec, std::size_t n) {
        if (stale(self, session)) return;
        if (ec) {
            if (ec == asio::error::eof) {
                protocolViolation(self, "truncated frame: " + std::to_string(n) + " of " +
                                            std::to_string(buf->body.size()) + " bytes");
            } else {
                peerGone(self, "read failed: " + ec.message());
            }
            return;
        }
        Message message;
        try {
            message = decodeFrameBody(buf->body);
        } catch (const MessageError& e) {
            protocolViolation(self, e.what());
            return;
        }
        if (auto* invoke = std::get_if<InvokeMessage>(&message)) {
            dispatchInvoke(self, std::move(*invoke));
        } else {
            dispatchReply(self, std::move(std::get<ReplyMessage>(message)));
        }
        if (!stale(self, session)) startRead(self, std::move(buf));
    }

    static void drop(const Ptr& self, const std::string& what) {
        logLine("xpc: " + context(*self) + ": dropped " + what);
    }

    static void dispatchInvoke(const Ptr& self, InvokeMessage m) {
        State& st = *self->state_;
        std::shared_ptr<const Interface> interface;
        std::shared_ptr<ExportedObject> object;
        {
            std::lock_guard lock(st.mu);
            interface = st.exportedInterface;
            object = st.exportedObject;
        }
        if (!interface) {
            drop(self, "a call of " + m.selector + ": nothing is exported");
            return;
        }
        const Method* method = interface->method(m.selector);
        if (!method) {
            drop(self, "a call of unknown selector " + m.selector + " (not in " +
                           interface->protocolName() + ")");
            return;
        }
        if (method->hasReply() != m.wantsReply) {
            drop(self,
                 "a call of " + m.selector +
                     (method->hasReply() ? ": it takes a reply block, the call waits for none"
                                         : ": it takes no reply block, the call waits for one"));
            return;
        }
        if (auto mismatch = argumentMismatch(method->arguments, m.arguments)) {
            drop(self, "a call of " + m.selector + ": " + *mismatch);
            return;
        }
        if (!object) {
            drop(self, "a call of " + m.selector + ": no exported object");
            return;
        }
        std::optional<ReplyBlock> reply;
        if (method->hasReply()) reply = makeReplyBlock(self, st.session, m.id, *method->reply);
        CurrentScope scope(self.get());
        guarded(m.selector, context(*self),
                [&] { object->invoke(m.selector, std::move(m.arguments), std::move(reply)); });
    }

    static void dispatchReply(const Ptr& self, ReplyMessage m) {
        State& st = *self->state_;
        auto it = st.pending.find(m.id);
        if (it == st.pending.end()) {
            drop(self, "a reply to unknown message id " + std::to_string(m.id));
            return;
        }
        Pending p = std::move(it->second);
        st.pending.erase(it);
        if (auto mismatch = argumentMismatch(p.replyTypes, m.arguments)) {
            drop(self, "the reply to " + p.selector + ": " + *mismatch);
            if (p.onError) {
                Error error{std::string(connectionErrorDomain), connectionReplyInvalidCode,
                            "The reply from service named " + self->serviceName_ + " to " +
                                p.selector + " did not fit its interface: " + *mismatch + "."};
                guarded("error handler", context(*self), [&] { (*p.onError)(error); });
            }
            return;
        }
        if (p.onReply) {
            guarded("reply handler of " + p.selector, context(*self),
                    [&] { p.onReply(std::move(m.arguments)); });
        }
    }

    static void enqueueInvoke(const Ptr& self, Outgoing out, std::optional<Pending> pending) {
        State& st = *self->state_;
        if (st.phase == Phase::invalid) {
            if (out.onError) {
                Error error = connectionError(*self, connectionInvalidCode, "it is invalid");
                guarded("error handler", context(*self), [&] { (*out.onError)(error); });
            }
            return;
        }
        if (pending) st.pending.emplace(*out.invokeId, std::move(*pending));
        st.outgoing.push_back(std::move(out));
        if (st.phase == Phase::idle) {
            startConnect(self);
        } else if (st.phase == Phase::connected) {
            flush(self);
        }
    }

    static void enqueueReply(const Ptr& self, std::uint64_t session,
                             std::shared_ptr<const std::vector<std::uint8_t>> frame) {
        if (stale(self, session)) return;
        self->state_->outgoing.push_back(Outgoing{std::move(frame), std::nullopt, nullptr});
        flush(self);
    }

    static void flush(const Ptr& self) {
        State& st = *self->state_;
        if (st.writing || (st.phase != Phase::connected && !st.draining)) return;
        if (st.outgoing.empty()) {
            if (st.draining) finishDraining(self);
            return;
        }
        st.writing = true;
        auto frame = st.outgoing.front().frame;
        const std::uint64_t session = st.session;
        asio::async_write(st.socket, asio::buffer(*frame),
                          [self, frame, session](const boost::system::error_code& ec, std::size_t) {
                              onWritten(self, session, ec);
                          });
    }

    static void onWritten(const Ptr& self, std::uint64_t session,
                          const boost::system::error_code& ec) {
        State& st = *self->state_;
        if (st.draining && st.session == session) {
            st.writing = false;
            if (ec) {
                finishDraining(self);
                return;
            }
            st.outgoing.pop_front();
            flush(self);
            return;
        }
        if (stale(self, session)) return;
        st.writing = false;
        if (ec) {
            // The frame stays queued, so a call that never left fails with the rest.
            peerGone(self, "write failed: " + ec.message());
            return;
        }
        st.outgoing.pop_front();
        flush(self);
    }

    static void protocolViolation(const Ptr& self, const std::string& reason) {
        logLine("xpc: " + context(*self) + ": closing the connection: " + reason);
        invalidateNow(self, reason);
    }

    static void peerGone(const Ptr& self, const std::string& reason) {
        if (self->listenerSide_) {
            invalidateNow(self, reason);
        } else {
            interrupt(self, reason);
        }
    }

    static void closeSocket(State& st) {
        boost::system::error_code ignored;
        st.socket.close(ignored);
        st.writing = false;
        st.draining = false;
        st.drainTimer.cancel();
    }

    static void finishDraining(const Ptr& self) {
        State& st = *self->state_;
        st.outgoing.clear();
        closeSocket(st);
    }

    // Calls that never left and replies still awaited fail, in the order they were sent. While
    // draining, the calls still queued are on their way and do not fail.
    static void failAll(const Ptr& self, const Error& error, bool keepOutgoing = false) {
        State& st = *self->state_;
        std::deque<Outgoing> outgoing;
        if (!keepOutgoing) outgoing = std::move(st.outgoing);
        std::map<std::int64_t, Pending> pending = std::move(st.pending);
        if (!keepOutgoing) st.outgoing.clear();
        st.pending.clear();

        std::map<std::int64_t, std::shared_ptr<const ErrorHandler>> failed;
        for (Outgoing& out : outgoing) {
            if (out.invokeId && out.onError) failed.emplace(*out.invokeId, std::move(out.onError));
        }
        for (auto& [id, p] : pending) {
            if (p.onError) failed.emplace(id, std::move(p.onError));
        }
        for (auto& entry : failed) {
            auto& handler = entry.second;
            guarded("error handler", context(*self), [&] { (*handler)(error); });
        }
    }

    static void interrupt(const Ptr& self, const std::string& reason) {
        State& st = *self->state_;
        st.phase = Phase::idle;
        closeSocket(st);
        failAll(self, connectionError(*self, connectionInterruptedCode, reason));
        Handler handler;
        {
            std::lock_guard lock(st.mu);
            handler = st.interruptionHandler;
        }
        if (handler) guarded("interruption handler", context(*self), handler);
    }

    // `drain`: what was sent before a deliberate invalidate() still goes out (for a bounded
    // time); replies to it are not awaited. A broken or vanished peer gets nothing more.
    static void invalidateNow(const Ptr& self, const std::string& reason, bool drain = false) {
        State& st = *self->state_;
        if (st.phase == Phase::invalid) return;
        self->invalidated_.store(true);
        drain = drain && st.phase == Phase::connected && !st.outgoing.empty();
        st.phase = Phase::invalid;
        if (drain) {
            st.draining = true;
            st.drainTimer.expires_after(drainTimeLimit);
            st.drainTimer.async_wait([self](const boost::system::error_code& ec) {
                if (!ec && self->state_->draining) finishDraining(self);
            });
            flush(self);
        } else {
            closeSocket(st);
        }
        failAll(self, connectionError(*self, connectionInvalidCode, reason), drain);

        Handler invalidation;
        Handler interruption;
        std::shared_ptr<ExportedObject> object;
        std::shared_ptr<const Interface> interface;
        {
            std::lock_guard lock(st.mu);
            st.released = true;
            invalidation = std::move(st.invalidationHandler);
            interruption = std::move(st.interruptionHandler);
            object = std::move(st.exportedObject);
            interface = std::move(st.exportedInterface);
            st.invalidationHandler = nullptr;
            st.interruptionHandler = nullptr;
        }
        if (invalidation) guarded("invalidation handler", context(*self), invalidation);
        // The handlers, and what they hold, go here, on the connection's queue.
    }
};

// ---- Connection ----

Connection::Connection(std::string serviceName, ConnectionOptions options)
    : serviceName_(std::move(serviceName)),
      options_(options),
      listenerSide_(false),
      state_(std::make_unique<State>(concurrency::sharedPool())) {}

Connection::Connection(AcceptKey, std::string serviceName, posix::UniqueFd socket, PeerCredentials peer)
    : serviceName_(std::move(serviceName)),
      options_(ConnectionOptions::none),
      listenerSide_(true),
      state_(std::make_unique<State>(concurrency::sharedPool())) {
    pid_.store(peer.pid);
    uid_.store(peer.uid);
    gid_.store(peer.gid);
    boost::system::error_code ec;
    const int fd = socket.release();
    state_->socket.assign(asio::local::stream_protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        throw std::system_error(ec, "cannot adopt an accepted socket");
    }
}

Connection::~Connection() = default;

void Connection::setExportedInterface(std::optional<Interface> interface) {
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
    std::swap(state_->exportedObject, object);
}

void Connection::setRemoteObjectInterface(std::optional<Interface> interface) {
    auto value = interface ? std::make_shared<const Interface>(std::move(*interface)) : nullptr;
    std::lock_guard lock(state_->mu);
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
    auto onError = handler ? std::make_shared<const ErrorHandler>(std::move(handler)) : nullptr;
    return RemoteProxy(shared_from_this(), std::move(interface), std::move(onError));
}

void Connection::setInterruptionHandler(Handler handler) {
    std::unique_lock lock(state_->mu);
    if (state_->released) {
        lock.unlock();
        return;
    }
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
    asio::post(state_->strand, [self] { Engine::onResume(self); });
}

void Connection::invalidate() {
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
        throw std::invalid_argument(method.selector + ": " + e.what());
    }
    Outgoing out{std::make_shared<const std::vector<std::uint8_t>>(std::move(frame)), id, onError};
    std::optional<Pending> pending;
    if (method.hasReply()) {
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
    asio::post(state_->strand, [self, session, shared = std::move(shared)]() mutable {
        Engine::enqueueReply(self, session, std::move(shared));
    });
}

}  // namespace platform::xpc
