#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/xpc/Error.h"
#include "platform/xpc/ExportedObject.h"

// What the GUI app told the daemon over one connection, and the restart it asks for when that
// connection is invalidated. One instance per connection; the connection serialises its calls.
//
// The daemon runs as root and the peer names the user and the bundle, so a restart only runs
// what the peer could run itself: as the peer's own user (peerUid), a bundle that meets the
// listener's requirement at the moment of the restart, at a path the login shell of `sudo -i`
// takes literally.
class SentinelImpl final : public platform::xpc::ExportedObject {
  public:
    using Reply = std::function<void(std::optional<platform::xpc::Error>)>;

    // peerUid: the effective user of the connection's verified peer.
    explicit SentinelImpl(uid_t peerUid);

    void setAutoRestartEnabled(bool enabled, std::string appBundlePath, std::string userName,
                               const Reply& with);
    // Returns at once; the restart command is awaited without holding the calling thread, and
    // `done` (when given) runs once the outcome is logged.
    void restartGUI(std::function<void()> done = {});
    // Launches the GUI app as the user; `done` gets whether the command exited with status 0
    // within its time-out (BM_RESTART_TIMEOUT_MS, 30 s by default).
    static void runRestartCommand(const std::string& userName, const std::string& appBundlePath,
                                  std::function<void(bool)> done);

    void invoke(const std::string& selector, std::vector<platform::xpc::Value> arguments,
                std::optional<platform::xpc::ReplyBlock> reply) override;

    bool autoRestartEnabled = false;
    std::optional<std::string> appBundlePath;
    std::optional<std::string> userName;
    // Restart attempts this instance has started.
    int c = 0;
    const uid_t peerUid;
};

// The program that relaunches the GUI app as its user: BM_SUDO_PATH, by default /usr/bin/sudo.
std::string restartProgramPath();

// Why a user name does not name this uid (unknown, another user's), or nothing when it does.
std::optional<std::string> userNameMismatch(const std::string& userName, uid_t uid);
// Why a bundle path cannot be handed to `sudo -i ... open -a` (relative, a leading "-", or
// characters the login shell expands: "$", "`", control characters such as a newline), or
// nothing.
std::optional<std::string> unsafeBundlePath(const std::string& path);
