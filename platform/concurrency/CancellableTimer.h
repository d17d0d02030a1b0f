#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>

namespace platform::concurrency {

// A one-shot timer that runs a function on a given executor. Every member may be called from
// any thread. Scheduling again replaces what was scheduled; once cancel() has returned, a
// function that had not started yet never runs.
class CancellableTimer {
  public:
    explicit CancellableTimer(boost::asio::any_io_executor executor);
    // Cancels what is still scheduled.
    ~CancellableTimer();
    CancellableTimer(const CancellableTimer&) = delete;
    CancellableTimer& operator=(const CancellableTimer&) = delete;

    void schedule(std::chrono::steady_clock::duration delay, std::function<void()> function);
    void cancel();
    // True from schedule() until the function starts or the timer is cancelled.
    bool isScheduled() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::concurrency
