/*
 * Compares a message sender's pid and user id with those pinned for the checked peer and words the
 * reason for a mismatch.
 */
#include "platform/xpc/detail/VerifiedPeer.h"

#include <sys/socket.h>

namespace platform::xpc {

// The watch takes its arguments from pinned_, since the parameter is moved from by then, so
// pinned_ must stay declared before watch_.
VerifiedPeer::VerifiedPeer(PinnedPeer pinned)
    : pinned_(std::move(pinned)), watch_(pinned_.credentials.pid, pinned_.pidfd.get()) {}

std::optional<std::string> VerifiedPeer::foreignSender(const ucred* sender) const {
    const PeerCredentials& expected = pinned_.credentials;
    if (!sender) return std::string("a message came without the sender's credentials");
    if (sender->pid != expected.pid || sender->uid != expected.uid) {
        return "a message came from pid " + std::to_string(sender->pid) + " (uid " +
               std::to_string(sender->uid) + "), not from the verified pid " +
               std::to_string(expected.pid);
    }
    return std::nullopt;
}

}  // namespace platform::xpc
