#pragma once

#include <memory>
#include <optional>
#include <type_traits>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>

#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/detail/Spawn.h"

namespace platform::concurrency {

// An actor: a strand on the shared pool. Work posted to its executor runs one piece at a time.
// As on the original platform actors are reentrant: a coroutine that suspends while on the
// actor does not hold it, so other work may run on the actor until it comes back.
class Actor {
  public:
    using Executor = boost::asio::strand<PoolExecutor>;

    Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    Executor executor() const { return strand_; }
    // True while the calling thread runs work of this actor.
    bool isCurrent() const;

  private:
    Executor strand_;
};

// Resumes the calling coroutine on `target`. The coroutine's own executor stays what it was:
// operations it starts later (timers, continuations) still complete there.
boost::asio::awaitable<void> hopTo(boost::asio::any_io_executor target);
boost::asio::awaitable<void> hopTo(const Actor& actor);
boost::asio::awaitable<void> hopToMain();

// Runs `piece` as a coroutine of its own on `target` and gives back its result (or rethrows
// its exception); the caller then continues on its own executor. Cancelling the caller
// cancels the piece.
template <class T>
boost::asio::awaitable<T> runOn(boost::asio::any_io_executor target,
                                boost::asio::awaitable<T> piece) {
    if constexpr (std::is_void_v<T>) {
        co_await detail::spawnAndWait(std::move(target), std::move(piece));
    } else {
        auto out = std::make_shared<std::optional<T>>();
        co_await detail::spawnAndWait(std::move(target),
                                      detail::storeResult(std::move(piece), out));
        co_return std::move(**out);
    }
}

template <class T>
boost::asio::awaitable<T> onActor(const Actor& actor, boost::asio::awaitable<T> piece) {
    return runOn(actor.executor(), std::move(piece));
}

}  // namespace platform::concurrency
