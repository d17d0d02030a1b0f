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
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/concurrency/Runtime.h"
#include "platform/xpc/Connection.h"
#include "platform/xpc/Log.h"
#include "platform/xpc/PeerExecutable.h"
#include "platform/xpc/ServicePath.h"

namespace platform::xpc {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using Strand = asio::strand<asio::thread_pool::executor_type>;

namespace {

std::string errnoText() {
    return std::strerror(errno);
}

sockaddr_un addressOf(const fs::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
    return addr;
}

// A socket file left by a listener that is gone is replaced; a live one, or a file of another
// kind, is left alone.
void clearStaleSocket(const fs::path& path, const std::string& serviceName) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw ListenerError("cannot inspect " + path.native() + ": " + errnoText());
    }
    if (!S_ISSOCK(st.st_mode)) {
        throw ListenerError(path.native() + " is in the way of service " + serviceName +
                            " and is not a socket");
    }
    posix::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe) throw ListenerError("cannot create a socket: " + errnoText());
    sockaddr_un addr = addressOf(path);
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS) {
        throw ListenerError("service " + serviceName + " is already being served at " +
                            path.native());
    }
    if (errno != ECONNREFUSED && errno != ENOENT) {
        throw ListenerError("cannot probe " + path.native() + ": " + errnoText());
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw ListenerError("cannot remove the stale socket " + path.native() + ": " + errnoText());
    }
}

}  // namespace

struct Listener::Core : std::enable_shared_from_this<Core> {
    enum class Phase { idle, active, invalid };

    Core(std::string name, ConnectionOptions opts)
        : serviceName(std::move(name)),
          options(opts),
          pool(concurrency::sharedPool()),
          strand(asio::make_strand(pool)),
          acceptor(strand),
          retryTimer(strand) {}

    const std::string serviceName;
    const ConnectionOptions options;
    asio::thread_pool& pool;
    Strand strand;
    asio::local::stream_protocol::acceptor acceptor;  // strand only, once active
    asio::steady_timer retryTimer;                    // strand only

    mutable std::mutex mu;
    Phase phase = Phase::idle;
    std::shared_ptr<ListenerDelegate> delegate;
    std::optional<std::string> requirement;
    fs::path socketPath;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;

    bool active() const {
        std::lock_guard lock(mu);
        return phase == Phase::active;
    }

    void activate() {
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
        clearStaleSocket(path, serviceName);

        posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) throw ListenerError("cannot create a socket: " + errnoText());
        sockaddr_un addr = addressOf(path);
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
            throw ListenerError("cannot bind " + path.native() + ": " + errnoText());
        }
        // The socket of a system service is reachable by every user; the requirement decides.
        const mode_t mode = hasOption(options, ConnectionOptions::privileged) ? 0666 : 0600;
        struct stat st {};
        if (::chmod(path.c_str(), mode) != 0 || ::listen(fd.get(), SOMAXCONN) != 0 ||
            ::stat(path.c_str(), &st) != 0) {
            const std::string why = errnoText();
            ::unlink(path.c_str());
            throw ListenerError("cannot listen on " + path.native() + ": " + why);
        }
        boost::system::error_code ec;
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
        asio::post(strand, [self = shared_from_this()] { startAccept(self); });
    }

    void invalidate() {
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
        asio::post(strand, [self = shared_from_this()] {
            boost::system::error_code ignored;
            self->retryTimer.cancel();
            self->acceptor.close(ignored);
        });
    }

    static void startAccept(const std::shared_ptr<Core>& self) {
        if (!self->active() || !self->acceptor.is_open()) return;
        self->acceptor.async_wait(
            asio::socket_base::wait_read,
            [self](const boost::system::error_code& ec) { onReadable(self, ec); });
    }

    static void onReadable(const std::shared_ptr<Core>& self, const boost::system::error_code& ec) {
        if (ec == asio::error::operation_aborted || !self->acceptor.is_open()) return;
        if (ec) {
            logLine("xpc: " + self->serviceName + ": waiting for peers failed: " + ec.message());
            retryLater(self);
            return;
        }
        // accept4 rather than the acceptor's own accept, for SOCK_CLOEXEC.
        for (int i = 0; i < 64; ++i) {
            int fd = ::accept4(self->acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                vet(self, posix::UniqueFd(fd));
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory: back off instead of spinning.
            logLine("xpc: " + self->serviceName + ": cannot accept a peer: " + errnoText());
            retryLater(self);
            return;
        }
        startAccept(self);
    }

    static void retryLater(const std::shared_ptr<Core>& self) {
        self->retryTimer.expires_after(std::chrono::milliseconds(200));
        self->retryTimer.async_wait([self](const boost::system::error_code& ec) {
            if (!ec) startAccept(self);
        });
    }

    // The requirement check reads and hashes files: off the listener's strand.
    static void vet(const std::shared_ptr<Core>& self, posix::UniqueFd fd) {
        auto socket = std::make_shared<posix::UniqueFd>(std::move(fd));
        asio::post(self->pool, [self, socket] { checkPeer(self, socket); });
    }

    static void checkPeer(const std::shared_ptr<Core>& self,
                          const std::shared_ptr<posix::UniqueFd>& socket) {
        auto peer = readPeerCredentials(socket->get());
        if (!peer) {
            logLine("xpc: " + self->serviceName +
                    ": refused a peer without credentials: " + errnoText());
            return;
        }
        std::optional<std::string> requirement;
        {
            std::lock_guard lock(self->mu);
            if (self->phase != Phase::active) return;
            requirement = self->requirement;
        }
        if (requirement) {
            PeerVerdict verdict = checkPeerRequirement(socket->get(), *requirement);
            if (!verdict.accepted) {
                std::string exe = verdict.executablePath.empty()
                                      ? std::string()
                                      : " (" + verdict.executablePath.native() + ")";
                logLine("xpc: " + self->serviceName + ": refused peer pid " +
                        std::to_string(peer->pid) + exe + ": " + verdict.reason);
                return;
            }
        }
        asio::post(self->strand, [self, socket, peer = *peer] { deliver(self, socket, peer); });
    }

    static void deliver(const std::shared_ptr<Core>& self, const std::shared_ptr<posix::UniqueFd>& socket,
                        const PeerCredentials& peer) {
        std::shared_ptr<ListenerDelegate> d;
        {
            std::lock_guard lock(self->mu);
            if (self->phase != Phase::active) return;
            d = self->delegate;
        }
        if (!d) {
            logLine("xpc: " + self->serviceName + ": refused peer pid " + std::to_string(peer.pid) +
                    ": no delegate");
            return;
        }
        std::shared_ptr<Connection> connection;
        try {
            connection = Listener::adopt(self->serviceName, std::move(*socket), peer);
        } catch (const std::exception& e) {
            logLine("xpc: " + self->serviceName + ": " + e.what());
            return;
        }
        bool accepted = false;
        try {
            accepted = d->shouldAcceptNewConnection(connection);
        } catch (const std::exception& e) {
            logLine("xpc: " + self->serviceName + ": the delegate threw: " + e.what());
        } catch (...) {
            logLine("xpc: " + self->serviceName + ": the delegate threw");
        }
        if (!accepted) connection->invalidate();
    }
};

Listener::Listener(std::string machServiceName, ConnectionOptions options)
    : core_(std::make_shared<Core>(std::move(machServiceName), options)) {}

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
    std::swap(core_->delegate, delegate);
}

void Listener::setConnectionCodeSigningRequirement(std::string requirement) {
    std::lock_guard lock(core_->mu);
    core_->requirement = std::move(requirement);
}

void Listener::activate() {
    core_->activate();
}

void Listener::invalidate() {
    core_->invalidate();
}

fs::path Listener::socketPath() const {
    std::lock_guard lock(core_->mu);
    return core_->socketPath;
}

std::shared_ptr<Connection> Listener::adopt(const std::string& serviceName, posix::UniqueFd socket,
                                            const PeerCredentials& peer) {
    return std::make_shared<Connection>(Connection::AcceptKey{}, serviceName, std::move(socket),
                                        peer);
}

}  // namespace platform::xpc
