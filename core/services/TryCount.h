#pragma once

#include "platform/concurrency/Actor.h"

// A count of attempts. An actor: tryCount is touched on actor() only.
class TryCount {
  public:
    const platform::concurrency::Actor& actor() const { return actor_; }

    int tryCount = 0;

  private:
    platform::concurrency::Actor actor_;
};
