/*
 * Implements Gate, on which coroutines wait until it is opened. The mutex covers both the flag and
 * the waiter list, so a waiter either sees the open flag or is in the list that open() takes.
 */
#include "TestSupport.h"

#include <stdexcept>
#include <thread>

#include <boost/asio/steady_timer.hpp>

#include "platform/concurrency/Runtime.h"

namespace asio = boost::asio;

namespace platform::concurrency::test_support {

void Gate::open() {
    std::vector<Continuation<void>> waiters;
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        waiters.swap(waiters_);
    }
    // Resumed without the lock, as a resumed coroutine may use the gate again.
    for (auto& waiter : waiters)
        waiter.resume();
}

asio::awaitable<void> Gate::wait() {
    std::function<void(Continuation<void>)> registerWaiter = [this](Continuation<void> waiter) {
        std::unique_lock lock(mutex_);
        if (open_) {
            lock.unlock();
            waiter.resume();
        } else {
            waiters_.push_back(std::move(waiter));
        }
    };
    co_await withContinuation<void>(std::move(registerWaiter));
}

}  // namespace platform::concurrency::test_support
