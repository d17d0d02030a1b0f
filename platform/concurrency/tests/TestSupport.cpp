#include "TestSupport.h"

#include <stdexcept>
#include <thread>

#include <boost/asio/steady_timer.hpp>

#include "platform/concurrency/Runtime.h"

namespace asio = boost::asio;

namespace platform::concurrency::test_support {

namespace {

struct Outcome {
    bool finished = false;
    std::exception_ptr error;
};

}  // namespace

void runOnMain(asio::awaitable<void> body) {
    auto outcome = std::make_shared<Outcome>();
    detail::spawn(mainExecutor(), std::move(body), asio::cancellation_slot(),
                  [outcome](std::exception_ptr error) {
                      outcome->finished = true;
                      outcome->error = error;
                      stopMain();
                  });
    asio::steady_timer watchdog(mainContext(), std::chrono::seconds(60));
    watchdog.async_wait([](const boost::system::error_code& error) {
        if (!error) stopMain();
    });
    runMain();
    watchdog.cancel();
    if (!outcome->finished)
        throw std::runtime_error("the main actor's work did not finish in time");
    if (outcome->error) std::rethrow_exception(outcome->error);
}

void Gate::open() {
    std::vector<Continuation<void>> waiters;
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        waiters.swap(waiters_);
    }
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

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace platform::concurrency::test_support
