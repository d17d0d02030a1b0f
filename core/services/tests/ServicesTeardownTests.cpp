/*
 * Checks what the release of a service does to the things it holds: tasks and a path monitor go
 * on, subscriptions end. Each test builds its services in an inner block and, once they are gone,
 * looks at handles and counters kept outside it.
 */
#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "core/services/ConnectionToggleCoordinatorImpl.h"
#include "core/services/MessageProcessor.h"
#include "core/services/OnDemandManagerImpl.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "tests/support/TestSupport.h"

namespace {

class NoConsumer : public MessageConsumer {};

// A task that runs until cancelled and says whether it saw the cancellation.
struct LongTask {
    // Shared with the running coroutine, so the flags stay valid even if the test returns early
    // and this struct is gone.
    std::shared_ptr<std::atomic<bool>> started = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    platform::concurrency::Task<void> start() {
        auto s = started;
        auto e = ended;
        return platform::concurrency::Task<void>(
            platform::concurrency::sharedPool().get_executor(),
            [s, e]() -> boost::asio::awaitable<void> {
                s->store(true);
                // Cancellation ends the sleep with an exception, which is swallowed so that ended
                // is set. The 60 seconds far exceed the test's length, so an early ended means the
                // sleep was cut short.
                try {
                    co_await platform::concurrency::sleepFor(std::chrono::seconds(60));
                } catch (...) {
                }
                e->store(true);
            });
    }
};

TEST(ServicesTeardown, ProcessorAndOnDemandManagerLeaveTheirTasksRunning) {
    LongTask poll;
    LongTask update;
    auto pollHandle = poll.start();
    auto updateHandle = update.start();
    {
        MessageProcessor processor(std::make_shared<NoConsumer>(), MessageReader::create());
        processor.pollTask = pollHandle;
        OnDemandManagerImpl manager(OnDemandModel::Configuration{});
        manager.updateTask = updateHandle;
        // Both tasks must be inside their bodies before the services go; otherwise an unset ended
        // flag would prove nothing.
        ASSERT_TRUE(bmtest::waitFor([&] { return poll.started->load() && update.started->load(); }));
    }
    // Released without a cancellation: the tasks go on until someone cancels them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(poll.ended->load());
    EXPECT_FALSE(update.ended->load());
    // The outer handles still reach the tasks whose handles the services held, and cancelling here
    // keeps them from sleeping on after the test.
    pollHandle.cancel();
    updateHandle.cancel();
    EXPECT_TRUE(bmtest::waitFor([&] { return poll.ended->load() && update.ended->load(); }));
}

TEST(ServicesTeardown, ToggleCoordinatorDoesNotCancelItsPathMonitor) {
    platform::network::NWPathMonitor monitor;
    int cancelled = 0;
    {
        ConnectionToggleCoordinatorImpl coordinator(monitor);
        // The closure runs when the block ends, so the counter it refers to is declared outside.
        coordinator.observers.insert(platform::combine::AnyCancellable([&] { ++cancelled; }));
    }
    EXPECT_FALSE(monitor.isCancelled());
    // Its subscriptions go with it, as any released subscription does.
    EXPECT_EQ(cancelled, 1);
}

}  // namespace
