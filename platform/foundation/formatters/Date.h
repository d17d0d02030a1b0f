#pragma once

#include <compare>

namespace platform::foundation {

// A point in time as seconds since 2001-01-01 00:00:00 UTC (the reference date), in a double.
class Date {
  public:
    // Seconds between 1970-01-01 and the reference date.
    static constexpr double timeIntervalBetween1970AndReferenceDate = 978307200.0;

    // The reference date itself. Use now() for the current time.
    constexpr Date() = default;
    constexpr explicit Date(double timeIntervalSinceReferenceDate)
        : seconds_(timeIntervalSinceReferenceDate) {}

    // From CLOCK_REALTIME.
    static Date now();
    static constexpr Date fromTimeIntervalSince1970(double seconds) {
        return Date(seconds - timeIntervalBetween1970AndReferenceDate);
    }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const {
        return seconds_ + timeIntervalBetween1970AndReferenceDate;
    }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;

  private:
    double seconds_ = 0;
};

}  // namespace platform::foundation
