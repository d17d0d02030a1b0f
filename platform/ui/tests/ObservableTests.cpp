/*
 * Exercises the notification chain behind observable models. A signal calls its slots in the order
 * they were connected; a write to a published field emits its owner's objectWillChange first and
 * the field's own publisher second, both while the old value is still readable. The signal tests
 * stress lists that change, and signals that are destroyed, in the middle of an emit. The
 * published tests watch a small model instead. Slots record into locals captured by reference, so
 * the order of entries is the order of calls.
 */
#include "platform/concurrency/Runtime.h"
#include "platform/ui/observable/ObservableObject.h"
#include "platform/ui/observable/Published.h"
#include "platform/ui/observable/Signal.h"

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ui = platform::ui;

namespace {

TEST(SignalTest, SlotsRunInConnectionOrderUntilDisconnected) {
    ui::Signal<int> signal;
    std::vector<std::string> calls;
    ui::Connection a = signal.connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
    ui::Connection b = signal.connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
    signal.emit(1);
    b.disconnect();
    EXPECT_FALSE(b.connected());
    EXPECT_TRUE(a.connected());
    signal.emit(2);
    {
        // Connected after emit 2 and cut at the closing brace, before emit 4, so "s" is recorded
        // once, from emit 3.
        ui::ScopedConnection scoped = signal.connect([&](int) { calls.push_back("s"); });
        signal.emit(3);
    }
    signal.emit(4);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2", "a3", "s", "a4"}));
    // Disconnected slots leave the count: of three connections made so far, just "a" remains.
    EXPECT_EQ(signal.slotCount(), 1u);

    ui::ScopedConnection kept = signal.connect([&](int) { calls.push_back("k"); });
    // Releasing empties the scoped holder without disconnecting the slot; from here on whoever
    // holds the plain connection has to end it.
    ui::Connection released = kept.release();
    EXPECT_TRUE(released.connected());
}

TEST(SignalTest, ChangesDuringEmit) {
    ui::Signal<> signal;
    std::vector<std::string> calls;
    // The handles are declared ahead of the slots because the first slot uses them by reference;
    // they are filled in before the first emit runs it.
    ui::Connection self;
    ui::Connection later;
    ui::Connection added;
    self = signal.connect([&] {
        calls.push_back("self");
        // The slot goes on using its captures after disconnecting itself, so the callable must
        // stay alive until the call returns.
        self.disconnect();
        later.disconnect();
        added = signal.connect([&] { calls.push_back("added"); });
    });
    later = signal.connect([&] { calls.push_back("later"); });
    signal.emit();
    signal.emit();
    // "later" was disconnected before its turn; "added" starts with the next emit.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "added"}));
}

TEST(SignalTest, SlotMayDestroyTheSignal) {
    auto signal = std::make_unique<ui::Signal<>>();
    int after = 0;
    // The running slot destroys the signal whose emit called it. That emit may then touch neither
    // the signal nor the slots left in its list, which is why "after" stays 0.
    ui::Connection first = signal->connect([&] { signal.reset(); });
    ui::Connection second = signal->connect([&] { ++after; });
    signal->emit();
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(second.connected());
    first.disconnect();  // harmless once the signal is gone
}

// Emits walk the live list: slots connected in numbers (the list grows under the walk), an emit
// from inside a slot, and a signal destroyed by a slot of that inner emit.
TEST(SignalTest, NestedEmitsAndGrowthDuringEmit) {
    auto signal = std::make_unique<ui::Signal<int>>();
    std::vector<std::string> calls;
    std::vector<ui::Connection> grown;
    ui::Connection outer = signal->connect([&](int depth) {
        calls.push_back("outer" + std::to_string(depth));
        if (depth == 0) {
            // Forty connections made in the middle of a walk force the slot list to grow while the
            // outer emit still holds its place in it. The index is captured by value because the
            // slots outlive the loop.
            for (int i = 0; i < 40; ++i) grown.push_back(signal->connect([&calls, i](int) { calls.push_back("g" + std::to_string(i)); }));
            // Depth 1 keeps "outer" from recursing again. The calls are outer0, outer1 and g0 to
            // g39, 42 in all.
            signal->emit(1);
        }
    });
    signal->emit(0);
    // The nested emit started after the new slots were connected and ran them; the outer one,
    // which started before, did not.
    ASSERT_EQ(calls.size(), 42u);
    EXPECT_EQ(calls[1], "outer1");
    EXPECT_EQ(calls[2], "g0");
    EXPECT_EQ(calls.back(), "g39");
    calls.clear();
    signal->emit(2);
    ASSERT_EQ(calls.size(), 41u);
    EXPECT_EQ(calls.back(), "g39");

    calls.clear();
    // Cleared first, since an emit of 0 would otherwise make "outer" add forty more slots.
    outer.disconnect();
    for (auto& c : grown) c.disconnect();
    int after = 0;
    ui::Connection reentering = signal->connect([&](int depth) {
        // With depth 0 this emits again: the inner call of this slot makes "after" 1, "destroying"
        // resets the signal, and the outer call then makes it 2. The pointer is null after the
        // inner emit, so nothing here may use it again.
        if (depth == 0) signal->emit(1);
        ++after;
    });
    ui::Connection destroying = signal->connect([&](int depth) {
        if (depth == 1) signal.reset();
    });
    ui::Connection last = signal->connect([&](int) { ++after; });
    signal->emit(0);
    // The inner emit ran "reentering" and then destroyed the signal; the slot that emitted
    // finishes its own call (it is held), but no other slot runs in either emit.
    EXPECT_EQ(after, 2);
    EXPECT_FALSE(last.connected());
}

struct Profile : ui::ObservableObject {
    // Handing the field its owner is what lets a write to the field reach the owner's
    // objectWillChange.
    ui::Published<std::string> name{*this, "ann"};
    ui::Published<std::vector<int>> counts{*this};
};

TEST(PublishedTest, ObserversHearBeforeTheChange) {
    Profile profile;
    std::vector<std::string> events;
    ui::ScopedConnection will =
        profile.objectWillChange().connect([&] { events.push_back("will:" + profile.name.get()); });
    ui::ScopedConnection field = profile.name.publisher().connect(
        [&](const std::string& next) { events.push_back(profile.name.get() + "->" + next); });

    profile.name = "bob";
    profile.name = "bob";  // equal writes notify too
    EXPECT_EQ(profile.name.get(), "bob");
    EXPECT_EQ(events, (std::vector<std::string>{"will:ann", "ann->bob", "will:bob", "bob->bob"}));

    events.clear();
    // Two insertions inside one modify announce a single change. The publisher of "name" stays
    // silent, as that field was not written.
    profile.counts.modify([](std::vector<int>& c) {
        c.push_back(1);
        c.push_back(2);
    });
    EXPECT_EQ(events, (std::vector<std::string>{"will:bob"}));
    EXPECT_EQ(profile.counts->size(), 2u);

    events.clear();
    profile.sendObjectWillChange();
    EXPECT_EQ(events, (std::vector<std::string>{"will:bob"}));
}

TEST(PublishedTest, SinkDeliversTheCurrentValueFirst) {
    Profile profile;
    std::vector<std::string> seen;
    // Unlike a connection to publisher(), a sink is called at once with the present value, hence
    // "ann" before any write.
    ui::ScopedConnection sink =
        profile.name.sink([&](const std::string& value) { seen.push_back(value); });
    profile.name = "cy";
    sink.disconnect();
    profile.name = "dee";
    EXPECT_EQ(seen, (std::vector<std::string>{"ann", "cy"}));
}

TEST(PublishedTest, ChangesPostedToTheMainActorNotifyThere) {
    Profile profile;
    bool notifiedOnMain = false;
    ui::ScopedConnection will = profile.objectWillChange().connect(
        [&] { notifiedOnMain = platform::concurrency::isMainThread(); });
    // The worker writes nothing itself; it posts the write to the main context. The posted job
    // stops the loop after its write, so the notification has been delivered by the time runMain
    // returns.
    std::thread worker([&] {
        boost::asio::post(platform::concurrency::mainContext(), [&] {
            profile.name = "from worker";
            platform::concurrency::stopMain();
        });
    });
    platform::concurrency::runMain();
    worker.join();
    EXPECT_TRUE(notifiedOnMain);
    EXPECT_EQ(profile.name.get(), "from worker");
}

#ifndef NDEBUG
TEST(PublishedDeathTest, WritesOffTheMainActorAreCaught) {
    // In this style the child process runs the test binary afresh rather than continuing from a
    // fork, which suits a statement that starts a thread. The join keeps the statement from ending
    // before the write is made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Profile profile;
            std::thread([&] { profile.name = "elsewhere"; }).join();
        },
        "main actor");
}
#endif

}  // namespace
