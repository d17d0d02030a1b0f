#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/xpc/Listener.h"

// The network extension's XPC service: answers register: with YES and localAPICredentials: with
// {"port": "…", "token": "…"} of the running LocalAPI, or, when told not to answer, takes every
// call and never replies. A per-user service under BM_XPC_USER_DIR.
class NetExtService {
  public:
    NetExtService(std::string serviceName, std::string port, std::string token, bool answer);
    ~NetExtService();

    // Throws platform::xpc::ListenerError.
    void activate();
    const std::string& serviceName() const { return serviceName_; }
    // Where clients find it; empty until activated.
    std::filesystem::path socketPath() const { return listener_.socketPath(); }

  private:
    class Delegate;
    std::string serviceName_;
    std::shared_ptr<Delegate> delegate_;
    platform::xpc::Listener listener_;
};
