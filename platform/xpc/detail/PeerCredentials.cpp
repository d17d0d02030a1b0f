/*
 * Asks the kernel for a socket's peer credentials; a failed call or a result of unexpected size
 * gives nothing.
 */
#include "platform/xpc/detail/PeerCredentials.h"

#include <sys/socket.h>

namespace platform::xpc {

std::optional<PeerCredentials> readPeerCredentials(int socketFd) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
        return std::nullopt;
    }
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

}  // namespace platform::xpc
