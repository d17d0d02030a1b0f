#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Continuation.h"

namespace platform::concurrency {

// Accepted for the shape of the original interfaces; every task runs at the same priority.
enum class TaskPriority { high, medium, low, userInitiated, utility, background };

// Starts `body` on `executor` and forgets it. An exception that escapes the body is written to
// standard error as "detached task failed: <what>".
void detach(boost::asio::any_io_executor executor, boost::asio::awaitable<void> body,
            TaskPriority priority = TaskPriority::medium);
// The same for a coroutine function; the function object (and so a lambda's captures) lives
// until the coroutine ends.
void detach(boost::asio::any_io_executor executor,
            std::function<boost::asio::awaitable<void>()> makeBody,
            TaskPriority priority = TaskPriority::medium);

namespace detail {

// The untyped half of a Task: its strand, its cancellation and the coroutines awaiting it.
class TaskCore : public std::enable_shared_from_this<TaskCore> {
  public:
    explicit TaskCore(boost::asio::any_io_executor executor);
    virtual ~TaskCore() = default;

    void start(boost::asio::awaitable<void> body);
    void cancel();
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    bool isFinished() const;
    // Returns once the task has ended: with the exception that ended it, or null.
    boost::asio::awaitable<std::exception_ptr> waitUntilFinished();

  private:
    void finish(std::exception_ptr error);

    // A strand of the task's own over the executor it was given. Asio's cancellation signals
    // are not thread-safe, so the signal is only ever emitted on this strand, where the
    // coroutine also runs; a task that has hopped elsewhere sees the cancellation at its first
    // suspension point after it came back to its own executor.
    boost::asio::any_io_executor executor_;
    boost::asio::cancellation_signal signal_;
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    bool finished_ = false;
    std::exception_ptr error_;
    std::vector<Continuation<void>> waiters_;
};

}  // namespace detail

// A handle to a started task, as `Task {}` on the original platform: the task runs whether or
// not anybody keeps the handle. Copies refer to the same task.
template <class T>
class Task {
  public:
    Task(boost::asio::any_io_executor executor, boost::asio::awaitable<T> body,
         TaskPriority priority = TaskPriority::medium)
        : state_(std::make_shared<State>(std::move(executor))) {
        (void)priority;
        state_->start(run(state_, std::move(body)));
    }

    // Starts a coroutine function; the function object lives until the task ends.
    template <class F>
    requires std::is_invocable_r_v<boost::asio::awaitable<T>, F&> Task(
        boost::asio::any_io_executor executor, F makeBody,
        TaskPriority priority = TaskPriority::medium)
        : Task(std::move(executor), invoke(std::move(makeBody)), priority) {}

    // Callable from any thread. Suspension points of the task (sleepFor, continuations,
    // checkCancellation) then throw CancellationError.
    void cancel() const { state_->cancel(); }
    bool isCancelled() const { return state_->isCancelled(); }
    bool isFinished() const { return state_->isFinished(); }

    // The task's result, or its exception rethrown. Cancelling the awaiting coroutine ends
    // this wait (with CancellationError) but not the task.
    boost::asio::awaitable<T> value() const {
        auto state = state_;
        if (auto error = co_await state->waitUntilFinished()) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) {
            if constexpr (std::is_copy_constructible_v<T>) {
                co_return *state->result;
            } else {
                co_return std::move(*state->result);
            }
        }
    }

  private:
    struct State : detail::TaskCore {
        using TaskCore::TaskCore;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    };

    static boost::asio::awaitable<void> run(std::shared_ptr<State> state,
                                            boost::asio::awaitable<T> body) {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
        } else {
            state->result.emplace(co_await std::move(body));
        }
    }

    template <class F>
    static boost::asio::awaitable<T> invoke(F makeBody) {
        if constexpr (std::is_void_v<T>) {
            co_await makeBody();
        } else {
            co_return co_await makeBody();
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace platform::concurrency
