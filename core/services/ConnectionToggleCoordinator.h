#pragma once

#include "platform/ui/observable/ObservableObject.h"

// The connect toggle's coordinator; an observable object with the standard change publisher.
// Its requirements are not used by these programs, so none are declared.
class ConnectionToggleCoordinator : public platform::ui::ObservableObject {};
