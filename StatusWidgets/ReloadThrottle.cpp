/*
 * Decides under the mutex whether a request reloads now, is dropped or is put off, and acts on the
 * decision after unlocking. The reload and schedule functions may therefore call back into the
 * throttle without a deadlock; the clock function may not, as it runs under the lock.
 */
#include "StatusWidgets/ReloadThrottle.h"

using platform::concurrency::DispatchWorkItem;

ReloadThrottle::ReloadThrottle(Now now, Schedule schedule, Reload reload)
    : now_(std::move(now)), schedule_(std::move(schedule)), reload_(std::move(reload)) {}

void ReloadThrottle::request(bool force) {
    enum class Decision { reloadNow, skip, defer } decision;
    std::optional<DispatchWorkItem> deferred;
    Clock::duration delay{};
    {
        std::lock_guard lock(mutex_);
        const Clock::time_point now = now_();
        if (force) {
            if (pending_) pending_->cancel();
            pending_.reset();
            lastReload_ = now;
            decision = Decision::reloadNow;
        } else if (pending_) {
            decision = Decision::skip;  // the trailing reload covers this request
        } else if (!lastReload_ || now - *lastReload_ >= minimumInterval) {
            lastReload_ = now;
            decision = Decision::reloadNow;
        } else {
            // The rest of the interval: 0.5 seconds after the last reload, the delay is 1.5
            // seconds.
            delay =
                std::chrono::duration_cast<Clock::duration>(minimumInterval - (now - *lastReload_));
            // The item captures this, so the throttle must outlive any item still scheduled.
            pending_.emplace([this] { deferredReload(); });
            // A copy is needed because a forced request may reset pending_ once the lock is
            // released.
            deferred = pending_;
            decision = Decision::defer;
        }
    }
    if (decision == Decision::reloadNow) reload_();
    if (decision == Decision::defer) schedule_(*deferred, delay);
}

void ReloadThrottle::deferredReload() {
    {
        std::lock_guard lock(mutex_);
        pending_.reset();
        lastReload_ = now_();
    }
    reload_();
}

std::optional<ReloadThrottle::Clock::time_point> ReloadThrottle::lastReload() const {
    std::lock_guard lock(mutex_);
    return lastReload_;
}

bool ReloadThrottle::hasPendingReload() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value();
}
