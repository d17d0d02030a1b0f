#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/xpc/PeerCredentials.h"
#include "platform/posix/UniqueFd.h"

namespace platform::xpc {

// The peer's executable could not be pinned down (no credentials, the process is gone, /proc
// refused us). The message says why, for the refusal's log line.
class PeerIdentityError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The executable of the process at the other end of a Unix socket: an open read-only descriptor
// of the file that process runs, and its resolved path.
struct PeerExecutable {
    PeerCredentials credentials;
    posix::UniqueFd executable;
    std::filesystem::path path;
};

// Opens /proc/PID/exe of the peer and confirms afterwards, through a process descriptor taken
// from the socket (SO_PEERPIDFD, else pidfd_open), that the process that connected is still the
// one behind that PID, so that a recycled PID cannot lend its executable to a dead peer.
// Throws PeerIdentityError.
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
PeerVerdict checkPeerRequirement(int socketFd, std::string_view requirement);

}  // namespace platform::xpc
