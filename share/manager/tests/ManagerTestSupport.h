#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>

#include "platform/concurrency/Runtime.h"

namespace managertest {

// Generous: CI runs every test binary at once, under sanitizers.
inline constexpr auto kWait = std::chrono::seconds(60);

// Serves the main actor on the calling thread until `done` holds (checked on this thread
// between short turns), or the time is up. False when the time ran out.
inline bool serveMainUntil(const std::function<bool()>& done,
                           std::chrono::steady_clock::duration limit = kWait) {
    namespace concurrency = platform::concurrency;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        boost::asio::steady_timer turn(concurrency::mainContext(), std::chrono::milliseconds(5));
        turn.async_wait([](const boost::system::error_code&) { concurrency::stopMain(); });
        concurrency::runMain();
    }
    return true;
}

// Runs `body` on `executor` while this thread serves the main actor; gives back its result or
// rethrows its exception.
template <class T>
T runServingMain(boost::asio::any_io_executor executor, boost::asio::awaitable<T> body) {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    auto result = std::make_shared<std::optional<Stored>>();
    auto failure = std::make_shared<std::exception_ptr>();
    auto finished = std::make_shared<bool>(false);
    // Hands the outcome over on the main actor, the thread that reads it.
    auto deliver = [result, failure, finished](std::exception_ptr error, auto... value) {
        boost::asio::post(platform::concurrency::mainContext(),
                          [result, failure, finished, error, value...]() mutable {
                              *failure = error;
                              if constexpr (sizeof...(value) == 0) {
                                  if (!error) result->emplace(true);
                              } else {
                                  if (!error) result->emplace(std::move(value)...);
                              }
                              *finished = true;
                          });
    };
    boost::asio::co_spawn(executor, std::move(body), deliver);
    if (!serveMainUntil([&] { return *finished; })) throw std::runtime_error("timed out");
    if (*failure) std::rethrow_exception(*failure);
    if constexpr (!std::is_void_v<T>) return std::move(**result);
}

template <class T>
T runOnMain(boost::asio::awaitable<T> body) {
    return runServingMain(platform::concurrency::mainExecutor(), std::move(body));
}

}  // namespace managertest
