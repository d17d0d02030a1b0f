#pragma once

#include "platform/ui/observable/ObservableObject.h"

// The on-demand service; an observable object. Its requirements are not used by these
// programs, so none are declared.
class OnDemandManager : public platform::ui::ObservableObject {};
