/*
 * Runs delayed actions in two ways: VirtualClock keeps them in a map ordered by due time and runs
 * them inside advance(), while RealClock gives each one a timer on the main context. Ids start at
 * 1, and cancelling one that has run or is unknown does nothing.
 */
#include "platform/ui/graph/Clock.h"

#include <chrono>
#include <unordered_map>

#include <boost/asio/steady_timer.hpp>

#include "platform/concurrency/Runtime.h"

namespace platform::ui::graph {

std::uint64_t VirtualClock::schedule(double delay, std::function<void()> action) {
    const std::uint64_t id = nextId_++;
    pending_.emplace(Key{now_ + std::max(0.0, delay), id}, std::move(action));
    return id;
}

void VirtualClock::cancel(std::uint64_t id) {
    std::erase_if(pending_, [id](const auto& entry) { return entry.first.id == id; });
}

void VirtualClock::advance(double seconds) {
    const double end = now_ + std::max(0.0, seconds);
    while (!pending_.empty() && pending_.begin()->first.due <= end + 1e-12) {
        // Taken out before it runs, so the action may schedule or cancel freely. One that
        // schedules itself again every 0.25 seconds runs four times in advance(1).
        auto node = pending_.extract(pending_.begin());
        now_ = std::max(now_, node.key().due);
        node.mapped()();
    }
    now_ = end;
}

struct RealClock::State {
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, std::shared_ptr<boost::asio::steady_timer>> timers;
};

RealClock::RealClock() : state_(std::make_shared<State>()) {}

RealClock::~RealClock() {
    for (auto& [id, timer] : state_->timers) timer->cancel();
}

double RealClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::uint64_t RealClock::schedule(double delay, std::function<void()> action) {
    const std::uint64_t id = state_->nextId++;
    auto timer = std::make_shared<boost::asio::steady_timer>(concurrency::mainContext());
    timer->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::max(0.0, delay))));
    state_->timers.emplace(id, timer);
    std::weak_ptr<State> weak = state_;
    timer->async_wait([weak, id, action = std::move(action)](const boost::system::error_code& error) {
        const auto state = weak.lock();
        if (!state || error) return;
        // A cancel() can come when the timer has expired and this handler is already queued
        // without an error; the missing entry then stops the action.
        if (state->timers.erase(id) == 0) return;
        action();
    });
    return id;
}

void RealClock::cancel(std::uint64_t id) {
    if (const auto it = state_->timers.find(id); it != state_->timers.end()) {
        it->second->cancel();
        state_->timers.erase(it);
    }
}

}  // namespace platform::ui::graph
