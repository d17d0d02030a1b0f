#pragma once

// The inside of a Connection, in three parts that each have one job:
//   Connection.cpp          lifecycle: connect, greeting, interruption, invalidation, the public
//   API detail/FrameStream.cpp  frames in (credentials, deadline, size) and out (queue, drain)
//   detail/CallTable.cpp    calls and replies: dispatch to the exported object, the table of
//                           replies awaited, failing them
// Every Engine function runs on the connection's strand.

#include <array>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/concurrency/Runtime.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/detail/Frame.h"
#include "platform/xpc/detail/Log.h"
#include "platform/xpc/detail/VerifiedPeer.h"

namespace platform::xpc {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using Strand = asio::strand<concurrency::PoolExecutor>;

enum class Phase {
    suspended,         // not resumed yet; messages wait
    idle,              // client end, resumed, not connected: the next message connects
    connecting,        // client end
    awaitingGreeting,  // client end, connected; messages wait for the listener's greeting
    connected,
    invalid,
};

struct Outgoing {
    std::shared_ptr<const std::vector<std::uint8_t>> frame;
    std::optional<std::int64_t> invokeId;  // set for calls, not for replies
    std::shared_ptr<const RemoteProxy::ErrorHandler> onError;
};

struct Pending {
    RemoteProxy::ReplyHandler onReply;
    std::shared_ptr<const RemoteProxy::ErrorHandler> onError;
    std::vector<ArgumentType> replyTypes;
    std::string selector;
};

// The frame being read. The body grows as bytes arrive, so an announced length costs nothing
// until it is sent.
struct ReadState {
    std::array<std::uint8_t, frameHeaderSize> header{};
    std::size_t headerRead = 0;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> body;
    std::size_t bodyRead = 0;
    std::uint64_t frame = 0;  // counts frames begun, for the deadline

    bool started() const { return headerRead > 0; }
    void reset() {
        headerRead = 0;
        length = 0;
        body.clear();
        body.shrink_to_fit();
        bodyRead = 0;
    }
};

struct Connection::State {
    explicit State(asio::io_context& pool)
        : strand(asio::make_strand(pool)), socket(strand), drainTimer(strand), frameTimer(strand) {}

    Strand strand;
    Socket socket;
    asio::steady_timer drainTimer;
    asio::steady_timer frameTimer;

    // Listener end: who the peer is; the verified process when the listener has a requirement.
    std::shared_ptr<AcceptedPeer> peer;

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
    ReadState read;
    std::deque<Outgoing> outgoing;
    bool writing = false;
    // After invalidate(): still writing out what was sent before, reading nothing but the
    // greeting that lets the writing start (and before it, waiting for the socket to connect).
    bool draining = false;
    bool drainAwaitsConnect = false;
    bool drainAwaitsGreeting = false;
    std::map<std::int64_t, Pending> pending;
};

struct Connection::Engine {
    using Ptr = std::shared_ptr<Connection>;

    static std::string context(const Connection& c);
    static Error connectionError(const Connection& c, std::int64_t code, const std::string& reason);
    static bool stale(const Ptr& self, std::uint64_t session);

    // Lifecycle (Connection.cpp).
    static void onResume(const Ptr& self);
    static void startConnect(const Ptr& self);
    static void failToConnect(const Ptr& self, const std::string& reason);
    static void onConnected(const Ptr& self, const std::filesystem::path& path,
                            const boost::system::error_code& ec);
    static void onGreeting(const Ptr& self);
    static void protocolViolation(const Ptr& self, const std::string& reason);
    static void peerChanged(const Ptr& self, const std::string& reason);
    static void peerGone(const Ptr& self, const std::string& reason);
    static void interrupt(const Ptr& self, const std::string& reason);
    static void invalidateNow(const Ptr& self, const std::string& reason, bool drain = false);

    // Frames (FrameStream.cpp).
    static bool reading(const State& st, std::uint64_t session);
    static void startRead(const Ptr& self);
    static void onReadable(const Ptr& self, std::uint64_t session,
                           const boost::system::error_code& ec);
    static void onFrame(const Ptr& self, std::uint64_t session);
    static void flush(const Ptr& self);
    static void onWritten(const Ptr& self, std::uint64_t session,
                          const boost::system::error_code& ec);
    static void closeSocket(State& st);
    static void finishDraining(const Ptr& self);

    // Calls and replies (CallTable.cpp).
    static void dispatch(const Ptr& self, Message message);
    static void dispatchInvoke(const Ptr& self, InvokeMessage m);
    static void dispatchReply(const Ptr& self, ReplyMessage m);
    static void enqueueInvoke(const Ptr& self, Outgoing out, std::optional<Pending> pending);
    static void enqueueReply(const Ptr& self, std::uint64_t session,
                             std::shared_ptr<const std::vector<std::uint8_t>> frame);
    static void failAll(const Ptr& self, const Error& error, bool keepOutgoing = false);
    static void drop(const Ptr& self, const std::string& what);
};

// Callbacks belong to the program; an exception from one must not take a pool thread down.
template <typename F>
void guarded(std::string_view what, const std::string& context, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        logLine(oslog::OSLogType::error,
                context + ": " + std::string(what) + " threw: " + loggable(e.what()));
    } catch (...) {
        logLine(oslog::OSLogType::error, context + ": " + std::string(what) + " threw");
    }
}

// Sets the connection whose exported object is being called on this thread.
class CurrentScope {
  public:
    explicit CurrentScope(Connection* c);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

  private:
    Connection* previous_;
};

}  // namespace platform::xpc
