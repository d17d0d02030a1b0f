#pragma once

#include <any>
#include <functional>
#include <mutex>
#include <vector>

namespace platform::extensionkit {

// The request an extension serves. Input items are arbitrary objects, as on the platform;
// the host puts `std::shared_ptr<NSExtensionItem>` objects there, and whatever else it likes.
class NSExtensionContext {
  public:
    // Told (on the completing thread, once) what the extension returned.
    using RequestHook = std::function<void(const std::vector<std::any>& returningItems)>;

    explicit NSExtensionContext(std::vector<std::any> inputItems, RequestHook onComplete = {});

    const std::vector<std::any>& inputItems() const { return inputItems_; }

    // Ends the request: records the returned items, tells the host, then calls `completion`
    // (with false: the request had not expired) on a background thread. Only the first call
    // counts; later ones change nothing, call no hook and report true ("expired").
    void completeRequest(std::vector<std::any> returningItems,
                         std::function<void(bool expired)> completion = {});

    bool isCompleted() const;
    std::vector<std::any> returnedItems() const;

  private:
    const std::vector<std::any> inputItems_;
    RequestHook onComplete_;
    mutable std::mutex mutex_;
    bool completed_ = false;
    std::vector<std::any> returnedItems_;
};

}  // namespace platform::extensionkit
