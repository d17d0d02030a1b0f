/*
 * Holds each thread's current Adoption; a Scope restores the previous one on exit, so nested
 * scopes must end innermost first.
 */
#include "platform/ui/views/State.h"

namespace platform::ui::detail {

namespace {
thread_local Adoption* currentAdoption = nullptr;
}

Adoption* Adoption::current() { return currentAdoption; }

Adoption::Scope::Scope(Adoption* adoption) : previous_(currentAdoption) { currentAdoption = adoption; }

Adoption::Scope::~Scope() { currentAdoption = previous_; }

}  // namespace platform::ui::detail
