/*
 * Copies of an item share one State, so cancelling through one copy stops a later perform()
 * through another.
 */
#include "platform/concurrency/DispatchWorkItem.h"

namespace platform::concurrency {

DispatchWorkItem::DispatchWorkItem(std::function<void()> block)
    : state_(std::make_shared<State>()) {
    state_->block = std::move(block);
}

void DispatchWorkItem::perform() const {
    if (state_->cancelled.load(std::memory_order_acquire)) return;
    // Nothing records a run, so each perform() before a cancel runs the block again.
    if (state_->block) state_->block();
}

void DispatchWorkItem::cancel() const {
    state_->cancelled.store(true, std::memory_order_release);
}

bool DispatchWorkItem::isCancelled() const {
    return state_->cancelled.load(std::memory_order_acquire);
}

}  // namespace platform::concurrency
