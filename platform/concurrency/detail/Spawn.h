#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

// The one place that starts coroutines: every co_spawn of the runtime is instantiated in
// Spawn.cpp, so that modules using tasks do not pay for it in each of their translation units.
namespace platform::concurrency::detail {

// Starts `body` as a coroutine of its own on `executor`. A cancellation emitted on `slot`'s
// signal (emit it on `executor`) reaches the body's suspension points; `done` runs on `executor`
// with whatever escaped the body, or null.
void spawn(boost::asio::any_io_executor executor, boost::asio::awaitable<void> body,
           boost::asio::cancellation_slot slot, std::function<void(std::exception_ptr)> done);

// Runs `body` as a coroutine of its own on `executor` and resumes the caller on the caller's
// executor when it ends, rethrowing what escaped. Cancelling the caller cancels the body.
boost::asio::awaitable<void> spawnAndWait(boost::asio::any_io_executor executor,
                                          boost::asio::awaitable<void> body);

// Writes the line "<what> failed: <description>" to standard error.
void reportEscapedException(std::string_view what, std::exception_ptr error) noexcept;

// Lets a typed piece run where only awaitable<void> travels; `out` is shared so that a piece
// finishing late never writes into a frame that is gone.
template <class T>
boost::asio::awaitable<void> storeResult(boost::asio::awaitable<T> piece,
                                         std::shared_ptr<std::optional<T>> out) {
    out->emplace(co_await std::move(piece));
}

}  // namespace platform::concurrency::detail
