/*
 * Checks queues, work items, timers and the lock by what runs, where and in which order. Blocks
 * write to the test's locals, and a promise or gate reports when the decisive one has run. Waits
 * on futures stop after 30 seconds, so a lost block fails the test instead of hanging it. Several
 * tests first occupy a queue or actor with a block that waits on a promise, which guarantees that
 * the work behind it has not started when it is cancelled or awaited.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "TestSupport.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/CancellableTimer.h"
#include "platform/concurrency/Dispatch.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/UnfairLock.h"
#include "tests/support/Coroutines.h"

namespace asio = boost::asio;
using namespace platform::concurrency;
using bmtest::runOnMain;
using platform::concurrency::test_support::Gate;
using namespace std::chrono_literals;

TEST(DispatchQueue, MainQueueRunsDelayedWorkInTheOrderItFallsDue) {
    std::vector<int> order;  // only touched on the main thread
    bool allOnMain = true;
    Gate done;
    runOnMain([&]() -> asio::awaitable<void> {
        auto main = DispatchQueue::main();
        auto record = [&](int step) {
            // `step` is copied because the returned block runs after this call has ended; the rest
            // refers to the test's variables.
            return [&, step] {
                allOnMain = allOnMain && isMainThread();
                order.push_back(step);
            };
        };
        // Submitted out of order on purpose: running by submission would record 3, 1, 2, 0, 4,
        // running by due time gives 0 to 4.
        main.asyncAfter(30ms, record(3));
        main.asyncAfter(10ms, record(1));
        main.asyncAfter(20ms, record(2));
        main.async(record(0));
        main.asyncAfter(40ms, [&] {
            record(4)();
            done.open();
        });
        // Suspends instead of blocking, since the blocks need the main thread to run.
        co_await done.wait();
    }());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

TEST(DispatchQueue, SerialQueueRunsOneBlockAtATimeInOrder) {
    constexpr int blocks = 1000;
    DispatchQueue queue("serial");
    std::vector<int> order;  // deliberately unsynchronised: the queue is the only guard
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false};
    std::promise<void> finished;
    for (int i = 0; i < blocks; ++i) {
        queue.async([&, i] {
            // exchange() returns the old value, so true means that another block had entered and
            // not yet left.
            if (inside.exchange(true)) overlapped = true;
            order.push_back(i);
            inside = false;
            // In a serial queue block 999 is the last, so the promise also publishes the earlier
            // writes to `order`.
            if (i == blocks - 1) finished.set_value();
        });
    }
    ASSERT_EQ(finished.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(overlapped.load());
    // Fatal on a mismatch, because the loop below indexes up to `blocks`.
    ASSERT_EQ(order.size(), static_cast<size_t>(blocks));
    for (int i = 0; i < blocks; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(DispatchQueue, ACoroutineHoppingOntoASerialQueueWaitsForTheBlockThere) {
    DispatchQueue queue("hop target");
    runOnMain([&]() -> asio::awaitable<void> {
        std::atomic<bool> queueBusy{false};
        std::promise<void> release;
        queue.async([&, released = release.get_future().share()] {
            queueBusy = true;
            released.wait_for(30s);
            queueBusy = false;
        });
        // Without this wait, a false `queueBusy` further down could mean that the block had not
        // begun. Hopping to the pool lets the coroutine poll without blocking the main thread.
        while (!queueBusy)
            co_await hopTo(sharedPool().get_executor());
        // Releases the block from outside after 20 ms, which leaves the hop time to queue up
        // behind it.
        std::thread releaser([&] {
            std::this_thread::sleep_for(20ms);
            release.set_value();
        });
        co_await hopTo(queue.executor());
        // Clearing the flag is the block's last step, so false shows that the hop waited for its
        // end.
        EXPECT_FALSE(queueBusy.load());
        // Leaves the queue first, so that the join does not block it.
        co_await hopToMain();
        releaser.join();
    }());
}

TEST(DispatchWorkItem, ACancelledItemThatHasNotStartedNeverRuns) {
    DispatchQueue queue("work items");
    std::promise<void> release;
    std::promise<void> finished;
    std::atomic<int> runs{0};
    DispatchWorkItem later([&] { ++runs; });
    DispatchWorkItem delayed([&] { ++runs; });
    DispatchWorkItem kept([&] { ++runs; });
    // The first block holds the queue while the items wait behind it.
    queue.async([future = release.get_future().share()] { future.wait_for(30s); });
    queue.async(later);
    queue.asyncAfter(0ms, delayed);
    queue.async(kept);
    // Both are cancelled while the first block still holds the queue, so neither can have started,
    // not even the one with a zero delay.
    later.cancel();
    delayed.cancel();
    EXPECT_TRUE(later.isCancelled());
    EXPECT_FALSE(kept.isCancelled());
    release.set_value();
    // Queued with a longer delay than `delayed`, so that a wrongly surviving item would have had
    // its turn before the count is read.
    queue.asyncAfter(1ms, [&] { finished.set_value(); });
    ASSERT_EQ(finished.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(runs.load(), 1);  // only `kept`

    // perform() calls the function directly and may repeat it: the count goes from 1 to 2. After
    // cancel() it does nothing, even for an item that has run before.
    kept.perform();
    EXPECT_EQ(runs.load(), 2);
    kept.cancel();
    kept.perform();
    EXPECT_EQ(runs.load(), 2);
}

TEST(DispatchQueue, WorkThatThrowsIsReportedAndTheQueueCarriesOn) {
    DispatchQueue queue("throwing");
    std::promise<void> finished;
    ::testing::internal::CaptureStderr();
    queue.async([] { throw std::runtime_error("block failed"); });
    // Reaching this block proves that the exception did not stop the queue. Being behind the
    // throwing block, it also ensures that the report is written before the captured text is read.
    queue.async([&] { finished.set_value(); });
    ASSERT_EQ(finished.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "dispatched work failed: block failed\n");
}

TEST(CancellableTimer, RunsOnItsExecutorAndReschedulingReplaces) {
    Actor actor;
    std::atomic<int> replaced{0};
    std::atomic<bool> onActor{false};
    std::promise<void> fired;
    CancellableTimer timer(actor.executor());
    // Replaced by the next schedule() call, which takes over the timer together with its new
    // delay.
    timer.schedule(1ms, [&] { ++replaced; });
    timer.schedule(5ms, [&] {
        onActor = actor.isCurrent();
        fired.set_value();
    });
    EXPECT_TRUE(timer.isScheduled());
    ASSERT_EQ(fired.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(onActor.load());
    // The replaced function was due first; on the actor it would have run before.
    EXPECT_EQ(replaced.load(), 0);
    // The function may still be returning at this point, so the timer has to count as unscheduled
    // before it calls the function.
    EXPECT_FALSE(timer.isScheduled());
}

TEST(CancellableTimer, ACancelledTimerNeverRunsItsFunction) {
    // Cancelled from another thread before the context runs: whatever the clock did meanwhile,
    // the function must not run.
    asio::io_context context;
    // A plain bool is enough: the context runs its handlers on this thread, inside run().
    bool ran = false;
    CancellableTimer timer(context.get_executor());
    timer.schedule(0ms, [&] { ran = true; });
    std::thread([&] { timer.cancel(); }).join();
    EXPECT_FALSE(timer.isScheduled());
    // Returns once no work is left, so a function that was still going to run would have done so
    // by now.
    context.run();
    EXPECT_FALSE(ran);

    // The timer has fired on a busy actor and waits there when another thread cancels it.
    Actor actor;
    std::promise<void> release;
    // Keeps the actor busy, so the timer's handler can be queued there but not run.
    asio::post(actor.executor(),
               [released = release.get_future().share()] { released.wait_for(30s); });
    CancellableTimer blocked(actor.executor());
    std::atomic<bool> blockedRan{false};
    blocked.schedule(0ms, [&] { blockedRan = true; });
    // Lets the 0 ms timer expire first. Its wait has then already completed, and cancel() must
    // stop a function whose handler is merely waiting for the actor.
    std::this_thread::sleep_for(2ms);
    blocked.cancel();
    release.set_value();
    std::promise<void> drained;
    // Posted behind the timer's handler, so once this runs the handler has had its turn.
    asio::post(actor.executor(), [&] { drained.set_value(); });
    ASSERT_EQ(drained.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(blockedRan.load());
}

TEST(CancellableTimer, SchedulingAndCancellingFromManyThreadsIsSafe) {
    CancellableTimer timer(sharedPool().get_executor());
    auto runs = std::make_shared<std::atomic<int>>(0);  // a function may still be finishing
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // About a third of the calls cancel, shifted per thread: thread 0 at i = 0, 3, 6,
                // thread 1 at i = 2, 5, 8. Cancels therefore meet schedules from other threads.
                if ((i + t) % 3 == 0) {
                    timer.cancel();
                } else {
                    // Delays of 0 to 39 microseconds make timers expire while other threads
                    // replace or cancel them. How many functions run depends on timing, so `runs`
                    // is not checked.
                    timer.schedule(std::chrono::microseconds(i % 40), [runs] { ++*runs; });
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // With the threads joined nobody can schedule again, so this cancel settles the final state.
    timer.cancel();
    EXPECT_FALSE(timer.isScheduled());
    std::promise<void> drained;
    CancellableTimer marker(sharedPool().get_executor());
    marker.schedule(5ms, [&] { drained.set_value(); });
    ASSERT_EQ(drained.get_future().wait_for(30s), std::future_status::ready);
}

TEST(UnfairLock, GuardsARecordAcrossThreads) {
    UnfairLock lock;
    // Deliberately not atomic: 4 threads times 10000 increments give 40000 only if the lock loses
    // none.
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                lock.withLock([&] { ++total; });
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The lambda returns by value, so the total is copied while the lock is held.
    EXPECT_EQ(lock.withLock([&] { return total; }), 40000);
}
