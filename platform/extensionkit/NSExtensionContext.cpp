/*
 * Lets a request end exactly once. The mutex guards the completed flag, the hook and the returned
 * items, so of several racing calls one records its items and takes the hook, and the rest only
 * report expiry.
 */
#include "platform/extensionkit/NSExtensionContext.h"

#include "platform/concurrency/DispatchQueue.h"

namespace platform::extensionkit {

NSExtensionContext::NSExtensionContext(std::vector<std::any> inputItems, RequestHook onComplete)
    : inputItems_(std::move(inputItems)), onComplete_(std::move(onComplete)) {}

void NSExtensionContext::completeRequest(std::vector<std::any> returningItems,
                                         std::function<void(bool expired)> completion) {
    bool first = false;
    RequestHook hook;
    {
        std::lock_guard lock(mutex_);
        if (!completed_) {
            first = true;
            completed_ = true;
            returnedItems_ = returningItems;
            hook = std::move(onComplete_);
            onComplete_ = nullptr;
        }
    }
    // Runs after the lock is released, so the hook may call isCompleted() or returnedItems()
    // without deadlocking.
    if (first && hook) hook(returningItems);
    if (completion) {
        // Queued after the hook has returned.
        platform::concurrency::DispatchQueue::global().async(
            [completion = std::move(completion), expired = !first] { completion(expired); });
    }
}

bool NSExtensionContext::isCompleted() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

std::vector<std::any> NSExtensionContext::returnedItems() const {
    std::lock_guard lock(mutex_);
    return returnedItems_;
}

}  // namespace platform::extensionkit
