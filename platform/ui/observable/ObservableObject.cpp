/*
 * Checks the calling thread before emitting objectWillChange_, so in debug builds a call off the
 * main thread aborts before any slot runs.
 */
#include "platform/ui/observable/ObservableObject.h"

#include "platform/concurrency/Runtime.h"

#include <cassert>

namespace platform::ui {

void ObservableObject::sendObjectWillChange() {
    assertMainActor();
    objectWillChange_.emit();
}

void ObservableObject::assertMainActor() {
    assert(platform::concurrency::isMainThread() &&
           "observable objects are changed on the main actor only");
}

}  // namespace platform::ui
