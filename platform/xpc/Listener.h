#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/posix/UniqueFd.h"
#include "platform/xpc/ConnectionOptions.h"
#include "platform/xpc/ListenerDelegate.h"

namespace platform::xpc {

class Connection;
struct AcceptedPeer;

// The socket of a service cannot be set up (bad name, unsafe directory, a live listener already
// there, a file that is no socket in the way).
class ListenerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Serves a named service: accepts peers on the service's socket and hands each one, as a
// Connection, to the delegate. `privileged` is for system daemons: the socket lives under
// BM_XPC_DIR and is open to every user (guard it with a requirement); otherwise it is the user's
// own, under BM_XPC_USER_DIR.
//
// Queue: the listener has its own strand; the delegate runs there. Peer checks run on a small
// pool of their own, so a slow check holds up neither accepting nor the connections served.
//
// Every accepted peer is greeted (a greeting frame, see Connection) once the delegate resumes its
// connection; a peer that sent anything before is refused.
class Listener {
  public:
    explicit Listener(std::string machServiceName,
                      ConnectionOptions options = ConnectionOptions::none);
    // Invalidates.
    ~Listener();

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const std::string& serviceName() const;

    // Held until the listener is invalidated. Without a delegate every peer is refused.
    void setDelegate(std::shared_ptr<ListenerDelegate> delegate);

    // Each new peer's executable (found through its credentials) must carry a valid signature
    // that meets the requirement, checked before anything is read from the peer; others are
    // closed, and the reason is logged. A requirement that does not parse refuses every peer.
    // With a requirement the listener also holds the peer to it afterwards: every message must
    // come from the verified process, unchanged since its check (Connection::
    // peerChangedSinceCheck), and each user may hold 16 connections, 8 of them waiting for their
    // check; refusals are logged at most once a second per user.
    void setConnectionCodeSigningRequirement(std::string requirement);

    // Creates the directory, replaces a stale socket and starts accepting. Throws ListenerError.
    // Later calls do nothing.
    void activate();
    void resume() { activate(); }

    // Stops accepting and removes the socket. Connections accepted before live on. Idempotent.
    void invalidate();

    // Empty until activated.
    std::filesystem::path socketPath() const;

  private:
    struct Core;
    static std::shared_ptr<Connection> adopt(const std::string& serviceName, posix::UniqueFd socket,
                                             std::shared_ptr<AcceptedPeer> peer);

    std::shared_ptr<Core> core_;
};

}  // namespace platform::xpc
