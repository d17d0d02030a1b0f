/*
 * Checks the order in which destroying a backend manager cancels its work, and how the credential
 * fetchers and the bus consumer reach a manager. A concrete subclass supplies the one pure virtual
 * method. Inner scopes end the manager's life at a known point, so the expectations can read what
 * the cancel handlers left in outer locals.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backendlink/services/BackendCredentialFetcher.h"
#include "backendlink/services/BackendCredentialFetcherWithBackoff.h"
#include "backendlink/services/BackendManagerImpl.h"
#include "backendlink/services/NWKBusMessageConsumer.h"
#include "tests/support/Coroutines.h"

namespace {

class OnDemandStandIn : public OnDemandManager {};

// The credentials requirement is the app's; here it answers fixed test values.
class TestManager final : public BackendManagerImpl {
  public:
    TestManager()
        : BackendManagerImpl(nullptr, {}, std::make_shared<OnDemandStandIn>()) {}
    boost::asio::awaitable<LocalAPICredentials> localAPICredentials() override {
        co_return LocalAPICredentials{"41112", "test-token"};
    }
};

TEST(BackendManagerTeardown, MonitorFirstThenSubscriptionsInArrayOrder) {
    std::vector<std::string> events;
    // Lives outside the scope so that handlers and the final check can query it; this relies on
    // the copy in nwMonitor sharing its cancelled state.
    platform::network::NWPathMonitor monitor;
    {
        TestManager manager;
        manager.nwMonitor = monitor;
        for (const char* name : {"first", "second", "third"}) {
            manager.observers.emplace_back([&events, &monitor, name] {
                events.push_back(std::string(name) +
                                 (monitor.isCancelled() ? " after monitor" : " before monitor"));
            });
        }
        // A copy held elsewhere must not keep a subscription alive past the teardown.
        auto outside = manager.observers[1];
        // Recorded last in the scope, so a handler that ran before destruction would appear ahead
        // of it.
        events.push_back("teardown");
        (void)outside;
    }
    EXPECT_TRUE(monitor.isCancelled());
    EXPECT_EQ(events, (std::vector<std::string>{"teardown", "first after monitor",
                                                "second after monitor", "third after monitor"}));
}

TEST(BackendManagerTeardown, WithoutAMonitorSubscriptionsStillGo) {
    int cancelled = 0;
    {
        TestManager manager;
        manager.observers.emplace_back([&] { ++cancelled; });
    }
    // Exactly one: the empty nwMonitor does not stop the loop, and the handler does not run twice.
    EXPECT_EQ(cancelled, 1);
}

TEST(BackendServices, FetchersAskTheMessengerAndTheConsumerHoldsItsManagerWeakly) {
    auto manager = std::make_shared<TestManager>();
    BackendCredentialFetcher fetcher(manager);
    BackendCredentialFetcherWithBackoff withBackoff(manager);
    EXPECT_EQ(bmtest::runOnPool(fetcher.getCredentials()).token, "test-token");
    EXPECT_EQ(bmtest::runOnPool(withBackoff.getCredentials()).port, "41112");

    std::weak_ptr<BackendManagerImpl> weak = manager;
    NWKBusMessageConsumer consumer(weak, true);
    // The local shared_ptr still owns the manager here, so lock() can succeed.
    EXPECT_EQ(consumer.backendManager.lock(), manager);
}

}  // namespace
