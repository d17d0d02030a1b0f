/*
 * Starts coroutines, either detached or under a TaskCore that others can await. A core's body runs
 * on its strand, and its end calls finish(), which records the outcome under mutex_ and resumes
 * the continuations queued by waitUntilFinished(). The completion handler holds a reference to the
 * core, so start() needs an object already owned by a shared_ptr.
 */
#include "platform/concurrency/Task.h"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "platform/concurrency/detail/Spawn.h"

namespace asio = boost::asio;

namespace platform::concurrency {

namespace {

// A coroutine lambda reaches its captures through the lambda object, so makeBody is held by value
// in this frame.
asio::awaitable<void> callAndAwait(std::function<asio::awaitable<void>()> makeBody) {
    co_await makeBody();
}

}  // namespace

void detach(asio::any_io_executor executor, asio::awaitable<void> body, TaskPriority priority) {
    (void)priority;
    detail::spawn(std::move(executor), std::move(body), asio::cancellation_slot(),
                  [](std::exception_ptr error) {
                      if (error) detail::reportEscapedException("detached task", error);
                  });
}

void detach(asio::any_io_executor executor, std::function<asio::awaitable<void>()> makeBody,
            TaskPriority priority) {
    detach(std::move(executor), callAndAwait(std::move(makeBody)), priority);
}

namespace detail {

TaskCore::TaskCore(asio::any_io_executor executor) : executor_(asio::make_strand(executor)) {}

void TaskCore::start(asio::awaitable<void> body) {
    detail::spawn(executor_, std::move(body), signal_.slot(),
                  [self = shared_from_this()](std::exception_ptr error) { self->finish(error); });
}

void TaskCore::cancel() {
    // Only the first call posts the signal; isCancelled() turns true here, before the coroutine is
    // told.
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    // Emitting after the task ended is harmless: nothing is connected to the slot any more.
    asio::post(executor_, [self = shared_from_this()] {
        self->signal_.emit(asio::cancellation_type::terminal);
    });
}

bool TaskCore::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void TaskCore::finish(std::exception_ptr error) {
    std::vector<Continuation<void>> waiters;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        error_ = error;
        // Emptying the list here lets the waiters be resumed without mutex_, which each woken
        // coroutine locks to read error_.
        waiters.swap(waiters_);
    }
    for (auto& waiter : waiters)
        waiter.resume();
}

asio::awaitable<std::exception_ptr> TaskCore::waitUntilFinished() {
    auto self = shared_from_this();
    {
        std::lock_guard lock(mutex_);
        if (finished_) co_return error_;
    }
    // Registering under the lock that finish() takes means no wake-up can slip in between.
    std::function<void(Continuation<void>)> registerWaiter = [self](Continuation<void> waiter) {
        std::unique_lock lock(self->mutex_);
        // The task may have finished since the first check, with waiters_ already swapped out; a
        // waiter added now would never be resumed by finish().
        if (self->finished_) {
            lock.unlock();
            waiter.resume();
        } else {
            // A waiter cancelled meanwhile stays listed until finish(), where its resume() just
            // returns false.
            self->waiters_.push_back(std::move(waiter));
        }
    };
    co_await withContinuation<void>(std::move(registerWaiter));
    std::lock_guard lock(mutex_);
    co_return error_;
}

}  // namespace detail

}  // namespace platform::concurrency
