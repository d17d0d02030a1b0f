#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/concurrency/Runtime.h"

// Running coroutines from a test's own thread, on the shared pool, with or without this thread
// serving the main actor meanwhile.
namespace bmtest {

// Runs a coroutine on the shared pool and waits for its result (or exception).
template <class T>
T runOnPool(boost::asio::awaitable<T> body) {
    auto future = boost::asio::co_spawn(platform::concurrency::sharedPool().get_executor(),
                                        std::move(body), boost::asio::use_future);
    return future.get();
}

// Catches on the pool thread, so that the pool lets go of the exception before the main thread
// sees it (the hand-over then goes through the main context's queue).
template <class T>
boost::asio::awaitable<void> captureOutcome(
    boost::asio::awaitable<T> body,
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>& result,
    std::exception_ptr& failure) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
            result.emplace(true);
        } else {
            result.emplace(co_await std::move(body));
        }
    } catch (...) {
        failure = std::current_exception();
    }
}

// Runs a coroutine on the shared pool while the calling thread serves the main actor, and
// returns its result (or rethrows its exception) once it ended.
template <class T>
T runWithMain(boost::asio::awaitable<T> body) {
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    bool finished = false;
    auto done = [&](std::exception_ptr) {
        boost::asio::post(platform::concurrency::mainContext(), [&] {
            finished = true;
            platform::concurrency::stopMain();
        });
    };
    boost::asio::co_spawn(platform::concurrency::sharedPool().get_executor(),
                          captureOutcome(std::move(body), result, failure), done);
    while (!finished)
        platform::concurrency::runMain();
    if (failure) std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Lets the main actor run what is queued on it now (e.g. a notification task) and returns.
inline void drainMain() {
    bool done = false;
    boost::asio::post(platform::concurrency::mainContext(), [&] {
        done = true;
        platform::concurrency::stopMain();
    });
    while (!done)
        platform::concurrency::runMain();
}

}  // namespace bmtest
