#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/Continuation.h"
#include "platform/concurrency/detail/Spawn.h"

namespace platform::concurrency::test_support {

// Runs `body` on the main actor, driving runMain() on the calling thread until the body ends,
// and rethrows what it threw. A generous watchdog turns a hang into a failure.
void runOnMain(boost::asio::awaitable<void> body);

template <class T>
T runOnMain(boost::asio::awaitable<T> body) {
    auto out = std::make_shared<std::optional<T>>();
    runOnMain(detail::storeResult(std::move(body), out));
    return std::move(**out);
}

// A one-way event for coroutines: wait() returns once open() has been called.
class Gate {
  public:
    void open();
    boost::asio::awaitable<void> wait();

  private:
    std::mutex mutex_;
    bool open_ = false;
    std::vector<Continuation<void>> waiters_;
};

// Polls `condition` until it holds or `limit` has passed; for waits on threads that have no
// event to wait for.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace platform::concurrency::test_support
