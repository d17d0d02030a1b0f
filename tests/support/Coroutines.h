#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/concurrency/Runtime.h"

// The one way tests run coroutines and the main actor: from the test's own thread, on the shared
// pool, on an actor or on the main actor, with this thread serving the main actor meanwhile.
namespace bmtest {

// Generous on purpose: it only turns a hanging test into a failure, and CI runs every test
// binary at once, under sanitizers.
inline constexpr std::chrono::seconds kMainActorWait{120};

// Runs a coroutine on the shared pool and waits for its result (or exception), without serving
// the main actor.
template <class T>
T runOnPool(boost::asio::awaitable<T> body) {
    auto future = boost::asio::co_spawn(platform::concurrency::sharedPool().get_executor(),
                                        std::move(body), boost::asio::use_future);
    return future.get();
}

// Serves the main actor on this thread until `done` holds (asked between turns of a few
// milliseconds) or the time is up. False when the time ran out.
bool serveMainUntil(const std::function<bool()>& done,
                    std::chrono::steady_clock::duration limit = kMainActorWait);

// Lets the main actor run what is queued on it now (a notification task, say) and returns.
void drainMain();

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

template <class T>
struct Outcome {
    std::optional<Stored<T>> result;
    std::exception_ptr failure;
    bool finished = false;  // main thread only
};

// Catches where the body ran, so that its executor lets go of the exception before the main
// thread sees it (the hand-over goes through the main context's queue).
template <class T>
boost::asio::awaitable<void> capture(boost::asio::awaitable<T> body,
                                     std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
            outcome->result.emplace(true);
        } else {
            outcome->result.emplace(co_await std::move(body));
        }
    } catch (...) {
        outcome->failure = std::current_exception();
    }
}

}  // namespace detail

// Runs `body` on `executor` (an actor's strand, the pool, the main actor) while this thread
// serves the main actor, and returns its result or rethrows its exception. Throws
// std::runtime_error when it does not end in time.
template <class T>
T runServingMain(boost::asio::any_io_executor executor, boost::asio::awaitable<T> body,
                 std::chrono::steady_clock::duration limit = kMainActorWait) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto done = [outcome](std::exception_ptr) {
        boost::asio::post(platform::concurrency::mainContext(), [outcome] {
            outcome->finished = true;
            platform::concurrency::stopMain();
        });
    };
    boost::asio::co_spawn(executor, detail::capture(std::move(body), outcome), done);
    if (!serveMainUntil([&] { return outcome->finished; }, limit))
        throw std::runtime_error("the coroutine did not end in time");
    if (outcome->failure) std::rethrow_exception(outcome->failure);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->result);
}

// Runs `body` on the main actor, this thread serving it.
template <class T>
T runOnMain(boost::asio::awaitable<T> body) {
    return runServingMain(platform::concurrency::mainExecutor(), std::move(body));
}

// Runs `body` on the shared pool while this thread serves the main actor.
template <class T>
T runWithMain(boost::asio::awaitable<T> body) {
    return runServingMain(platform::concurrency::sharedPool().get_executor(), std::move(body));
}

}  // namespace bmtest
