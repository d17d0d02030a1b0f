#pragma once

#include <memory>
#include <string>

#include "platform/xpc/Connection.h"

// The GUI app's side of the restart daemon: one connection, kept open for as long as the app
// wants to be relaunched when it goes away.
class SentinelClient {
  public:
    static constexpr const char* serviceName = "brindlemesh.nwk.indie.bmsentineld";

    SentinelClient();
    ~SentinelClient();

    // Tells the daemon the restart settings; `done` runs on the connection's queue with the
    // reply's error text, or with an empty text on success.
    void setAutoRestart(bool enabled, const std::string& appBundlePath, const std::string& userName,
                        std::function<void(std::string)> done);

    std::shared_ptr<platform::xpc::Connection> connection() const { return connection_; }

  private:
    std::shared_ptr<platform::xpc::Connection> connection_;
};
