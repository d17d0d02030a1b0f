/*
 * Checks when cancellations run and which values subscribers receive, using counters and a list
 * that the callbacks change directly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/combine/AnyCancellable.h"
#include "platform/combine/Subject.h"

namespace {

using platform::combine::AnyCancellable;
using platform::combine::CurrentValueSubject;
using platform::combine::PassthroughSubject;

TEST(AnyCancellable, CancelsOnceExplicitlyOrWhenTheLastCopyGoes) {
    int cancels = 0;
    {
        AnyCancellable a([&] { ++cancels; });
        AnyCancellable copy = a;
        EXPECT_EQ(cancels, 0);
        a.cancel();
        // Both copies share one state, and the first cancel() emptied its function, so this call
        // finds nothing to run.
        copy.cancel();
        EXPECT_EQ(cancels, 1);
    }
    EXPECT_EQ(cancels, 1);
    {
        AnyCancellable b([&] { ++cancels; });
        { AnyCancellable copy = b; }
        // The inner copy is gone, but b still holds the shared state, so the count stays at 1.
        EXPECT_EQ(cancels, 1);
    }
    EXPECT_EQ(cancels, 2);
}

TEST(Subjects, CurrentValueAndPassthrough) {
    CurrentValueSubject<bool> waiting(false);
    std::vector<bool> seen;
    auto subscription = waiting.sink([&](const bool& v) { seen.push_back(v); });
    waiting.send(true);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(waiting.value());
    subscription.cancel();
    waiting.send(false);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(waiting.value());

    PassthroughSubject<void> changes;
    int count = 0;
    {
        auto s = changes.sink([&] { ++count; });
        changes.send();
    }
    // The handle s went out of scope, which removed its callback, so this send is not counted.
    changes.send();
    EXPECT_EQ(count, 1);
}

}  // namespace
