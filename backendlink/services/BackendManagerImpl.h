#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "backendlink/LocalAPIClient.h"
#include "backendlink/services/BackendManager.h"
#include "backendlink/services/BackendMessenger.h"
#include "backendlink/services/LoginProvider.h"
#include "core/model/nwk/Notify.h"
#include "core/services/Backoff.h"
#include "core/services/MessageProcessor.h"
#include "core/services/OnDemandManager.h"
#include "platform/combine/AnyCancellable.h"
#include "platform/combine/Subject.h"
#include "platform/concurrency/Task.h"
#include "platform/network/NWPathMonitor.h"
#include "platform/networkextension/NETunnelProviderManager.h"

// The app's backend manager, as the client core declares it; these programs create none. The
// credentials requirement is the app's to answer, so the class stays abstract in it.
//
// Teardown: the path monitor is cancelled first, then every subscription in array order, then
// the subscriptions are dropped and the fields released.
class BackendManagerImpl : public BackendManager, public BackendMessenger, public LoginProvider {
  public:
    BackendManagerImpl(std::shared_ptr<LocalAPIClient> localAPIClient,
                       platform::networkextension::NETunnelProviderManager manager,
                       std::shared_ptr<OnDemandManager> onDemandManager,
                       std::function<boost::asio::awaitable<void>(nwk::Notify)> notifier = {});
    ~BackendManagerImpl() override;

    const std::shared_ptr<LocalAPIClient> localAPIClient;
    platform::networkextension::NETunnelProviderManager manager;
    std::shared_ptr<OnDemandManager> onDemandManager;
    std::vector<platform::combine::AnyCancellable> observers;
    const std::function<boost::asio::awaitable<void>(nwk::Notify)> notifier;
    const std::shared_ptr<Backoff> watchNWKBusBackoff;
    const std::shared_ptr<Backoff> tunnelBackoff;
    std::shared_ptr<MessageProcessor> nwkBusMessageProcessor;
    std::optional<platform::network::NWPathMonitor> nwMonitor;
    platform::combine::CurrentValueSubject<bool> waitingForNetwork{false};
    platform::combine::CurrentValueSubject<bool> extensionCrashDetected{false};
    bool disableForPendingUpdate = false;
    std::function<boost::asio::awaitable<void>()> startTunnelAction;
    bool setRunningOnConnect = false;
    std::optional<platform::concurrency::Task<bool>> waitForConnectedTask;
};
