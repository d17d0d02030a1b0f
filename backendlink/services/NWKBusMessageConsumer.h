#pragma once

#include <memory>

#include "core/services/MessageConsumer.h"
#include "platform/concurrency/Actor.h"

class BackendManagerImpl;

// Consumes the notification bus for the backend manager. An actor: backendManager is touched on
// actor() only. It holds the manager weakly; releasing it drops the weak reference.
class NWKBusMessageConsumer : public MessageConsumer {
  public:
    NWKBusMessageConsumer(std::weak_ptr<BackendManagerImpl> backendManager, bool notifyCrewdrive)
        : backendManager(std::move(backendManager)), notifyCrewdrive(notifyCrewdrive) {}

    const platform::concurrency::Actor& actor() const { return actor_; }

    std::weak_ptr<BackendManagerImpl> backendManager;
    const bool notifyCrewdrive;

  private:
    platform::concurrency::Actor actor_;
};
