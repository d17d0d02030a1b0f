#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform::ui::graph {

// The time that animations, timers and tooltip delays run on, in seconds. Programs use the
// real clock (the main actor's timers); tests use a virtual one they advance by hand.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    // Runs `action` on the main actor after `delay` seconds; returns an id for cancel().
    virtual std::uint64_t schedule(double delay, std::function<void()> action) = 0;
    virtual void cancel(std::uint64_t id) = 0;
};

// Time stands still until advance(); due actions run in time order inside advance().
class VirtualClock final : public Clock {
  public:
    double now() const override { return now_; }
    std::uint64_t schedule(double delay, std::function<void()> action) override;
    void cancel(std::uint64_t id) override;
    // Moves time forward, running every action that falls due on the way at its own time.
    void advance(double seconds);
    std::size_t pendingCount() const { return pending_.size(); }

  private:
    struct Key {
        double due;
        std::uint64_t id;
        bool operator<(const Key& o) const { return due < o.due || (due == o.due && id < o.id); }
    };
    double now_ = 0;
    std::uint64_t nextId_ = 1;
    std::map<Key, std::function<void()>> pending_;
};

// Steady time, with actions on the main actor's io_context.
class RealClock final : public Clock {
  public:
    RealClock();
    ~RealClock() override;
    double now() const override;
    std::uint64_t schedule(double delay, std::function<void()> action) override;
    void cancel(std::uint64_t id) override;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::ui::graph
