/*
 * Sets up the manager's fields from what the caller passes and, on destruction, stops the path
 * monitor and the subscriptions while those fields still exist.
 */
#include "backendlink/services/BackendManagerImpl.h"

BackendManagerImpl::BackendManagerImpl(
    std::shared_ptr<LocalAPIClient> localAPIClient,
    platform::networkextension::NETunnelProviderManager manager,
    std::shared_ptr<OnDemandManager> onDemandManager,
    std::function<boost::asio::awaitable<void>(nwk::Notify)> notifier)
    : localAPIClient(std::move(localAPIClient)),
      manager(std::move(manager)),
      onDemandManager(std::move(onDemandManager)),
      notifier(std::move(notifier)),
      watchNWKBusBackoff(std::make_shared<Backoff>("watchNWKBus", 30)),
      tunnelBackoff(std::make_shared<Backoff>("tunnel", 30)) {}

BackendManagerImpl::~BackendManagerImpl() {
    // The constructor leaves the monitor unset, so the optional can still be empty here.
    if (nwMonitor) nwMonitor->cancel();
    for (const auto& observer : observers)
        observer.cancel();
    observers.clear();
}
