#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace platform::concurrency {

// What a coroutine waiting in withContinuation gets when every handle of its continuation was
// dropped without a resume: it neither hangs nor leaks its frame.
class ContinuationDropped : public std::exception {
  public:
    const char* what() const noexcept override;
};

namespace detail {

// The waiting coroutine's side: its completion handler and executor (Continuation.cpp).
class ContinuationCore;

std::shared_ptr<ContinuationCore> makeContinuationCore();
// Exactly once: claiming is one atomic exchange on a single flag, so of all the threads that
// race to resume (a reply, a time-out, a cancellation, the last handle going away) exactly one
// sees `false` come back and wins; the others are told `false` and touch nothing else. Only
// the winner then stores the result and posts the waiting handler to its executor, so the
// handler is taken and invoked once.
bool claimContinuation(ContinuationCore& core) noexcept;
bool isContinuationClaimed(const ContinuationCore& core) noexcept;
// Only for the one caller whose claim succeeded.
void finishContinuation(ContinuationCore& core, std::exception_ptr error) noexcept;
// Suspends the calling coroutine, runs `start` (which hands out the continuation) and comes back
// on the coroutine's own executor when the continuation is resumed or the coroutine cancelled.
boost::asio::awaitable<void> suspendContinuation(std::shared_ptr<ContinuationCore> core,
                                                 std::function<void()> start);

template <class T>
struct ContinuationState {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::shared_ptr<ContinuationCore> core = makeContinuationCore();
    std::optional<Stored> value;  // written by the winner before it posts the completion
};

// Held by the user's handles only (the runtime holds the state directly), so that its end
// means nobody is left who could resume.
template <class T>
struct ContinuationOwner {
    explicit ContinuationOwner(std::shared_ptr<ContinuationState<T>> s) : state(std::move(s)) {}
    ~ContinuationOwner() {
        if (claimContinuation(*state->core)) {
            finishContinuation(*state->core, std::make_exception_ptr(ContinuationDropped()));
        }
    }
    ContinuationOwner(const ContinuationOwner&) = delete;
    ContinuationOwner& operator=(const ContinuationOwner&) = delete;

    std::shared_ptr<ContinuationState<T>> state;
};

template <class T>
class ContinuationBase {
  public:
    // Ends the wait by throwing `error` in the waiting coroutine. False when it already ended.
    bool resumeThrowing(std::exception_ptr error) const {
        if (!claimContinuation(core())) return false;
        finishContinuation(core(), std::move(error));
        return true;
    }

    template <class E>
    requires std::derived_from<std::decay_t<E>, std::exception>
    bool resumeThrowing(E&& error) const {
        if (!claimContinuation(core())) return false;
        finishContinuation(core(), std::make_exception_ptr(std::forward<E>(error)));
        return true;
    }

    // Claims first and only then asks `makeError` for the exception, so a loser of a race
    // (say a time-out that fires as the reply arrives) never runs it.
    template <class F>
    requires std::is_invocable_r_v<std::exception_ptr, F&>
    bool resumeThrowingLazily(F&& makeError) const {
        if (!claimContinuation(core())) return false;
        std::exception_ptr error;
        try {
            error = makeError();
        } catch (...) {
            error = std::current_exception();
        }
        finishContinuation(core(), std::move(error));
        return true;
    }

    // True once anything (a resume, a cancellation) has ended the wait.
    bool isResumed() const { return isContinuationClaimed(core()); }

  protected:
    explicit ContinuationBase(std::shared_ptr<ContinuationOwner<T>> owner)
        : owner_(std::move(owner)) {}
    ContinuationCore& core() const { return *owner_->state->core; }
    ContinuationState<T>& state() const { return *owner_->state; }

  private:
    std::shared_ptr<ContinuationOwner<T>> owner_;
};

}  // namespace detail

// A one-shot continuation: a copyable handle that ends a coroutine's wait in withContinuation.
// It may be resumed from any thread; the first resume wins and later ones return false.
template <class T>
class Continuation : public detail::ContinuationBase<T> {
  public:
    explicit Continuation(std::shared_ptr<detail::ContinuationOwner<T>> owner)
        : detail::ContinuationBase<T>(std::move(owner)) {}

    bool resume(T value) const {
        if (!detail::claimContinuation(this->core())) return false;
        std::exception_ptr error;
        try {
            this->state().value.emplace(std::move(value));
        } catch (...) {
            error = std::current_exception();  // the waiter must still wake
        }
        detail::finishContinuation(this->core(), std::move(error));
        return true;
    }
};

template <>
class Continuation<void> : public detail::ContinuationBase<void> {
  public:
    explicit Continuation(std::shared_ptr<detail::ContinuationOwner<void>> owner)
        : detail::ContinuationBase<void>(std::move(owner)) {}

    bool resume() const {
        if (!detail::claimContinuation(core())) return false;
        detail::finishContinuation(core(), nullptr);
        return true;
    }
};

namespace detail {

// Hands the body its continuation. (A named type rather than a lambda: g++ 12 destroys a
// lambda that is written inside a co_await expression twice.)
template <class T>
struct ContinuationStart {
    std::shared_ptr<ContinuationState<T>> state;
    std::function<void(Continuation<T>)> body;

    void operator()() const {
        // Our own reference keeps a body that throws from reading as a dropped continuation.
        auto owner = std::make_shared<ContinuationOwner<T>>(state);
        try {
            body(Continuation<T>(owner));
        } catch (...) {
            if (claimContinuation(*state->core)) {
                finishContinuation(*state->core, std::current_exception());
            }
        }
    }
};

}  // namespace detail

// Bridges a callback interface into a coroutine. `body` runs at once and hands the
// continuation to whoever will call back; the coroutine resumes on its own executor with the
// value (or exception) of the first resume. Cancelling the coroutine ends the wait with
// CancellationError at once; a body that throws ends it with that exception; dropping every
// handle without a resume ends it with ContinuationDropped.
template <class T>
boost::asio::awaitable<T> withContinuation(std::function<void(Continuation<T>)> body) {
    auto state = std::make_shared<detail::ContinuationState<T>>();
    std::function<void()> start = detail::ContinuationStart<T>{state, std::move(body)};
    co_await detail::suspendContinuation(state->core, std::move(start));
    if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
}

}  // namespace platform::concurrency
