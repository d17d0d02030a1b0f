/*
 * Checks how a TaskGroup starts child coroutines, hands out their results and cancels them.
 * Children are added with addTask and collected one at a time with next(), or all together with
 * waitForAll(). Gates decide which child may finish when, so the expected order does not depend on
 * timing. Hour-long sleeps stand for work that can only end in time by being cancelled.
 */
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "platform/concurrency/Task.h"
#include "platform/concurrency/TaskGroup.h"
#include "tests/support/Coroutines.h"

namespace asio = boost::asio;
using namespace platform::concurrency;
using bmtest::runOnMain;
using platform::concurrency::test_support::Gate;
using namespace std::chrono_literals;

namespace {

// Holds the gate by reference, so the gate must outlive the child that runs this.
asio::awaitable<int> afterGate(Gate& gate, int value) {
    co_await gate.wait();
    co_return value;
}

// Two parties that each block their thread until the other has arrived too.
class Rendezvous {
  public:
    // Returns true once both parties are here, and false if the other has not come within 30
    // seconds, so a missing partner fails the test instead of hanging it.
    bool arriveAndWait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        return changed_.wait_for(lock, 30s, [&] { return arrived_ >= 2; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
};

}  // namespace

TEST(TaskGroup, CollectsResultsInCompletionOrder) {
    runOnMain([]() -> asio::awaitable<void> {
        std::array<Gate, 5> gates;
        TaskGroup<int> group;
        for (int i = 0; i < 5; ++i)
            group.addTask(afterGate(gates[i], i));
        // Opens the gates in the reverse of the order in which the children were added, and
        // collects each child before letting the next one go. The results must therefore be 4, 3,
        // 2, 1, 0; a group that answered in the order of adding would fail at once.
        for (int i = 4; i >= 0; --i) {
            gates[i].open();
            EXPECT_EQ(co_await group.next(), i);
        }
        // With every child collected, next() returns an empty optional instead of waiting.
        EXPECT_EQ(co_await group.next(), std::nullopt);
        EXPECT_TRUE(group.isEmpty());
    }());
}

TEST(TaskGroup, ChildrenRunAtTheSameTime) {
    runOnMain([]() -> asio::awaitable<void> {
        Rendezvous rendezvous;
        TaskGroup<bool> group;
        for (int i = 0; i < 2; ++i) {
            // Blocks the thread instead of suspending, on purpose: if the children ran one after
            // the other, the first would time out and return false.
            group.addTask([&]() -> asio::awaitable<bool> { co_return rendezvous.arriveAndWait(); });
        }
        EXPECT_EQ(co_await group.next(), true);
        EXPECT_EQ(co_await group.next(), true);
    }());
}

TEST(TaskGroup, ChildrenRunOnTheGivenExecutor) {
    Actor actor;
    runOnMain([&]() -> asio::awaitable<void> {
        TaskGroup<void> group(actor.executor());
        for (int i = 0; i < 3; ++i) {
            group.addTask([&]() -> asio::awaitable<void> {
                EXPECT_TRUE(actor.isCurrent());
                co_await sleepFor(1ms);
                EXPECT_TRUE(actor.isCurrent());
            });
        }
        int collected = 0;
        // In a void group the result of next() only tells whether a child was collected, so the
        // fourth call ends the loop.
        while (co_await group.next())
            ++collected;
        EXPECT_EQ(collected, 3);
    }());
}

TEST(TaskGroup, NextRethrowsAChildsExceptionInItsPlace) {
    runOnMain([]() -> asio::awaitable<void> {
        Gate failGate;
        Gate valueGate;
        TaskGroup<int> group;
        group.addTask([&]() -> asio::awaitable<int> {
            co_await failGate.wait();
            throw std::runtime_error("child failed");
        });
        group.addTask(afterGate(valueGate, 1));
        // Only the failing child can end now, since valueGate is still closed; the first next()
        // must therefore throw.
        failGate.open();
        try {
            co_await group.next();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "child failed");
        }
        valueGate.open();
        // The exception used up only the failed child's turn; the other child's value is still
        // delivered.
        EXPECT_EQ(co_await group.next(), 1);
        EXPECT_EQ(co_await group.next(), std::nullopt);
    }());
}

TEST(TaskGroup, WaitForAllRethrowsTheFirstErrorOnceAllEnded) {
    // On one actor, each child finishes before the one it lets go can run.
    Actor actor;
    runOnMain([&]() -> asio::awaitable<void> {
        std::array<Gate, 3> gates;
        bool lastFinished = false;
        TaskGroup<void> group(actor.executor());
        group.addTask([&]() -> asio::awaitable<void> {
            co_await gates[0].wait();
            // Opened before the throw, because nothing after it would run. The second child still
            // has to wait for the actor, so "first" is recorded before "second".
            gates[1].open();
            throw std::runtime_error("first");
        });
        group.addTask([&]() -> asio::awaitable<void> {
            co_await gates[1].wait();
            gates[2].open();
            throw std::runtime_error("second");
        });
        // Still asleep when both errors have happened, so lastFinished is true only if
        // waitForAll() keeps waiting after a failure.
        group.addTask([&]() -> asio::awaitable<void> {
            co_await gates[2].wait();
            co_await sleepFor(1ms);
            lastFinished = true;
        });
        gates[0].open();
        try {
            co_await group.waitForAll();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "first");
        }
        EXPECT_TRUE(lastFinished);
        EXPECT_TRUE(group.isEmpty());
    }());
}

TEST(TaskGroup, CancelAllWakesSleepingChildren) {
    runOnMain([]() -> asio::awaitable<void> {
        TaskGroup<int> group;
        for (int i = 0; i < 3; ++i) {
            group.addTask([]() -> asio::awaitable<int> {
                co_await sleepFor(1h);
                co_return 0;
            });
        }
        group.addTask([]() -> asio::awaitable<int> {
            try {
                co_await sleepFor(1h);
            } catch (const CancellationError&) {
                co_return 7;  // a child may answer its cancellation with a result
            }
            co_return 0;
        });
        // Cancels from another thread while the loop below may already be waiting in next().
        std::thread canceller([&] { group.cancelAll(); });
        int cancelled = 0;
        int answered = 0;
        // A throw from next() accounts for one child, so the loop goes on after it and stops only
        // at the empty optional: three cancelled children, one that answers 7, then the end.
        for (;;) {
            try {
                auto value = co_await group.next();
                if (!value) break;
                EXPECT_EQ(*value, 7);
                ++answered;
            } catch (const CancellationError&) {
                ++cancelled;
            }
        }
        // Joined before the group is used further, as the thread holds a reference to it.
        canceller.join();
        EXPECT_EQ(cancelled, 3);
        EXPECT_EQ(answered, 1);
        EXPECT_TRUE(group.isCancelled());

        // A child added to a cancelled group starts cancelled.
        group.addTask([]() -> asio::awaitable<int> {
            co_await sleepFor(1h);
            co_return 0;
        });
        EXPECT_THROW(co_await group.next(), CancellationError);
    }());
}

// The children share the group's state: a group that goes away first cancels them, and they
// end without touching anything that is gone.
TEST(TaskGroup, DestroyingTheGroupCancelsItsChildren) {
    runOnMain([]() -> asio::awaitable<void> {
        // Shared with the child, which may outlive the scope of the group and still needs the gate
        // to report its end.
        auto ended = std::make_shared<Gate>();
        {
            // The inner scope destroys the group while its child is unfinished. Whether the child
            // is already asleep or has yet to start its sleep, the cancellation makes sleepFor
            // throw.
            TaskGroup<std::string> group;
            group.addTask([ended]() -> asio::awaitable<std::string> {
                try {
                    co_await sleepFor(1h);
                } catch (const CancellationError&) {
                    ended->open();
                    throw;
                }
                co_return "slept";
            });
        }
        // Returns only if the child saw a CancellationError, as a sleep that ran its full hour
        // would not open the gate.
        co_await ended->wait();
    }());
}

// A group waited on by a task that gets cancelled is cancelled with it, although the group
// itself lives on.
TEST(TaskGroup, CancellingTheWaitingTaskCancelsTheChildren) {
    runOnMain([]() -> asio::awaitable<void> {
        auto ended = std::make_shared<Gate>();
        // Held by the test as well as by the waiting task, so the end of that task cannot destroy
        // the group and cancel the children that way.
        auto group = std::make_shared<TaskGroup<void>>();
        group->addTask([ended]() -> asio::awaitable<void> {
            try {
                co_await sleepFor(1h);
            } catch (const CancellationError&) {
                ended->open();
                throw;
            }
        });
        Task<void> owner(mainExecutor(),
                         [group]() -> asio::awaitable<void> { co_await group->waitForAll(); });
        // Gives the owner time to reach waitForAll(), so that the cancellation meets a task
        // already waiting on the group.
        co_await sleepFor(1ms);
        owner.cancel();
        EXPECT_THROW(co_await owner.value(), CancellationError);
        co_await ended->wait();
        EXPECT_TRUE(group->isCancelled());
    }());
}
