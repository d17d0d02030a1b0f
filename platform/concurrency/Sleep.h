#pragma once

#include <chrono>

#include <boost/asio/awaitable.hpp>

namespace platform::concurrency {

// Suspends the calling coroutine for `duration` on a timer of its own executor. Throws
// CancellationError at once when the surrounding task is (or gets) cancelled.
boost::asio::awaitable<void> sleepFor(std::chrono::steady_clock::duration duration);

}  // namespace platform::concurrency
