/*
 * Checks that a Task delivers its value or exception through value(), and that cancel() reaches
 * whatever the task is waiting for. Cancellation is tried at different moments: during a sleep,
 * before a sleep begins, and while a piece runs on another actor. It shows as a CancellationError
 * at waits and explicit checks, while isTaskCancelled() only reports it. The last test covers
 * detach, where nobody awaits the outcome and an escaped exception goes to standard error.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "TestSupport.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "platform/concurrency/Task.h"
#include "tests/support/Coroutines.h"

namespace asio = boost::asio;
using namespace platform::concurrency;
using bmtest::runOnMain;
using namespace std::chrono_literals;

TEST(Task, GivesItsValueOrRethrows) {
    runOnMain([]() -> asio::awaitable<void> {
        // The lambda's captures must live as long as the task, not as long as this statement.
        Task<std::string> task(
            sharedPool().get_executor(),
            [text = std::string("captured text")]() -> asio::awaitable<std::string> {
                // Suspends before the capture is read, so that the read happens after the
                // statement creating the task may have ended.
                co_await sleepFor(1ms);
                co_return text;
            });
        EXPECT_EQ(co_await task.value(), "captured text");
        EXPECT_EQ(co_await task.value(), "captured text");  // read again
        EXPECT_TRUE(task.isFinished());

        // Passes a coroutine already created by calling the lambda. That works although the lambda
        // object is a temporary, because it captures nothing.
        Task<int> failing(mainExecutor(), []() -> asio::awaitable<int> {
            throw std::runtime_error("task failed");
            // Makes the lambda a coroutine, so the exception is thrown inside the task and not
            // while its argument is being built.
            co_return 0;
        }());
        try {
            co_await failing.value();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "task failed");
        }
    }());
}

TEST(Task, CancellingWakesAnHourLongSleepAtOnce) {
    runOnMain([]() -> asio::awaitable<void> {
        Task<void> sleeper(sharedPool().get_executor(), sleepFor(1h));
        // The thread works on its own copy; copies refer to the same task, so cancelling one is
        // seen through the other.
        std::thread canceller([sleeper] { sleeper.cancel(); });
        EXPECT_THROW(co_await sleeper.value(), CancellationError);
        EXPECT_TRUE(sleeper.isCancelled());
        canceller.join();

        // The cancellation arrived while the task was not sleeping; a sleep it starts later
        // must not start at all.
        Task<void> early(mainExecutor(), []() -> asio::awaitable<void> {
            // Loops until the cancellation is visible, posting between checks so that other work
            // on the main executor gets its turn.
            while (!co_await isTaskCancelled())
                co_await asio::post(asio::use_awaitable);
            co_await sleepFor(1h);
        });
        early.cancel();
        EXPECT_THROW(co_await early.value(), CancellationError);
    }());
}

TEST(Task, CancellationReachesAPieceRunningOnAnotherActor) {
    Actor actor;
    runOnMain([&]() -> asio::awaitable<void> {
        Task<void> running(mainExecutor(), [&]() -> asio::awaitable<void> {
            co_await onActor(actor, sleepFor(1h));
        });
        // Lets the piece start its sleep on the actor first; the second half of the test covers
        // the opposite order.
        co_await sleepFor(1ms);
        running.cancel();
        EXPECT_THROW(co_await running.value(), CancellationError);

        // Cancelled before the piece was started: the piece starts cancelled.
        Task<bool> late(mainExecutor(), [&]() -> asio::awaitable<bool> {
            while (!co_await isTaskCancelled())
                co_await asio::post(asio::use_awaitable);
            auto piece = []() -> asio::awaitable<bool> { co_return co_await isTaskCancelled(); };
            // The piece only asks about its state and does not throw, so true comes back as an
            // ordinary result even though the task is cancelled.
            co_return co_await onActor(actor, piece());
        });
        late.cancel();
        EXPECT_TRUE(co_await late.value());
    }());
}

// Cancellation is cooperative: a cancelled task may still hop and finish its work; only the
// points that check throw.
TEST(Task, ACancelledTaskCanStillFinishItsWork) {
    runOnMain([]() -> asio::awaitable<void> {
        Task<int> task(sharedPool().get_executor(), []() -> asio::awaitable<int> {
            try {
                co_await sleepFor(1h);
            } catch (const CancellationError&) {
            }
            // Catching the exception does not clear the cancellation; the task still reads as
            // cancelled afterwards.
            EXPECT_TRUE(co_await isTaskCancelled());
            co_await hopToMain();
            EXPECT_TRUE(isMainThread());
            try {
                co_await checkCancellation();
                ADD_FAILURE() << "checkCancellation did not throw";
            } catch (const CancellationError& error) {
                EXPECT_STREQ(error.what(), "CancellationError");
            }
            co_return 9;
        });
        // May arrive before or during the sleep; sleepFor throws in both cases, so the outcome is
        // the same.
        task.cancel();
        EXPECT_EQ(co_await task.value(), 9);
    }());
}

TEST(Task, APlainAsioWaitAbortedByCancellationReadsAsCancellationError) {
    runOnMain([]() -> asio::awaitable<void> {
        Task<void> task(sharedPool().get_executor(), []() -> asio::awaitable<void> {
            // Uses the Asio timer directly instead of sleepFor, so the aborted wait surfaces as
            // Asio's own error, which value() must present as a CancellationError.
            asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
            co_await timer.async_wait(asio::use_awaitable);
        });
        co_await sleepFor(1ms);
        task.cancel();
        EXPECT_THROW(co_await task.value(), CancellationError);
    }());
}

TEST(Task, AnUncancelledTaskIsNotCancelled) {
    runOnMain([]() -> asio::awaitable<void> {
        Task<bool> task(sharedPool().get_executor(), []() -> asio::awaitable<bool> {
            // Must pass through without throwing, or value() would rethrow here instead of giving
            // false.
            co_await checkCancellation();
            co_return co_await isTaskCancelled();
        });
        EXPECT_FALSE(co_await task.value());
        EXPECT_FALSE(task.isCancelled());
    }());
}

TEST(Detach, AnEscapedExceptionIsWrittenToStandardError) {
    // A private context driven by this thread: run() returns when no work is left, so both
    // detached coroutines have ended before the output is read.
    asio::io_context context;
    bool ran = false;
    ::testing::internal::CaptureStderr();
    detach(context.get_executor(), []() -> asio::awaitable<void> {
        throw std::runtime_error("boom");
        co_return;
    }());
    // Passes the lambda itself and not a coroutine made from it, so its captures have to be kept
    // alive across the sleep; marker is read afterwards to prove it.
    detach(context.get_executor(),
           [&, marker = std::make_shared<int>(5)]() -> asio::awaitable<void> {
               co_await sleepFor(1ms);
               ran = *marker == 5;
           });
    context.run();
    auto output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "detached task failed: boom\n");
    EXPECT_TRUE(ran);
}
