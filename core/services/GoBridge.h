#pragma once

#include <memory>
#include <mutex>

#include "core/services/ExtensionDetection.h"

// Nothing in these programs creates or calls it. Releasing it releases the detection object and
// the lock and leaves the handle untouched: the bridge does not own what it points at.
class GoBridge {
  public:
    GoBridge(std::shared_ptr<ExtensionDetection> extensionDetection,
             std::shared_ptr<std::mutex> handleLock)
        : extensionDetection(std::move(extensionDetection)), handleLock(std::move(handleLock)) {}

    const std::shared_ptr<ExtensionDetection> extensionDetection;
    const std::shared_ptr<std::mutex> handleLock;
    bool handleLoaded = false;
    void* _extensionHandle = nullptr;
};
