#pragma once

// What the notification bus's processor hands its messages to; an actor protocol. Its
// requirements are not used by these programs, so none are declared.
class MessageConsumer {
  public:
    virtual ~MessageConsumer() = default;
};
