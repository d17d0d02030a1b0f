#include "platform/xpc/detail/ExecMonitor.h"

#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/posix/FileContents.h"
#include "platform/xpc/detail/Log.h"
#include "platform/xpc/detail/PeerExecutable.h"

extern char** environ;

namespace platform::xpc {
namespace {

using oslog::OSLogType;

// What kernels from 6.6 on take to send only some events; older ones ignore a request of this
// size, which is why the plain request goes first.
struct ProcInput {
    std::uint32_t mcastOp;
    std::uint32_t eventType;
};

struct Entry {
    int watchers = 0;
    std::uint64_t execs = 0;
};

// The process-wide reader of the connector. Never destroyed: its thread runs until exit.
class Monitor {
  public:
    Monitor() { start(); }

    bool available() const { return fd_ >= 0; }

    void watch(pid_t pid) {
        std::lock_guard lock(mu_);
        ++watched_[pid].watchers;
    }
    void unwatch(pid_t pid) {
        std::lock_guard lock(mu_);
        auto it = watched_.find(pid);
        if (it != watched_.end() && --it->second.watchers <= 0) watched_.erase(it);
    }
    // Everything queued is read first, so that an exec the kernel reported before now counts.
    std::pair<std::uint64_t, std::uint64_t> counters(pid_t pid) {
        std::lock_guard lock(mu_);
        drainLocked();
        auto it = watched_.find(pid);
        return {it == watched_.end() ? 0 : it->second.execs, lost_};
    }

  private:
    void start() {
        if (const char* off = std::getenv("BM_XPC_EXEC_EVENTS");
            off && std::string_view(off) == "off")
            return;
        int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR);
        if (fd < 0) return;
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = CN_IDX_PROC;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return;
        }
        // Room for a burst of events between two reads of the thread.
        const int bytes = 8 << 20;
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        if (!subscribe(fd, false) || !subscribe(fd, true)) {
            ::close(fd);
            return;
        }
        fd_ = fd;
        // The connector only speaks for the first network and PID namespace: prove it speaks for
        // ours with a child of our own before trusting its silence.
        if (!probe()) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::thread([this] { run(); }).detach();
    }

    static bool subscribe(int fd, bool filtered) {
        const ProcInput input{PROC_CN_MCAST_LISTEN, proc_event::PROC_EVENT_EXEC};
        const std::size_t payload = filtered ? sizeof(ProcInput) : sizeof(std::uint32_t);
        alignas(nlmsghdr) std::uint8_t request[NLMSG_SPACE(sizeof(cn_msg) + sizeof(ProcInput))]{};
        auto* header = reinterpret_cast<nlmsghdr*>(request);
        header->nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(sizeof(cn_msg) + payload));
        header->nlmsg_type = NLMSG_DONE;
        header->nlmsg_pid = static_cast<std::uint32_t>(::getpid());
        cn_msg message{};
        message.id.idx = CN_IDX_PROC;
        message.id.val = CN_VAL_PROC;
        message.len = static_cast<std::uint16_t>(payload);
        auto* body = static_cast<std::uint8_t*>(NLMSG_DATA(header));
        std::memcpy(body, &message, sizeof message);
        std::memcpy(body + sizeof message, &input, payload);
        return ::send(fd, request, header->nlmsg_len, 0) >= 0;
    }

    bool probe() {
        const char* const truePath = "/bin/true";
        char* const argv[] = {const_cast<char*>("true"), nullptr};
        pid_t child = -1;
        if (::posix_spawn(&child, truePath, nullptr, nullptr, argv, environ) != 0) return false;
        {
            std::lock_guard lock(mu_);
            probePid_ = child;
        }
        bool seen = false;
        for (int i = 0; i < 100 && !seen; ++i) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 10);
            std::lock_guard lock(mu_);
            drainLocked();
            seen = probeSeen_;
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(mu_);
        probePid_ = -1;
        return seen;
    }

    [[noreturn]] void run() {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::lock_guard lock(mu_);
            drainLocked();
        }
    }

    void drainLocked() {
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return;
                // ENOBUFS: the queue overflowed and events are gone. Any other failure leaves us
                // as blind; either way every watched process may have executed something.
                ++lost_;
                if (errno == ENOBUFS) continue;
                return;
            }
            int left = static_cast<int>(n);
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left);
                 h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type == NLMSG_NOOP) continue;
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg))) continue;
                const auto* message = static_cast<const cn_msg*>(NLMSG_DATA(h));
                if (message->id.idx != CN_IDX_PROC || message->id.val != CN_VAL_PROC) continue;
                if (message->len < sizeof(proc_event) ||
                    h->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event)))
                    continue;
                proc_event event;
                std::memcpy(&event, message->data, sizeof event);
                if (event.what != proc_event::PROC_EVENT_EXEC) continue;
                const pid_t tgid = event.event_data.exec.process_tgid;
                if (tgid == probePid_) probeSeen_ = true;
                if (auto it = watched_.find(tgid); it != watched_.end()) ++it->second.execs;
            }
        }
    }

    int fd_ = -1;
    std::mutex mu_;
    std::unordered_map<pid_t, Entry> watched_;
    std::uint64_t lost_ = 0;
    pid_t probePid_ = -1;
    bool probeSeen_ = false;
};

Monitor& monitor() {
    static Monitor* const instance = new Monitor();
    return *instance;
}

bool processAlive(int pidfd) {
#ifdef SYS_pidfd_send_signal
    if (::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) == 0) return true;
    return errno == EPERM;
#else
    (void)pidfd;
    return true;
#endif
}

// The fields of /proc/PID/stat that a new image changes (code, stack, data, heap, arguments and
// environment addresses), the start time (a new process under the same PID) and the inode of
// the executable. Throws PeerIdentityError when the process cannot be read.
std::string fingerprint(pid_t pid, int pidfd) {
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string stat = posix::readFile(base + "/stat", 1 << 20).value().value_or(std::string());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        throw PeerIdentityError("cannot read the state of pid " + std::to_string(pid));
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> tokens;
    for (std::string t; fields >> t;)
        tokens.push_back(std::move(t));
    // Token i is field i + 3 of proc(5).
    std::string out;
    for (int field : {22, 26, 27, 28, 45, 46, 47, 48, 49, 50, 51}) {
        const auto i = static_cast<std::size_t>(field - 3);
        out += i < tokens.size() ? tokens[i] : std::string("-");
        out += ' ';
    }
    struct stat exe {};
    if (::stat((base + "/exe").c_str(), &exe) != 0)
        throw PeerIdentityError("cannot examine the executable of pid " + std::to_string(pid));
    out += std::to_string(exe.st_dev) + ":" + std::to_string(exe.st_ino);
    // What was read is our peer's only while it still lives under that PID.
    if (!processAlive(pidfd))
        throw PeerIdentityError("peer process " + std::to_string(pid) + " has exited");
    return out;
}

}  // namespace

bool processEventsAvailable() {
    return monitor().available();
}

ExecWatch::ExecWatch(pid_t pid, int pidfd)
    : pid_(pid), pidfd_(pidfd), events_(monitor().available()) {
    if (events_) monitor().watch(pid_);
    rebase();
}

ExecWatch::~ExecWatch() {
    if (events_) monitor().unwatch(pid_);
}

void ExecWatch::rebase() {
    if (events_) {
        std::tie(execs_, lost_) = monitor().counters(pid_);
    } else {
        fingerprint_ = fingerprint(pid_, pidfd_);
    }
}

std::optional<std::string> ExecWatch::changed() const {
    if (events_) {
        const auto [execs, lost] = monitor().counters(pid_);
        if (execs != execs_) return "pid " + std::to_string(pid_) + " executed another program";
        if (lost != lost_)
            return "process events were lost, an exec of pid " + std::to_string(pid_) +
                   " cannot be ruled out";
        return std::nullopt;
    }
    try {
        if (fingerprint(pid_, pidfd_) != fingerprint_)
            return "pid " + std::to_string(pid_) + " runs another program image";
    } catch (const PeerIdentityError& e) {
        return e.what();
    }
    return std::nullopt;
}

const char* ExecWatch::source() const {
    return events_ ? "process events" : "address-space fingerprint";
}

}  // namespace platform::xpc
