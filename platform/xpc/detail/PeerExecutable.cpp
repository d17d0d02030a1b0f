#include "platform/xpc/detail/PeerExecutable.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/crypto.h>

#include "platform/codesign/CodeSigning.h"

// Older C library headers lack it; the kernel has had it since 6.5.
#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace platform::xpc {
namespace {

std::string errnoText() {
    return std::strerror(errno);
}

// The PID a process descriptor stands for, as /proc reports it (-1 once the process has exited),
// or nothing when this kernel does not say.
std::optional<long> pidOfPidFd(int pidfd) {
    std::ifstream in("/proc/self/fdinfo/" + std::to_string(pidfd));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Pid:", 0) == 0) {
            try {
                return std::stol(line.substr(4));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

bool stillAlive(const posix::UniqueFd& pidfd, pid_t pid) {
    if (pidfd) {
#ifdef SYS_pidfd_send_signal
        if (::syscall(SYS_pidfd_send_signal, pidfd.get(), 0, nullptr, 0) == 0) return true;
        // EPERM still proves that the process exists.
        return errno == EPERM;
#endif
    }
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

PinnedPeer pinPeer(int socketFd) {
    auto creds = readPeerCredentials(socketFd);
    if (!creds) throw PeerIdentityError("no peer credentials on the socket: " + errnoText());
    if (creds->pid <= 0) throw PeerIdentityError("peer has no process in this PID namespace");
    const pid_t pid = creds->pid;

    const char* setting = std::getenv("BM_XPC_PEERPIDFD");
    const bool usePeerPidFd = !setting || std::string_view(setting) != "off";
    posix::UniqueFd pidfd;
    if (usePeerPidFd) {
        int fd = -1;
        socklen_t len = sizeof(fd);
        if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &fd, &len) == 0 && fd >= 0) {
            pidfd.reset(fd);
        } else if (errno == ESRCH) {
            // The kernel knows the peer and says it is gone: its PID may belong to another now.
            throw PeerIdentityError("peer process " + std::to_string(pid) + " has exited");
        } else if (errno != ENOPROTOOPT) {
            throw PeerIdentityError("cannot pin peer process " + std::to_string(pid) + ": " +
                                    errnoText());
        }
    }
    if (!pidfd) {
        // Taken at accept, as early as we can; a PID recycled before that is caught by the
        // credentials of every message, which name the sending process.
        const long fd = ::syscall(SYS_pidfd_open, pid, 0);
        if (fd < 0) {
            throw PeerIdentityError("cannot pin peer process " + std::to_string(pid) + ": " +
                                    errnoText());
        }
        pidfd.reset(static_cast<int>(fd));
    }
    if (auto fdPid = pidOfPidFd(pidfd.get()); fdPid && *fdPid != pid) {
        throw PeerIdentityError("peer process " + std::to_string(pid) + " has exited");
    }
    return PinnedPeer{*creds, std::move(pidfd)};
}

PeerExecutable openPeerExecutable(const PinnedPeer& peer) {
    const pid_t pid = peer.credentials.pid;
    const std::string exeLink = "/proc/" + std::to_string(pid) + "/exe";
    posix::UniqueFd exe(::open(exeLink.c_str(), O_RDONLY | O_CLOEXEC));
    if (!exe) {
        throw PeerIdentityError("cannot open the executable of pid " + std::to_string(pid) + ": " +
                                errnoText());
    }
    std::string target(4096, '\0');
    ssize_t n = ::readlink(exeLink.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        throw PeerIdentityError("cannot resolve the executable of pid " + std::to_string(pid) +
                                ": " + (n < 0 ? errnoText() : std::string("path too long")));
    }
    target.resize(static_cast<std::size_t>(n));

    // The executable was read through the PID; only if the process that connected still lives
    // was it that process's.
    if (!stillAlive(peer.pidfd, pid)) {
        throw PeerIdentityError("peer process " + std::to_string(pid) + " has exited");
    }
    return PeerExecutable{peer.credentials, std::move(exe),
                          std::filesystem::path(std::move(target))};
}

PeerExecutable openPeerExecutable(int socketFd) {
    return openPeerExecutable(pinPeer(socketFd));
}

PeerVerdict checkPeerRequirement(const PinnedPeer& pinned, std::string_view requirement) {
    // The check runs OpenSSL on pool threads that live until exit; what OpenSSL keeps per
    // thread (the error queue above all) is let go after each check instead of staying behind.
    struct ThreadStateRelease {
        ~ThreadStateRelease() { OPENSSL_thread_stop(); }
    } release;
    PeerVerdict verdict;
    try {
        PeerExecutable peer = openPeerExecutable(pinned);
        verdict.credentials = peer.credentials;
        verdict.executablePath = peer.path;
        codesign::PeerCheck check = codesign::checkExecutableAgainstRequirement(
            peer.executable.get(), peer.path, requirement);
        verdict.accepted = check.accepted;
        verdict.reason = std::move(check.reason);
    } catch (const PeerIdentityError& e) {
        verdict.credentials = pinned.credentials;
        verdict.accepted = false;
        verdict.reason = e.what();
    } catch (const std::exception& e) {
        verdict.accepted = false;
        verdict.reason = std::string("peer check failed: ") + e.what();
    }
    return verdict;
}

PeerVerdict checkPeerRequirement(int socketFd, std::string_view requirement) {
    try {
        return checkPeerRequirement(pinPeer(socketFd), requirement);
    } catch (const PeerIdentityError& e) {
        PeerVerdict verdict;
        if (auto creds = readPeerCredentials(socketFd)) verdict.credentials = *creds;
        verdict.reason = e.what();
        return verdict;
    }
}

}  // namespace platform::xpc
