#pragma once

#include <sys/types.h>

#include <optional>

namespace platform::xpc {

// Who is at the other end of a Unix socket, as the kernel recorded it when the socket was
// connected (SO_PEERCRED).
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
};

// nothing when the socket has no peer credentials (not a connected Unix socket).
std::optional<PeerCredentials> readPeerCredentials(int socketFd);

}  // namespace platform::xpc
