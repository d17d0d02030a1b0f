/*
 * Checks how a coroutine moves between executors. hopTo and hopToMain resume the calling coroutine
 * somewhere else, while onActor and runOn run a separate child coroutine there and hand its result
 * or exception back to the caller. The test bodies go through runOnMain, so main is the home
 * executor the checks compare against, and locals captured by reference are read again only after
 * it has returned.
 */
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/DispatchQueue.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "platform/concurrency/Task.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

namespace asio = boost::asio;
using namespace platform::concurrency;
using bmtest::runOnMain;
using namespace std::chrono_literals;

TEST(Hops, ResumeOnTheTargetExecutor) {
    // Two actors, so that each hop can be checked both for arriving at the new one and for having
    // left the old one.
    Actor first;
    Actor second;
    DispatchQueue serial("hops");
    runOnMain([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(isMainThread());
        co_await hopTo(first);
        EXPECT_TRUE(first.isCurrent());
        EXPECT_FALSE(second.isCurrent());
        EXPECT_FALSE(isMainThread());
        EXPECT_FALSE(mainExecutor().running_in_this_thread());
        co_await hopTo(second.executor());
        EXPECT_TRUE(second.isCurrent());
        EXPECT_FALSE(first.isCurrent());
        // Work for the serial queue is expected on a pool thread, which is why the check below
        // asks the pool and not the queue.
        co_await hopTo(serial.executor());
        EXPECT_FALSE(second.isCurrent());
        EXPECT_TRUE(sharedPool().get_executor().running_in_this_thread());
        co_await hopToMain();
        EXPECT_TRUE(isMainThread());
        EXPECT_TRUE(mainExecutor().running_in_this_thread());
        EXPECT_FALSE(first.isCurrent());
    }());
}

// Hopping does not change the coroutine's own executor: what it starts after a hop still
// completes at home.
TEST(Hops, OwnOperationsCompleteAtHomeAfterAHop) {
    Actor actor;
    runOnMain([&]() -> asio::awaitable<void> {
        co_await hopTo(actor);
        EXPECT_TRUE(actor.isCurrent());
        // The sleep completes on the coroutine's own executor, main, so awaiting it also undoes
        // the hop to the actor.
        co_await sleepFor(1ms);
        EXPECT_TRUE(isMainThread());
        EXPECT_FALSE(actor.isCurrent());
    }());
}

// Work that hops onto an actor from many threads at once never overlaps there.
TEST(Hops, AnActorRunsOnePieceAtATime) {
    Actor actor;
    int counter = 0;  // deliberately unsynchronised: the actor is the only guard
    constexpr int workers = 8;
    constexpr int rounds = 50;
    std::atomic<int> finished{0};
    for (int w = 0; w < workers; ++w) {
        // The workers hold references to the locals above, so the test has to wait for the
        // finished count before those go out of scope.
        detach(sharedPool().get_executor(), [&]() -> asio::awaitable<void> {
            for (int i = 0; i < rounds; ++i) {
                co_await hopTo(actor);
                ++counter;
                // Leaving the actor in each round makes the worker queue for it again, so the
                // increments of different workers can interleave.
                co_await hopTo(sharedPool().get_executor());
            }
            // Counted after the last round, so a count of 8 means that all 8 * 50 = 400 increments
            // have been made.
            ++finished;
        });
    }
    ASSERT_TRUE(bmtest::waitFor([&] { return finished.load() == workers; }));
    runOnMain([&]() -> asio::awaitable<void> {
        // The plain int is read on the actor too, under the same guard as the writes.
        co_await hopTo(actor);
        EXPECT_EQ(counter, workers * rounds);
    }());
}

namespace {

// Has no default constructor, so a result slot that is default-constructed first and assigned
// later would not compile with it.
struct NoDefault {
    explicit NoDefault(std::string v) : value(std::move(v)) {}
    std::string value;
};

}  // namespace

TEST(Hops, RunOnRunsThePieceThereAndReturnsItsResultAtHome) {
    Actor actor;
    auto result = runOnMain([&]() -> asio::awaitable<std::string> {
        auto answerOnActor = [&]() -> asio::awaitable<int> {
            EXPECT_TRUE(actor.isCurrent());
            EXPECT_FALSE(isMainThread());
            co_await sleepFor(1ms);
            EXPECT_TRUE(actor.isCurrent());  // the piece's own executor is the actor
            co_return 42;
        };
        // Calling the lambda only creates the coroutine; its body starts once it is awaited, so
        // the checks inside it already run on the actor.
        int answer = co_await onActor(actor, answerOnActor());
        EXPECT_EQ(answer, 42);
        EXPECT_TRUE(isMainThread());
        EXPECT_FALSE(actor.isCurrent());

        auto makeNamed = []() -> asio::awaitable<NoDefault> {
            co_return NoDefault("no default constructor needed");
        };
        NoDefault named = co_await runOn(actor.executor(), makeNamed());
        EXPECT_TRUE(isMainThread());

        auto checkOnActor = [&]() -> asio::awaitable<void> {
            EXPECT_TRUE(actor.isCurrent());
            co_return;
        };
        co_await onActor(actor, checkOnActor());
        co_return named.value;
    }());
    EXPECT_EQ(result, "no default constructor needed");
}

TEST(Hops, RunOnRethrowsAtHome) {
    Actor actor;
    runOnMain([&]() -> asio::awaitable<void> {
        try {
            auto failing = []() -> asio::awaitable<int> {
                throw std::runtime_error("piece failed");
                // Never reached, but it makes the lambda a coroutine; otherwise the throw would
                // happen at the call, before onActor is involved.
                co_return 0;
            };
            co_await onActor(actor, failing());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "piece failed");
            EXPECT_TRUE(isMainThread());
        }
    }());
}
