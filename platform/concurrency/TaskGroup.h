#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Continuation.h"

namespace platform::concurrency {

namespace detail {

// The untyped half of a task group: starting children, cancelling them and waking whoever
// waits in next(). `mutex` also guards the typed results kept by TaskGroup::State.
class TaskGroupCore : public std::enable_shared_from_this<TaskGroupCore> {
  public:
    explicit TaskGroupCore(boost::asio::any_io_executor executor);
    virtual ~TaskGroupCore() = default;

    // Starts a child on a strand of its own over the group's executor.
    void launch(boost::asio::awaitable<void> child);
    void cancelAll();
    bool isCancelled() const;
    bool isEmpty() const;

    // Called by a child as its last step: `store` runs under the lock, then the waiters wake.
    void childFinished(const std::function<void()>& store);
    // Returns once `ready` (called under the lock) says so; `ready` is asked again after every
    // child that finishes. Throws CancellationError if the waiting coroutine is cancelled.
    boost::asio::awaitable<void> waitUntil(std::function<bool()> ready);

    mutable std::mutex mutex;
    std::size_t running = 0;    // started and not finished
    std::size_t collected = 0;  // finished and not taken by next() yet

  private:
    struct Child;
    static void cancelChild(std::shared_ptr<Child> child);

    boost::asio::any_io_executor executor_;
    bool cancelled_ = false;
    std::list<std::shared_ptr<Child>> children_;
    std::vector<Continuation<void>> waiters_;
};

}  // namespace detail

// A group of child tasks that run concurrently, on the shared pool or on a given executor, with
// the throwing-group behaviour of the original platform: next() yields results in the order the
// children finish and rethrows a child's exception in its place.
//
// The children share the group's state, so they may safely outlive the group object; a group
// destroyed with children still running cancels them. next() and waitForAll() are meant for
// the one coroutine that owns the group; cancelling that coroutine while it waits in them
// cancels the children too.
template <class T>
class TaskGroup {
  public:
    // A child's value for a TaskGroup<T>; true for each child of a TaskGroup<void>.
    using Next = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    // Children run on the shared pool.
    TaskGroup();
    explicit TaskGroup(boost::asio::any_io_executor executor)
        : state_(std::make_shared<State>(std::move(executor))) {}
    ~TaskGroup() {
        if (state_) state_->cancelAll();
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // A child added to a cancelled group starts cancelled.
    void addTask(boost::asio::awaitable<T> child) {
        {
            std::lock_guard lock(state_->mutex);
            ++state_->running;
        }
        state_->launch(runChild(state_, std::move(child)));
    }

    // A coroutine function; the function object lives until the child ends.
    template <class F>
    requires std::is_invocable_r_v<boost::asio::awaitable<T>, F&> void addTask(F makeChild) {
        addTask(invoke(std::move(makeChild)));
    }

    // The next child to finish: its value, or its exception rethrown. Empty (nullopt, or
    // false for TaskGroup<void>) once no child is left.
    boost::asio::awaitable<Next> next() {
        auto state = state_;
        auto outcome = co_await take(state);
        if (!outcome) co_return Next{};
        if (auto* error = std::get_if<std::exception_ptr>(&*outcome))
            std::rethrow_exception(*error);
        if constexpr (std::is_void_v<T>) {
            co_return true;
        } else {
            co_return std::move(std::get<Value>(*outcome));
        }
    }

    // Waits for every child; rethrows the first exception a child ended with, once all ended.
    boost::asio::awaitable<void> waitForAll() {
        auto state = state_;
        std::exception_ptr first;
        while (auto outcome = co_await take(state)) {
            auto* error = std::get_if<std::exception_ptr>(&*outcome);
            if (error && !first) first = *error;
        }
        if (first) std::rethrow_exception(first);
    }

    // Callable from any thread: sleeping children wake with CancellationError.
    void cancelAll() { state_->cancelAll(); }
    bool isCancelled() const { return state_->isCancelled(); }
    // True when no child is running or waiting to be collected.
    bool isEmpty() const { return state_->isEmpty(); }

  private:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Outcome = std::variant<Value, std::exception_ptr>;

    struct State : detail::TaskGroupCore {
        using TaskGroupCore::TaskGroupCore;
        std::deque<Outcome> results;  // in completion order, guarded by `mutex`
    };

    static boost::asio::awaitable<void> runChild(std::shared_ptr<State> state,
                                                 boost::asio::awaitable<T> child) {
        std::optional<Outcome> outcome;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(child);
                outcome.emplace(std::in_place_index<0>);
            } else {
                outcome.emplace(std::in_place_index<0>, co_await std::move(child));
            }
        } catch (...) {
            outcome.emplace(std::in_place_index<1>, std::current_exception());
        }
        state->childFinished([&] {
            state->results.push_back(std::move(*outcome));
            ++state->collected;
        });
    }

    static boost::asio::awaitable<std::optional<Outcome>> take(std::shared_ptr<State> state) {
        std::optional<Outcome> outcome;
        bool cancelled = false;
        std::function<bool()> ready = [&] {
            if (!state->results.empty()) {
                outcome.emplace(std::move(state->results.front()));
                state->results.pop_front();
                --state->collected;
                return true;
            }
            return state->running == 0;
        };
        try {
            co_await state->waitUntil(std::move(ready));
        } catch (const CancellationError&) {
            cancelled = true;
        }
        if (cancelled) {
            state->cancelAll();
            throw CancellationError();
        }
        co_return outcome;
    }

    template <class F>
    static boost::asio::awaitable<T> invoke(F makeChild) {
        if constexpr (std::is_void_v<T>) {
            co_await makeChild();
        } else {
            co_return co_await makeChild();
        }
    }

    std::shared_ptr<State> state_;
};

namespace detail {
boost::asio::any_io_executor sharedPoolExecutor();
}  // namespace detail

template <class T>
TaskGroup<T>::TaskGroup() : TaskGroup(detail::sharedPoolExecutor()) {}

}  // namespace platform::concurrency
