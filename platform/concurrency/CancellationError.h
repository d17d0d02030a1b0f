#pragma once

#include <exception>

#include <boost/asio/awaitable.hpp>

namespace platform::concurrency {

// Thrown at a suspension point of a task that has been cancelled.
class CancellationError : public std::exception {
  public:
    const char* what() const noexcept override;
};

// Throws CancellationError when the calling coroutine's task has been cancelled.
boost::asio::awaitable<void> checkCancellation();

// Whether the calling coroutine's task has been cancelled.
boost::asio::awaitable<bool> isTaskCancelled();

}  // namespace platform::concurrency
