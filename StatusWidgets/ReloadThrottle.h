#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/concurrency/DispatchWorkItem.h"

// At most one unforced timeline reload per interval: a burst becomes one reload at once plus one
// trailing reload when the interval has passed. A forced request cancels the trailing reload and
// reloads at once. The clock, the scheduling of the trailing reload and the reload itself are
// given, so that the decisions can be driven step by step.
class ReloadThrottle {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    using Schedule = std::function<void(const platform::concurrency::DispatchWorkItem& item,
                                        Clock::duration delay)>;
    using Reload = std::function<void()>;

    static constexpr std::chrono::duration<double> minimumInterval{2.0};

    ReloadThrottle(Now now, Schedule schedule, Reload reload);

    void request(bool force);

    std::optional<Clock::time_point> lastReload() const;
    bool hasPendingReload() const;

  private:
    void deferredReload();

    Now now_;
    Schedule schedule_;
    Reload reload_;
    mutable std::mutex mutex_;
    std::optional<Clock::time_point> lastReload_;
    std::optional<platform::concurrency::DispatchWorkItem> pending_;
};
