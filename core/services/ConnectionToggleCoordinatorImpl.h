/*
 * Holds the state behind the connect toggle: the published configuration, the active interface and
 * the subscriptions, around a path monitor its creator supplies.
 */
#pragma once

#include <optional>
#include <unordered_set>

#include "core/model/ondemand/OnDemandModel.h"
#include "core/services/ConnectionToggleCoordinator.h"
#include "platform/combine/AnyCancellable.h"
#include "platform/combine/Subject.h"
#include "platform/network/NWPathMonitor.h"
#include "platform/ui/observable/Published.h"

// Releasing it releases its fields; the path monitor is not cancelled for it.
class ConnectionToggleCoordinatorImpl : public ConnectionToggleCoordinator {
  public:
    explicit ConnectionToggleCoordinatorImpl(platform::network::NWPathMonitor pathMonitor)
        : pathMonitor(std::move(pathMonitor)) {}

    // Takes the object while it is still being constructed; the ObservableObject base is already
    // built by then.
    platform::ui::Published<std::optional<OnDemandModel::Configuration>> onDemandConfiguration{
        *this, std::nullopt};
    std::optional<platform::network::NWInterface::InterfaceType> activeInterfaceType;
    platform::combine::PassthroughSubject<void> changeSubject;
    // Declared after changeSubject, so the subscriptions are released before it.
    std::unordered_set<platform::combine::AnyCancellable> observers;
    const platform::network::NWPathMonitor pathMonitor;
};
