#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include "platform/concurrency/CancellableTimer.h"
#include "platform/concurrency/Continuation.h"

namespace platform::concurrency {

// Waits for a reply that `body` arranges through the continuation, racing it against a
// time-out: whichever comes first resumes the coroutine, the other is dropped. When the
// time-out wins, the coroutine throws what `onTimeout` returns (`onTimeout` runs only then);
// when the reply wins, the timer is cancelled.
template <class T>
boost::asio::awaitable<T> withTimeout(std::chrono::steady_clock::duration timeout,
                                      std::function<std::exception_ptr()> onTimeout,
                                      std::function<void(Continuation<T>)> body) {
    auto timer = std::make_shared<CancellableTimer>(co_await boost::asio::this_coro::executor);
    struct CancelOnExit {
        std::shared_ptr<CancellableTimer> timer;
        ~CancelOnExit() { timer->cancel(); }
    } cancelOnExit{timer};
    auto race = withContinuation<T>([timer, timeout, onTimeout = std::move(onTimeout),
                                     body = std::move(body)](Continuation<T> continuation) {
        timer->schedule(
            timeout, [continuation, onTimeout] { continuation.resumeThrowingLazily(onTimeout); });
        body(std::move(continuation));
    });
    if constexpr (std::is_void_v<T>) {
        co_await std::move(race);
    } else {
        co_return co_await std::move(race);
    }
}

}  // namespace platform::concurrency
