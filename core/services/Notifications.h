#pragma once

#include "core/services/NotificationsType.h"
#include "platform/concurrency/Actor.h"

// An actor: its state is touched on actor() only.
class Notifications : public NotificationsType {
  public:
    const platform::concurrency::Actor& actor() const { return actor_; }

    bool loggedNotificationAuthorizationFailure = false;

  private:
    platform::concurrency::Actor actor_;
};
