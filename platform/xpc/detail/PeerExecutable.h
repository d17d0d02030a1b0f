#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/posix/UniqueFd.h"
#include "platform/xpc/detail/PeerCredentials.h"

namespace platform::xpc {

// The peer's executable could not be pinned down (no credentials, the process is gone, /proc
// refused us). The message says why, for the refusal's log line.
class PeerIdentityError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The process at the other end of a socket, held by a process descriptor.
struct PinnedPeer {
    PeerCredentials credentials;
    posix::UniqueFd pidfd;
};

// Pins the process that connected. SO_PEERPIDFD gives the kernel's own record from the connect;
// where the kernel lacks it (before 6.5), or with BM_XPC_PEERPIDFD=off, pidfd_open of the PID is
// taken at once, at accept, and the per-message checks back it up. Any other failure refuses.
// Throws PeerIdentityError.
PinnedPeer pinPeer(int socketFd);

// The executable of the process at the other end of a Unix socket: an open read-only descriptor
// of the file that process runs, and its resolved path.
struct PeerExecutable {
    PeerCredentials credentials;
    posix::UniqueFd executable;
    std::filesystem::path path;
};

// Opens /proc/PID/exe of the pinned peer and confirms afterwards, through its process
// descriptor, that the process is still alive, so that a recycled PID cannot lend its
// executable to a dead peer. Throws PeerIdentityError.
PeerExecutable openPeerExecutable(const PinnedPeer& peer);
// pinPeer, then the above.
PeerExecutable openPeerExecutable(int socketFd);

// What a listener decides about a peer under a code-signing requirement.
struct PeerVerdict {
    bool accepted = false;
    std::string reason;
    PeerCredentials credentials;
    std::filesystem::path executablePath;
};

// openPeerExecutable, then the signature check of that executable against the requirement. Never
// throws; every failure is a refusal with its reason.
PeerVerdict checkPeerRequirement(const PinnedPeer& peer, std::string_view requirement);
PeerVerdict checkPeerRequirement(int socketFd, std::string_view requirement);

}  // namespace platform::xpc
