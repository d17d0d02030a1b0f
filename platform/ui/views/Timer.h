#pragma once

namespace platform::ui {

// Timer.publish(every:on:in:).autoconnect(): ticks every `interval` seconds on the view
// graph's clock while a view receiving it (onReceive) is on screen.
class TimerPublisher {
  public:
    explicit TimerPublisher(double interval) : interval_(interval) {}
    double interval() const { return interval_; }
    friend bool operator==(const TimerPublisher&, const TimerPublisher&) = default;

  private:
    double interval_;
};

struct Timer {
    static TimerPublisher publish(double every) { return TimerPublisher(every); }
};

}  // namespace platform::ui
