/*
 * Suspends coroutines in withContinuation() and ends the wait by a resume, an error, a dropped
 * continuation or a cancellation, then checks what the awaiting side sees. Each test body is a
 * coroutine driven by runOnMain(). Callbacks and helper threads write to its locals by reference,
 * so the threads are joined before those locals go away. Where a continuation is kept after the
 * wait, the test also shows that further resumes are refused.
 */
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>

#include <gtest/gtest.h>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "TestSupport.h"
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Continuation.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Sleep.h"
#include "platform/concurrency/Task.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

// Lambdas are named before they go into a co_await: g++ 12 destroys a lambda written inside a
// co_await expression twice.

namespace asio = boost::asio;
using namespace platform::concurrency;
using bmtest::runOnMain;
using namespace std::chrono_literals;

namespace {

// Resumes from a thread of its own, the way a callback of a foreign library would.
asio::awaitable<int> replyFromForeignThread(int value, std::thread& thread,
                                            std::thread::id& resumer) {
    // This is a plain function that may have returned before the awaitable runs: `value` is
    // therefore copied, while `thread` and `resumer` refer to the caller's variables.
    return withContinuation<int>([&, value](Continuation<int> continuation) {
        thread = std::thread([&resumer, continuation, value] {
            // Stored before the resume, because the coroutine may read it as soon as it continues.
            resumer = std::this_thread::get_id();
            continuation.resume(value);
        });
    });
}

}  // namespace

TEST(Continuation, ResumedFromAForeignThreadContinuesOnItsOwnExecutor) {
    Actor actor;
    runOnMain([&]() -> asio::awaitable<void> {
        std::thread thread;
        std::thread::id resumer;
        int value = co_await replyFromForeignThread(7, thread, resumer);
        EXPECT_EQ(value, 7);
        // Had the coroutine continued inside resume(), it would be on the foreign thread here and
        // both thread checks would fail.
        EXPECT_TRUE(isMainThread());
        EXPECT_NE(std::this_thread::get_id(), resumer);
        thread.join();

        // The same round trip from an actor shows that the awaiting coroutine's executor decides
        // where it continues, not a fixed return to the main thread.
        auto onTheActor = [&]() -> asio::awaitable<void> {
            std::thread thread;
            std::thread::id resumer;
            int value = co_await replyFromForeignThread(8, thread, resumer);
            EXPECT_EQ(value, 8);
            EXPECT_TRUE(actor.isCurrent());
            EXPECT_NE(std::this_thread::get_id(), resumer);
            thread.join();
        };
        co_await onActor(actor, onTheActor());
    }());
}

TEST(Continuation, OnlyTheFirstOfRacingResumesCounts) {
    // Thread scheduling decides the winner, so the race is repeated to meet different
    // interleavings.
    constexpr int iterations = 200;
    runOnMain([&]() -> asio::awaitable<void> {
        for (int i = 0; i < iterations; ++i) {
            std::atomic<int> accepted{0};
            std::atomic<int> winner{-1};
            std::thread a;
            std::thread b;
            auto startRace = [&](Continuation<int> continuation) {
                auto race = [&, continuation](int mine) {
                    // Both threads share one continuation; resume() returns true just for the call
                    // whose value is delivered, so `winner` ends as 1 or 2.
                    if (continuation.resume(mine)) {
                        ++accepted;
                        winner = mine;
                    }
                };
                a = std::thread(race, 1);
                b = std::thread(race, 2);
            };
            int value = co_await withContinuation<int>(startRace);
            // The coroutine can continue before the winning thread has updated `accepted` and
            // `winner`; joining first makes both final.
            a.join();
            b.join();
            EXPECT_EQ(accepted.load(), 1);
            EXPECT_EQ(value, winner.load());
        }
    }());
}

TEST(Continuation, LaterResumesReturnFalse) {
    runOnMain([]() -> asio::awaitable<void> {
        std::optional<Continuation<std::string>> kept;
        // Resumes inside the body, before withContinuation() has returned to the coroutine, so the
        // value has to be held until the await picks it up.
        auto resumeAtOnce = [&](Continuation<std::string> c) {
            kept = c;
            EXPECT_FALSE(c.isResumed());
            EXPECT_TRUE(c.resume("first"));
            EXPECT_TRUE(c.isResumed());
        };
        auto value = co_await withContinuation<std::string>(resumeAtOnce);
        EXPECT_EQ(value, "first");
        // `kept` is a copy made before the resume, yet it is refused too: the resumed state is
        // shared between copies.
        EXPECT_FALSE(kept->resume("second"));
        EXPECT_FALSE(kept->resumeThrowing(std::runtime_error("late")));
        // The factory fails the test if it is called at all. withTimeout() builds its time-out
        // error through the same call, so a reply that wins must leave the factory unused.
        EXPECT_FALSE(kept->resumeThrowingLazily([]() -> std::exception_ptr {
            ADD_FAILURE() << "a losing resume must not build its error";
            return nullptr;
        }));
    }());
}

TEST(Continuation, EndsWithTheErrorItWasGiven) {
    runOnMain([]() -> asio::awaitable<void> {
        // Each row ends the wait in another way, and `expected` is the what() text that must reach
        // the awaiting coroutine.
        struct Case {
            const char* name;
            std::function<void(Continuation<void>)> body;
            std::string expected;
        };
        std::thread thread;
        const Case cases[] = {
            {"resumeThrowing",
             [](Continuation<void> c) { c.resumeThrowing(std::runtime_error("refused")); },
             "refused"},
            {"body throws", [](Continuation<void>) { throw std::runtime_error("body failed"); },
             "body failed"},
            {"dropped at once", [](Continuation<void>) {},
             "continuation dropped without being resumed"},
            {"dropped by another thread",
             [&](Continuation<void> c) {
                 // The continuation is moved into the thread, and reset() destroys it there, so
                 // the drop happens away from the coroutine's executor.
                 thread = std::thread([c = std::optional(std::move(c))]() mutable { c.reset(); });
             },
             "continuation dropped without being resumed"},
        };
        for (const auto& testCase : cases) {
            // Stays in place if the await returns normally, so a missing exception shows up as a
            // text mismatch under the case's name.
            std::string what = "no exception";
            try {
                co_await withContinuation<void>(testCase.body);
            } catch (const std::exception& error) {
                what = error.what();
            }
            EXPECT_EQ(what, testCase.expected) << testCase.name;
            // Just the last case starts a thread; join() on one that was never started would
            // throw.
            if (thread.joinable()) thread.join();
        }
    }());
}

// The slower side of a race must not hold the winner up: the waiting continuation is cancelled.
TEST(Continuation, LosingARaceEndsTheWaitAtOnce) {
    using namespace asio::experimental::awaitable_operators;
    runOnMain([]() -> asio::awaitable<void> {
        std::optional<Continuation<int>> kept;
        auto keep = [&](Continuation<int> c) { kept = std::move(c); };
        // Nobody resumes `kept`, so the 1 ms sleep wins and index 1 is its side. The operator
        // cancels the loser and waits for it to end as well: if the continuation ignored
        // cancellation, this line would never finish.
        auto result = co_await (withContinuation<int>(keep) || sleepFor(1ms));
        EXPECT_EQ(result.index(), 1u);
        // Cancellation counts as the one accepted resume, so a reply arriving later, here 5, is
        // turned away.
        EXPECT_TRUE(kept->isResumed());
        EXPECT_FALSE(kept->resume(5));
    }());
}

TEST(Continuation, CancellingTheTaskEndsTheWaitWithCancellationError) {
    runOnMain([]() -> asio::awaitable<void> {
        std::optional<Continuation<int>> kept;
        std::mutex mutex;
        // The task runs on the shared pool while the canceller polls from its own thread, hence
        // the mutex around `kept`.
        Task<int> task(sharedPool().get_executor(), [&]() -> asio::awaitable<int> {
            auto keep = [&](Continuation<int> c) {
                std::lock_guard lock(mutex);
                kept = std::move(c);
            };
            co_return co_await withContinuation<int>(keep);
        });
        std::thread canceller([&] {
            // Waits until the continuation exists, so that the cancellation meets a wait already
            // set up and not a task that has yet to start.
            bmtest::waitFor([&] {
                std::lock_guard lock(mutex);
                return kept.has_value();
            });
            task.cancel();
        });
        EXPECT_THROW(co_await task.value(), CancellationError);
        canceller.join();
        // The task has ended and the canceller is joined, so the last resume finds a wait that
        // cancellation has already settled.
        std::lock_guard lock(mutex);
        EXPECT_FALSE(kept->resume(1));
    }());
}
