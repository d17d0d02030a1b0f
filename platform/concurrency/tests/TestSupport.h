#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/Continuation.h"

namespace platform::concurrency::test_support {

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

}  // namespace platform::concurrency::test_support
