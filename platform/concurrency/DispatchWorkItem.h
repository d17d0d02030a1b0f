#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace platform::concurrency {

// A block of work that can be cancelled before it starts. Copies refer to the same item.
class DispatchWorkItem {
  public:
    explicit DispatchWorkItem(std::function<void()> block);

    // Runs the block on the calling thread, unless the item has been cancelled.
    void perform() const;
    // Callable from any thread; a run that has already started is not interrupted.
    void cancel() const;
    bool isCancelled() const;

  private:
    struct State {
        std::function<void()> block;
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<State> state_;
};

}  // namespace platform::concurrency
