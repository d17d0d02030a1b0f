#pragma once

#include "platform/ui/observable/Signal.h"

namespace platform::ui {

// Base of the objects that views observe. objectWillChange is emitted before any published
// field changes (the view layer schedules one re-render per batch of such signals). Observable
// objects live on the main actor: changes from another thread are a programming error, caught by
// an assertion in debug builds.
class ObservableObject {
  public:
    ObservableObject() = default;
    virtual ~ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;

    Signal<>& objectWillChange() { return objectWillChange_; }

    // For changes to state that is not a Published field but that views show.
    void sendObjectWillChange();

    // Aborts in debug builds when called off the main actor.
    static void assertMainActor();

  private:
    Signal<> objectWillChange_;
};

}  // namespace platform::ui
