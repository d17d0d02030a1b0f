#include "platform/concurrency/CancellableTimer.h"

#include <cstdint>
#include <mutex>

#include <boost/asio/steady_timer.hpp>

#include "platform/concurrency/detail/Spawn.h"

namespace asio = boost::asio;

namespace platform::concurrency {

// Every use of the Asio timer object happens under `mutex`, because a steady_timer is not safe
// to use from two threads at once. The generation decides, under the same lock, whether a timer
// that fired is still the current one: cancel() and schedule() move it on, so a function whose
// timer was replaced or cancelled can no longer start.
struct CancellableTimer::State {
    explicit State(asio::any_io_executor e) : executor(std::move(e)) {}

    asio::any_io_executor executor;
    mutable std::mutex mutex;
    std::uint64_t generation = 0;
    std::shared_ptr<asio::steady_timer> timer;

    void cancelLocked() {
        ++generation;
        if (timer) {
            timer->cancel();
            timer.reset();
        }
    }
};

CancellableTimer::CancellableTimer(asio::any_io_executor executor)
    : state_(std::make_shared<State>(std::move(executor))) {}

CancellableTimer::~CancellableTimer() {
    cancel();
}

void CancellableTimer::schedule(std::chrono::steady_clock::duration delay,
                                std::function<void()> function) {
    std::lock_guard lock(state_->mutex);
    state_->cancelLocked();
    auto generation = state_->generation;
    auto timer = std::make_shared<asio::steady_timer>(state_->executor, delay);
    state_->timer = timer;
    // The handler keeps the timer and the state alive until it has run.
    timer->async_wait([state = state_, timer, generation,
                       function = std::move(function)](const boost::system::error_code& error) {
        if (error) return;
        {
            std::lock_guard lock(state->mutex);
            if (state->generation != generation) return;
            state->timer.reset();
        }
        try {
            function();
        } catch (...) {
            detail::reportEscapedException("scheduled timer function", std::current_exception());
        }
    });
}

void CancellableTimer::cancel() {
    std::lock_guard lock(state_->mutex);
    state_->cancelLocked();
}

bool CancellableTimer::isScheduled() const {
    std::lock_guard lock(state_->mutex);
    return state_->timer != nullptr;
}

}  // namespace platform::concurrency
