#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>

#include "TestSupport.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/DispatchQueue.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "platform/concurrency/Task.h"
#include "tests/support/TestSupport.h"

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
            bmtest::waitFor([&] { return ran.load(); });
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
        if (!bmtest::waitFor([&] { return returned.load(); })) {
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

// An exception that escapes a handler posted straight to the main context, an actor or the pool
// is reported and the next handler runs: the process goes on.
TEST(RuntimeDeathTest, AnExceptionEscapingAHandlerIsReportedAndTheContextGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Reports come from whichever thread ran the handler; read them once every thread
            // is joined.
            char name[] = "/tmp/bm-runtime-report-XXXXXX";
            const int report = ::mkstemp(name);
            ::unlink(name);
            ::dup2(report, STDERR_FILENO);
            Actor actor;
            std::promise<void> actorWentOn;
            std::promise<void> poolWentOn;
            asio::post(actor.executor(), [] { throw std::runtime_error("actor boom"); });
            asio::post(actor.executor(), [&] { actorWentOn.set_value(); });
            asio::post(sharedPool(), [] { throw std::runtime_error("pool boom"); });
            actorWentOn.get_future().wait();
            for (unsigned i = 0; i < 2 * std::thread::hardware_concurrency() + 2; ++i) {
                asio::post(sharedPool(), [] {});  // every pool thread is still there
            }
            asio::post(sharedPool(), [&] { poolWentOn.set_value(); });
            poolWentOn.get_future().wait();
            bool mainWentOn = false;
            asio::post(mainContext(), [] { throw std::runtime_error("main boom"); });
            asio::post(mainContext(), [&] {
                mainWentOn = true;
                stopMain();
            });
            runMain();
            shutdown();
            std::string text(4096, '\0');
            text.resize(std::max<ssize_t>(0, ::pread(report, text.data(), text.size(), 0)));
            const bool reported =
                text.find("pool work failed: actor boom\n") != std::string::npos &&
                text.find("pool work failed: pool boom\n") != std::string::npos &&
                text.find("main actor work failed: main boom\n") != std::string::npos;
            std::exit(mainWentOn && reported ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// shutdown() stops the pool and joins its threads: work posted afterwards never runs, and a
// second call does nothing.
TEST(RuntimeDeathTest, ShutdownStopsAndJoinsThePool) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::promise<void> ran;
            asio::post(sharedPool(), [&] { ran.set_value(); });
            ran.get_future().wait();
            shutdown();
            std::atomic<bool> late{false};
            asio::post(sharedPool(), [&] { late = true; });
            std::this_thread::sleep_for(50ms);
            shutdown();
            std::exit(late.load() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
