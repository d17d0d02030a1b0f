#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/xpc/Error.h"
#include "platform/xpc/ExportedObject.h"

// What the GUI app told the daemon over one connection, and the restart it asks for when that
// connection is invalidated. One instance per connection; the connection serialises its calls.
class SentinelImpl final : public platform::xpc::ExportedObject {
  public:
    using Reply = std::function<void(std::optional<platform::xpc::Error>)>;

    void setAutoRestartEnabled(bool enabled, std::string appBundlePath, std::string userName,
                               const Reply& with);
    void restartGUI();
    bool runRestartCommand(const std::string& userName, const std::string& appBundlePath);

    void invoke(const std::string& selector, std::vector<platform::xpc::Value> arguments,
                std::optional<platform::xpc::ReplyBlock> reply) override;

    bool autoRestartEnabled = false;
    std::optional<std::string> appBundlePath;
    std::optional<std::string> userName;
    // Restart attempts this instance has started.
    int c = 0;
};

// The program that relaunches the GUI app as its user: BM_SUDO_PATH, by default /usr/bin/sudo.
std::string restartProgramPath();
