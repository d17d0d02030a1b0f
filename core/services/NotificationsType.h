#pragma once

// User notifications; an actor protocol. Its requirements are not used by these programs, so
// none are declared.
class NotificationsType {
  public:
    virtual ~NotificationsType() = default;
};
