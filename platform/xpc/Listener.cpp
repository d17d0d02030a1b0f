/*
 * Serves a named local socket and hands each admitted peer to the delegate as a Connection.
 * Listener is a thin shell around a shared Core, which the queued handlers keep alive after the
 * Listener is gone. A peer passes from the accept loop to vet(), then, if a requirement is set, to
 * a check on a separate pool, and at last to deliver() on the strand. The mutex guards the phase,
 * the delegate, the requirement and the per-user counts, while the acceptor and timers belong to
 * the strand once active. The delegate should be set before activation, because a peer that finds
 * none is refused.
 */
#include "platform/xpc/Listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/concurrency/Runtime.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/detail/Log.h"
#include "platform/xpc/detail/PeerExecutable.h"
#include "platform/xpc/detail/ServicePath.h"
#include "platform/xpc/detail/VerifiedPeer.h"

namespace platform::xpc {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using Strand = asio::strand<concurrency::PoolExecutor>;
using oslog::OSLogType;

namespace {

// What one user may hold of a listener with a requirement: connections open (served or waiting
// for their check), and of those, waiting for their check.
constexpr int maxOpenPerUser = 16;
constexpr int maxCheckingPerUser = 8;

// Reads errno, so it has to be called before anything else can change it.
std::string errnoText() {
    return std::strerror(errno);
}

sockaddr_un addressOf(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies the terminating null too, so the path must be shorter than sun_path.
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    return addr;
}

// A socket file left by a listener that is gone is replaced; a live one, or a file of another
// kind, is left alone.
void clearStaleSocket(const fs::path& path, const std::string& serviceName) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path counts as a foreign file and is
    // refused below.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw ListenerError("cannot inspect " + path.native() + ": " + errnoText());
    }
    if (!S_ISSOCK(st.st_mode)) {
        throw ListenerError(path.native() + " is in the way of service " + serviceName +
                            " and is not a socket");
    }
    // Non-blocking, so that a live listener with a full queue cannot hold up the probe.
    posix::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe) throw ListenerError("cannot create a socket: " + errnoText());
    sockaddr_un addr = addressOf(path);
    // Success means somebody is listening. EAGAIN means the same for a local socket: the listener
    // exists but its queue is full.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS) {
        throw ListenerError("service " + serviceName + " is already being served at " +
                            path.native());
    }
    // A refused connect shows a socket file without a listener, and ENOENT that the file has just
    // gone. Other errors prove neither, so the file is left in place.
    if (errno != ECONNREFUSED && errno != ENOENT) {
        throw ListenerError("cannot probe " + path.native() + ": " + errnoText());
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw ListenerError("cannot remove the stale socket " + path.native() + ": " + errnoText());
    }
}

}  // namespace

// The part of a listener that outlives it: handlers on the strand and the check pool hold it
// through shared pointers.
struct Listener::Core : std::enable_shared_from_this<Core> {
    // Moves from idle to active to invalid and never back; an invalidated listener cannot be
    // activated again.
    enum class Phase { idle, active, invalid };

    Core(std::string name, ConnectionOptions opts)
        : serviceName(std::move(name)),
          options(opts),
          pool(concurrency::sharedPool()),
          strand(asio::make_strand(pool)),
          acceptor(strand),
          retryTimer(strand),
          refusalTimer(strand) {}

    const std::string serviceName;
    const ConnectionOptions options;
    asio::io_context& pool;
    // Declared before the acceptor and the timers, which are built from it.
    Strand strand;
    asio::local::stream_protocol::acceptor acceptor;  // strand only, once active
    asio::steady_timer retryTimer;                    // strand only
    asio::steady_timer refusalTimer;                  // strand only
    bool refusalTimerArmed = false;                   // under mu

    mutable std::mutex mu;
    Phase phase = Phase::idle;
    std::shared_ptr<ListenerDelegate> delegate;
    std::optional<std::string> requirement;
    fs::path socketPath;
    // A connection counts under checking from vet() until its check ends, then under open until
    // its slot is released. An entry is erased once both counts are down to zero.
    struct Users {
        int open = 0;
        int checking = 0;
    };
    std::map<uid_t, Users> users;
    struct Refusals {
        bool everLogged = false;
        std::chrono::steady_clock::time_point logged;
        std::uint64_t unlogged = 0;
    };
    std::map<uid_t, Refusals> refusals;
    // Identify the socket file this listener created, so that invalidate() can recognise it.
    dev_t socketDevice = 0;
    ino_t socketInode = 0;

    bool active() const {
        std::lock_guard lock(mu);
        return phase == Phase::active;
    }

    void activate() {
        // Held for the whole activation, so two threads calling at once cannot both bind; the
        // second finds the phase active and returns.
        std::lock_guard lock(mu);
        if (phase == Phase::active) return;
        if (phase == Phase::invalid) {
            throw ListenerError("the listener for " + serviceName + " was invalidated");
        }
        fs::path path;
        try {
            path = prepareServiceSocketPath(serviceName, options);
        } catch (const ServicePathError& e) {
            throw ListenerError(e.what());
        }
        // bind() fails on an existing path, so a leftover socket file has to go first.
        clearStaleSocket(path, serviceName);

        posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) throw ListenerError("cannot create a socket: " + errnoText());
        // Every message of a verified peer carries its sender's credentials; accepted sockets take
        // the option from this one, so it holds from their first byte.
        const int on = 1;
        if (::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
            throw ListenerError("cannot ask for peer credentials: " + errnoText());
        sockaddr_un addr = addressOf(path);
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
            throw ListenerError("cannot bind " + path.native() + ": " + errnoText());
        }
        // The socket of a system service is reachable by every user; the requirement decides.
        const mode_t mode = hasOption(options, ConnectionOptions::privileged) ? 0666 : 0600;
        struct stat st {};
        // The mode is set before listen(): until then connects are refused, so no peer gets in
        // under the default mode. The file's identity is read last, for invalidate().
        if (::chmod(path.c_str(), mode) != 0 || ::listen(fd.get(), SOMAXCONN) != 0 ||
            ::stat(path.c_str(), &st) != 0) {
            // Saved before the unlink, which may overwrite errno.
            const std::string why = errnoText();
            ::unlink(path.c_str());
            throw ListenerError("cannot listen on " + path.native() + ": " + why);
        }
        boost::system::error_code ec;
        // From here until assign() succeeds nobody owns the descriptor, so the error path closes
        // it by hand.
        const int raw = fd.release();
        acceptor.assign(asio::local::stream_protocol(), raw, ec);
        if (ec) {
            ::close(raw);
            ::unlink(path.c_str());
            throw ListenerError("cannot listen on " + path.native() + ": " + ec.message());
        }
        socketPath = path;
        socketDevice = st.st_dev;
        socketInode = st.st_ino;
        phase = Phase::active;
        // The accept loop runs on the strand, whichever thread called activate().
        asio::post(strand, [self = shared_from_this()] { startAccept(self); });
    }

    void invalidate() {
        // Declared outside the locked block, so the delegate is destroyed after the mutex is free;
        // its destructor may then call back into the listener.
        std::shared_ptr<ListenerDelegate> released;
        {
            std::lock_guard lock(mu);
            if (phase == Phase::invalid) return;
            const bool wasActive = phase == Phase::active;
            phase = Phase::invalid;
            released = std::move(delegate);
            delegate = nullptr;
            // Only our own socket goes; a successor may have bound the path since.
            struct stat st {};
            if (wasActive && ::lstat(socketPath.c_str(), &st) == 0 && st.st_dev == socketDevice &&
                st.st_ino == socketInode) {
                ::unlink(socketPath.c_str());
            }
        }
        // The timers and the acceptor are used on the strand, so they are stopped there. Accept
        // handlers that run before this see the changed phase.
        asio::post(strand, [self = shared_from_this()] {
            boost::system::error_code ignored;
            self->retryTimer.cancel();
            self->refusalTimer.cancel();
            self->acceptor.close(ignored);
        });
    }

    static void startAccept(const std::shared_ptr<Core>& self) {
        // Checked on each round, because an invalidation may have come in since the last one.
        if (!self->active() || !self->acceptor.is_open()) return;
        // Waits only until a peer is there; onReadable() does the accepting itself.
        self->acceptor.async_wait(
            asio::socket_base::wait_read,
            [self](const boost::system::error_code& ec) { onReadable(self, ec); });
    }

    static void onReadable(const std::shared_ptr<Core>& self, const boost::system::error_code& ec) {
        // The wait was cancelled or the acceptor closed, which is how the loop ends after an
        // invalidation.
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        if (ec) {
            logLine(OSLogType::error,
                    self->serviceName + ": waiting for peers failed: " + ec.message());
            retryLater(self);
            return;
        }
        // accept4 rather than the acceptor's own accept, for SOCK_CLOEXEC.
        for (int i = 0; i < 64; ++i) {
            // One wake-up takes at most 64 turns, so a flood of peers cannot keep the strand from
            // its other work. The listening socket is non-blocking, so this never waits.
            int fd = ::accept4(self->acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                vet(self, posix::UniqueFd(fd));
                continue;
            }
            // The queue is empty, so the loop goes back to waiting.
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            // Interrupted, or the peer gave up before it was accepted: the next one may still be
            // fine. Such turns count towards the 64 as well.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: back off instead of spinning.
            logLine(OSLogType::error, self->serviceName + ": cannot accept a peer: " + errnoText());
            retryLater(self);
            return;
        }
        // Peers still queued after 64 turns make the new wait complete at once.
        startAccept(self);
    }

    // Pauses accepting for 200 ms. A cancelled timer does not restart the loop.
    static void retryLater(const std::shared_ptr<Core>& self) {
        self->retryTimer.expires_after(std::chrono::milliseconds(200));
        self->retryTimer.async_wait([self](const boost::system::error_code& ec) {
            if (!ec) startAccept(self);
        });
    }

    // Logged at most once a second per user, so that a peer refused in a loop cannot fill the
    // log: the first refusal at once, the others of that second as one line with their count.
    void refuse(uid_t uid, const std::string& what) {
        // Takes the mutex itself, so callers must not hold it. It is called from the strand and
        // from the check pool.
        const auto now = std::chrono::steady_clock::now();
        bool armTimer = false;
        {
            std::lock_guard lock(mu);
            // Keeps the map from growing without bound: past 4096 users, entries with nothing left
            // to report and a last line older than 10 seconds are dropped.
            if (refusals.size() > 4096) {
                std::erase_if(refusals, [&](const auto& entry) {
                    return entry.second.unlogged == 0 &&
                           now - entry.second.logged > std::chrono::seconds(10);
                });
            }
            Refusals& r = refusals[uid];
            // With refusals at 0, 0.2 and 0.5 seconds, the first is logged, the other two are
            // counted, and the timer started at 0.2 logs "refused 2 more peers" at about 1.2.
            if (r.everLogged && now - r.logged < std::chrono::seconds(1)) {
                ++r.unlogged;
                // One timer serves all users. The flag stays set until flushRefusals() runs, so
                // further refusals don't start it again.
                if (!refusalTimerArmed) armTimer = refusalTimerArmed = true;
            } else {
                r.everLogged = true;
                r.logged = now;
                r.unlogged = 0;
                armTimer = false;
                logLine(OSLogType::error, serviceName + ": refused " + what);
            }
        }
        if (armTimer) {
            // Posted because a refusal may come from the check pool, while the timer belongs to
            // the strand.
            asio::post(strand, [self = shared_from_this()] {
                self->refusalTimer.expires_after(std::chrono::seconds(1));
                self->refusalTimer.async_wait([self](const boost::system::error_code& ec) {
                    if (!ec) self->flushRefusals();
                });
            });
        }
    }

    void flushRefusals() {
        std::lock_guard lock(mu);
        refusalTimerArmed = false;
        const auto now = std::chrono::steady_clock::now();
        for (auto& [uid, r] : refusals) {
            if (r.unlogged == 0) continue;
            logLine(OSLogType::error, serviceName + ": refused " + std::to_string(r.unlogged) +
                                          " more peers of uid " + std::to_string(uid) +
                                          " in the last second");
            r.unlogged = 0;
            // The summary counts as a logged line, so it starts a new quiet second for that user.
            r.logged = now;
        }
    }

    static std::string peerName(const PeerCredentials& peer) {
        return "peer pid " + std::to_string(peer.pid) + " (uid " + std::to_string(peer.uid) + ")";
    }

    // The open and waiting connections of one user; released with the connection.
    std::shared_ptr<void> openSlot(uid_t uid) {
        // The caller must hold the mutex.
        ++users[uid].open;
        auto self = shared_from_this();
        // A shared pointer built from null and a deleter still runs the deleter when its last copy
        // goes. The deleter takes the mutex, so that last copy must not be dropped while the mutex
        // is held.
        return std::shared_ptr<void>(nullptr, [self, uid](void*) {
            std::lock_guard lock(self->mu);
            auto it = self->users.find(uid);
            if (it != self->users.end() && --it->second.open <= 0 && it->second.checking <= 0)
                self->users.erase(it);
        });
    }

    // Ends the checking count taken in vet(); the caller must hold the mutex. It has to run
    // exactly once per checked peer, whatever the outcome.
    void finishChecking(uid_t uid) {
        auto it = users.find(uid);
        if (it != users.end() && --it->second.checking <= 0 && it->second.open <= 0)
            users.erase(it);
    }

    // First stage for an accepted socket, on the strand. Without a requirement the peer goes
    // straight to deliver(), outside the per-user limits; with one it is counted, pinned and sent
    // to the check pool.
    static void vet(const std::shared_ptr<Core>& self, posix::UniqueFd fd) {
        auto peer = readPeerCredentials(fd.get());
        if (!peer) {
            self->refuse(static_cast<uid_t>(-1), "a peer without credentials: " + errnoText());
            return;
        }
        std::optional<std::string> requirement;
        {
            std::lock_guard lock(self->mu);
            if (self->phase != Phase::active) return;
            // Copied, so a requirement set later does not affect a check already under way.
            requirement = self->requirement;
        }
        // Shared, since the descriptor can only be moved, while the handlers of the later stages
        // need to hold it together.
        auto socket = std::make_shared<posix::UniqueFd>(std::move(fd));
        if (!requirement) {
            deliver(self, socket, std::make_shared<AcceptedPeer>(AcceptedPeer{*peer, nullptr, {}}),
                    false);
            return;
        }
        std::optional<std::string> tooMany;
        {
            std::lock_guard lock(self->mu);
            Users& u = self->users[peer->uid];
            // With 8 peers of a user waiting, the next is refused whatever is open. With 10 open
            // and 6 waiting the sum is 16, and the next is refused as well.
            if (u.checking >= maxCheckingPerUser) {
                tooMany = std::to_string(u.checking) + " are waiting for their check";
            } else if (u.open + u.checking >= maxOpenPerUser) {
                tooMany = std::to_string(u.open + u.checking) + " are open";
            } else {
                // Counted under the same lock as the test, so the limit cannot be overrun. From
                // here on each way out has to pass through finishChecking().
                ++u.checking;
            }
            if (tooMany && u.open <= 0 && u.checking <= 0) self->users.erase(peer->uid);
        }
        if (tooMany) {
            self->refuse(peer->uid,
                         peerName(*peer) + ": too many connections of its user (" + *tooMany + ")");
            return;
        }
        // Pinned at once: the later the process descriptor is taken, the longer a recycled PID
        // could stand in for the peer.
        std::shared_ptr<VerifiedPeer> verified;
        try {
            // Pinning may throw; the peer is then refused and its count given back.
            verified = std::make_shared<VerifiedPeer>(pinPeer(socket->get()));
        } catch (const std::exception& e) {
            {
                std::lock_guard lock(self->mu);
                self->finishChecking(peer->uid);
            }
            self->refuse(peer->uid, peerName(*peer) + ": " + loggable(e.what()));
            return;
        }
        // The check reads and hashes files: on a pool of its own, so that neither accepting nor
        // the connections already served wait for it.
        asio::post(checkPool(), [self, socket, verified, requirement = *requirement, peer = *peer] {
            checkPeer(self, socket, verified, requirement, peer);
        });
    }

    // Runs on a check-pool thread, so it touches shared state only under the mutex and posts back
    // to the strand for delivery.
    static void checkPeer(const std::shared_ptr<Core>& self,
                          const std::shared_ptr<posix::UniqueFd>& socket,
                          const std::shared_ptr<VerifiedPeer>& verified,
                          const std::string& requirement, const PeerCredentials& peer) {
        if (const char* delay = std::getenv("BM_XPC_TEST_CHECK_DELAY_MS")) {
            // Lets tests act between a connect and its check.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(delay)));
        }
        PeerVerdict verdict;
        std::optional<std::string> changed;
        try {
            // Brackets the check together with changed() below: a peer that switches programs
            // while its files are being read must not pass on the old program's result.
            verified->beginCheck();
            verdict = checkPeerRequirement(verified->pinned(), requirement);
            if (verdict.accepted) changed = verified->changed();
        } catch (const std::exception& e) {
            // Reset explicitly, because changed() can throw after the verdict was already
            // positive. An error during the check counts as a refusal.
            verdict.accepted = false;
            verdict.reason = loggable(e.what());
        }
        if (!verdict.accepted || changed) {
            {
                std::lock_guard lock(self->mu);
                self->finishChecking(peer.uid);
            }
            std::string exe = verdict.executablePath.empty()
                                  ? std::string()
                                  : " (" + loggable(verdict.executablePath.native()) + ")";
            // A reported change takes precedence over the verdict's reason, which belongs to a
            // check that passed.
            self->refuse(peer.uid,
                         peerName(peer) + exe + ": " +
                             (changed ? "it executed another program during its check: " + *changed
                                      : verdict.reason));
            return;
        }
        auto accepted = std::make_shared<AcceptedPeer>();
        accepted->credentials = peer;
        accepted->verified = verified;
        // Back to the strand, where the delegate is called. The peer still counts as checking
        // until then.
        asio::post(self->strand,
                   [self, socket, accepted] { deliver(self, socket, accepted, true); });
    }

    // Last stage, on the strand for both kinds of peer. counted tells whether vet() took a
    // checking count that has to be turned into an open slot.
    static void deliver(const std::shared_ptr<Core>& self,
                        const std::shared_ptr<posix::UniqueFd>& socket,
                        std::shared_ptr<AcceptedPeer> peer, bool counted) {
        const PeerCredentials creds = peer->credentials;
        std::shared_ptr<ListenerDelegate> d;
        {
            std::lock_guard lock(self->mu);
            if (counted) {
                // Both steps happen under one lock, so no other connection of the user can be
                // admitted on the count that is free in between.
                self->finishChecking(creds.uid);
                peer->slot = self->openSlot(creds.uid);
            }
            // Returning drops the peer and with it the slot, after the lock of this block is
            // released.
            if (self->phase != Phase::active) return;
            d = self->delegate;
        }
        // Nothing a process wrote before it was verified is read: the peer speaks only after our
        // greeting, which has not gone out yet.
        char byte;
        // MSG_DONTWAIT keeps the strand from blocking when nothing was sent, which is the normal
        // case. MSG_PEEK leaves a byte that did arrive in the queue.
        const ssize_t early = ::recv(socket->get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (early > 0) {
            self->refuse(creds.uid, peerName(creds) + ": it sent data before it was greeted");
            return;
        }
        if (!d) {
            self->refuse(creds.uid, peerName(creds) + ": no delegate");
            return;
        }
        std::shared_ptr<Connection> connection;
        try {
            // Moves the descriptor out of the shared holder; from here the connection owns both it
            // and the peer's slot.
            connection = Listener::adopt(self->serviceName, std::move(*socket), std::move(peer));
        } catch (const std::exception& e) {
            logLine(OSLogType::error, self->serviceName + ": " + e.what());
            return;
        }
        // Stays false if the delegate throws, so an exception counts as a refusal and does not
        // escape into the pool thread.
        bool accepted = false;
        try {
            accepted = d->shouldAcceptNewConnection(connection);
        } catch (const std::exception& e) {
            logLine(OSLogType::error,
                    self->serviceName + ": the delegate threw: " + loggable(e.what()));
        } catch (...) {
            logLine(OSLogType::error, self->serviceName + ": the delegate threw");
        }
        // An accepted connection is not resumed here. That is left to the delegate, and the
        // greeting waits for it.
        if (!accepted) connection->invalidate();
    }

    // Two threads, so at most two checks run at once and the others queue up.
    static asio::thread_pool& checkPool() {
        // Never destroyed: checks may still run while the process exits.
        static asio::thread_pool* const pool = new asio::thread_pool(2);
        return *pool;
    }
};

Listener::Listener(std::string machServiceName, ConnectionOptions options)
    : core_(std::make_shared<Core>(std::move(machServiceName), options)) {}

// Closes the socket even if invalidate() was never called; a second call does nothing.
Listener::~Listener() {
    core_->invalidate();
}

const std::string& Listener::serviceName() const {
    return core_->serviceName;
}

void Listener::setDelegate(std::shared_ptr<ListenerDelegate> delegate) {
    std::unique_lock lock(core_->mu);
    if (core_->phase == Core::Phase::invalid) {
        lock.unlock();
        return;
    }
    // The previous delegate ends up in the parameter and is destroyed after the lock is released.
    std::swap(core_->delegate, delegate);
}

void Listener::setConnectionCodeSigningRequirement(std::string requirement) {
    std::lock_guard lock(core_->mu);
    // Applies to peers that reach vet() afterwards; those already being checked keep the text they
    // started with.
    core_->requirement = std::move(requirement);
}

void Listener::activate() {
    core_->activate();
}

void Listener::invalidate() {
    core_->invalidate();
}

// Empty until activate() has succeeded, and unchanged by an invalidation.
fs::path Listener::socketPath() const {
    std::lock_guard lock(core_->mu);
    return core_->socketPath;
}

std::shared_ptr<Connection> Listener::adopt(const std::string& serviceName, posix::UniqueFd socket,
                                            std::shared_ptr<AcceptedPeer> peer) {
    // The Connection constructor throws when it cannot take over the socket; deliver() catches
    // that and logs it.
    return std::make_shared<Connection>(Connection::AcceptKey{}, serviceName, std::move(socket),
                                        peer);
}

}  // namespace platform::xpc
