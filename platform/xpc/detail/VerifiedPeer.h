#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/xpc/detail/ExecMonitor.h"
#include "platform/xpc/detail/PeerExecutable.h"

struct ucred;

namespace platform::xpc {

// A peer that passed a listener's code-signing requirement, and what each of its later messages
// is held to: sent by that very process (its credentials, SO_PASSCRED, name it), which has not
// executed another program since its executable was checked.
class VerifiedPeer {
  public:
    // Starts watching the pinned process for execs. Throws PeerIdentityError.
    explicit VerifiedPeer(PinnedPeer pinned);

    const PinnedPeer& pinned() const { return pinned_; }
    const PeerCredentials& credentials() const { return pinned_.credentials; }

    // Called just before the executable is read for the check.
    void beginCheck() { watch_.rebase(); }

    // Why bytes that arrived with these credentials (nullptr: none came with them) are not the
    // verified process's, or nothing when they are.
    std::optional<std::string> foreignSender(const ucred* sender) const;
    // Why the process is no longer the image that was checked, or nothing.
    std::optional<std::string> changed() const { return watch_.changed(); }
    const char* execSource() const { return watch_.source(); }

  private:
    PinnedPeer pinned_;
    ExecWatch watch_;
};

// What a listener hands the connection it makes for an accepted peer.
struct AcceptedPeer {
    PeerCredentials credentials;
    // Present when the listener has a requirement.
    std::shared_ptr<VerifiedPeer> verified;
    // Held while the connection is open: the listener's count of the user's connections.
    std::shared_ptr<void> slot;
};

}  // namespace platform::xpc
