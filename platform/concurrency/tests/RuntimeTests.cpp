#include <atomic>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/DispatchQueue.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "platform/concurrency/Task.h"

namespace asio = boost::asio;
using namespace platform::concurrency;
using namespace std::chrono_literals;

TEST(Runtime, RunMainCanBeStoppedFromAnotherThreadAndRunAgain) {
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> ran{false};
        bool onMain = false;
        DispatchQueue::main().async([&] {
            onMain = isMainThread();
            ran = true;
        });
        std::thread stopper([&] {
            test_support::eventually([&] { return ran.load(); });
            stopMain();
        });
        runMain();
        stopper.join();
        EXPECT_TRUE(ran.load()) << "round " << round;
        EXPECT_TRUE(onMain);
    }
    EXPECT_TRUE(isMainThread());
    std::atomic<bool> poolIsMain{true};
    std::promise<void> checked;
    DispatchQueue::global().async([&] {
        poolIsMain = isMainThread();
        checked.set_value();
    });
    checked.get_future().wait();
    EXPECT_FALSE(poolIsMain.load());
}

TEST(Runtime, AStopBeforeRunMainMakesItReturnAtOnce) {
    std::atomic<bool> returned{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        if (!test_support::eventually([&] { return returned.load(); })) {
            rescued = true;
            stopMain();
        }
    });
    stopMain();
    runMain();
    returned = true;
    watchdog.join();
    // Only the early stop may have ended the loop, not the watchdog.
    EXPECT_FALSE(rescued.load());
}

TEST(Runtime, RunMainRefusesToRunTwice) {
    bool refused = false;
    DispatchQueue::main().async([&] {
        try {
            runMain();
        } catch (const std::logic_error&) {
            refused = true;
        }
        stopMain();
    });
    runMain();
    EXPECT_TRUE(refused);
}

// A process that still has sleeping tasks on the pool and on the main actor exits cleanly:
// the pool is stopped and joined at exit without waiting for them.
TEST(RuntimeDeathTest, TheProcessExitsWithWorkStillPending) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Actor actor;
            detach(actor.executor(), sleepFor(1h));
            detach(sharedPool().get_executor(), sleepFor(1h));
            detach(mainExecutor(), [&]() -> asio::awaitable<void> {
                co_await onActor(actor, sleepFor(1ms));
                stopMain();
                co_await sleepFor(1h);
            });
            runMain();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
