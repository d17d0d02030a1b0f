#pragma once

#include <atomic>
#include <memory>

namespace platform::network {

struct NWInterface {
    enum class InterfaceType { other, wifi, cellular, wiredEthernet, loopback };
};

// The path monitor as the client core's services hold it: they only ever cancel it. A
// cancelled monitor stays cancelled.
class NWPathMonitor {
  public:
    void cancel() { cancelled_->store(true); }
    bool isCancelled() const { return cancelled_->load(); }

  private:
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace platform::network
