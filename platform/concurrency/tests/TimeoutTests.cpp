#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "TestSupport.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "platform/concurrency/Timeout.h"
#include "tests/support/Coroutines.h"
#include "tests/support/TestSupport.h"

namespace asio = boost::asio;
using namespace platform::concurrency;
using bmtest::runOnMain;
using namespace std::chrono_literals;

namespace {

struct TimedOut : std::runtime_error {
    TimedOut() : std::runtime_error("timed out") {}
};

std::exception_ptr timedOut() {
    return std::make_exception_ptr(TimedOut());
}

}  // namespace

// A reply from a pool thread lands around the moment the time-out fires on the main actor;
// whichever wins, the coroutine resumes once and the other side is told it lost.
TEST(Timeout, AReplyRacingTheTimeOutResumesExactlyOnce) {
    constexpr int iterations = 2000;
    constexpr auto timeout = 200us;
    std::atomic<int> repliesAccepted{0};
    std::atomic<int> repliesRejected{0};
    int timeoutsRun = 0;
    int values = 0;
    int timeouts = 0;
    int resumes = 0;
    runOnMain([&]() -> asio::awaitable<void> {
        for (int i = 0; i < iterations; ++i) {
            // Replies from 200 µs early to 200 µs late.
            auto due = std::chrono::steady_clock::now() + timeout + (i % 9 - 4) * 50us;
            try {
                auto onTimeout = [&] {
                    ++timeoutsRun;
                    return timedOut();
                };
                auto replyFromThePool = [&, i, due](Continuation<int> continuation) {
                    asio::post(sharedPool(), [&, i, due, continuation] {
                        while (std::chrono::steady_clock::now() < due) {
                        }
                        ++(continuation.resume(i) ? repliesAccepted : repliesRejected);
                    });
                };
                int value = co_await withTimeout<int>(timeout, onTimeout, replyFromThePool);
                EXPECT_EQ(value, i);
                ++values;
            } catch (const TimedOut&) {
                ++timeouts;
            }
            ++resumes;
        }
    }());
    ASSERT_TRUE(bmtest::waitFor(
        [&] { return repliesAccepted.load() + repliesRejected.load() == iterations; }));
    EXPECT_EQ(resumes, iterations);
    EXPECT_EQ(values + timeouts, iterations);
    EXPECT_EQ(repliesAccepted.load(), values);
    EXPECT_EQ(repliesRejected.load(), timeouts);
    EXPECT_EQ(timeoutsRun, timeouts);  // a time-out that lost never ran its function
}

// A pending timer is outstanding work: the context runs dry only if the reply cancelled it.
TEST(Timeout, AWinningReplyCancelsTheTimer) {
    asio::io_context context;
    std::optional<int> result;
    detach(context.get_executor(), [&]() -> asio::awaitable<void> {
        auto replyAtOnce = [](Continuation<int> c) { c.resume(3); };
        result = co_await withTimeout<int>(1h, timedOut, replyAtOnce);
    });
    context.run_for(30s);
    EXPECT_TRUE(context.stopped());
    EXPECT_EQ(result, 3);
}

TEST(Timeout, ATimeOutThatWinsThrowsAndDropsTheLateReply) {
    runOnMain([]() -> asio::awaitable<void> {
        std::optional<Continuation<void>> kept;
        auto keep = [&](Continuation<void> c) { kept = c; };
        EXPECT_THROW(co_await withTimeout<void>(1ms, timedOut, keep), TimedOut);
        EXPECT_FALSE(kept->resume());
    }());
}
