#pragma once

#include <optional>
#include <string>

#include "platform/concurrency/Actor.h"
#include "platform/foundation/formatters/Date.h"

// The state of a retry back-off. An actor: the mutable fields are touched on actor() only.
class Backoff {
  public:
    Backoff(std::string name, double maxBackoffSeconds)
        : name(std::move(name)), maxBackoffSeconds(maxBackoffSeconds) {}

    const platform::concurrency::Actor& actor() const { return actor_; }

    const std::string name;
    const double maxBackoffSeconds;
    std::optional<platform::foundation::Date> lastExecutionDate;
    unsigned attempt = 0;
    double factor = 1;

  private:
    platform::concurrency::Actor actor_;
};
