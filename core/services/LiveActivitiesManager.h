/*
 * Gives callers an actor to run on and keeps nothing else.
 */
#pragma once

#include "platform/concurrency/Actor.h"

// An actor without state.
class LiveActivitiesManager {
  public:
    const platform::concurrency::Actor& actor() const { return actor_; }

  private:
    platform::concurrency::Actor actor_;
};
