/*
 * Checks the tracker through the standard user defaults: which entries it keeps, how it orders
 * targets, the exact JSON it writes and what it makes of broken records. The store outlives each
 * tracker, so the fixture removes the key before every test. Injected clocks make the times, and
 * with them the stored text, predictable. The tests count on makeTarget({"a"}) having the StableID
 * "n-a", which links the marked IDs to the names in the expected lists.
 */
#include "share/targets/SkiffUsageTracker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/defaults/UserDefaults.h"
#include "platform/foundation/json/testing/HostileJSON.h"
#include "share/targets/tests/TargetsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::defaults::UserDefaults;
using platform::foundation::PlistData;
using targetstest::makeTarget;
using targetstest::names;

// Defaults and temporary files of the code under test stay in this binary's own folder.
const std::filesystem::path& scratch = bmtest::binaryScratch("bm-share-targets");

PlistData bytes(std::string_view text) {
    return PlistData(text.begin(), text.end());
}

// Reads the store directly instead of through a tracker, so that the exact bytes can be compared.
// A missing key and empty data both give an empty string; a test that must tell them apart asks
// the defaults itself.
std::string storedText() {
    const auto data = UserDefaults::standard().data(SkiffUsageTracker::timestampsKey);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// A clock that moves one second per reading, so that every use is later than the one before.
SkiffUsageTracker::Clock steppingClock(double start = 1'700'000'000.5) {
    // The time is behind a shared_ptr because std::function copies its callable: all copies of one
    // clock advance the same counter. It is advanced before it is returned, so steppingClock(100)
    // first reads 101.
    auto now = std::make_shared<double>(start);
    return [now] { return (*now) += 1.0; };
}

class UsageTrackerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UserDefaults::standard().removeObject(SkiffUsageTracker::timestampsKey);
    }
};

TEST_F(UsageTrackerTest, WithoutRecordEveryTargetIsOtherAndOrderedByNameIgnoringCase) {
    SkiffUsageTracker tracker("default", steppingClock());
    EXPECT_TRUE(tracker.timestampsData().empty());
    EXPECT_TRUE(tracker.timestamps().empty());

    const auto [recent, others] =
        tracker.splitByRecentUse({makeTarget({"Beta"}), makeTarget({"charlie"}),
                                  makeTarget({"alpha"}), makeTarget({"Alpha2"})});
    EXPECT_TRUE(recent.empty());
    // A comparison by bytes would put the capitals first: Alpha2, Beta, alpha, charlie.
    EXPECT_EQ(names(others), (std::vector<std::string>{"alpha", "Alpha2", "Beta", "charlie"}));
    EXPECT_TRUE(tracker.compareByRecentUse(makeTarget({"alpha"}), makeTarget({"Beta"})));
    EXPECT_FALSE(tracker.compareByRecentUse(makeTarget({"Beta"}), makeTarget({"alpha"})));
    // Names equal but for case are not ordered, so the split keeps their input order.
    const auto [none, same] = tracker.splitByRecentUse(
        {makeTarget({"mac", {}, {}, {}, "1"}), makeTarget({"MAC", {}, {}, {}, "2"})});
    EXPECT_EQ(names(same), (std::vector<std::string>{"mac", "MAC"}));
}

TEST_F(UsageTrackerTest, KeepsTheThreeNewestAndListsThemNewestFirst) {
    SkiffUsageTracker tracker("default", steppingClock());
    const std::vector<FileTarget> targets{makeTarget({"a"}), makeTarget({"b"}), makeTarget({"c"}),
                                          makeTarget({"d"}), makeTarget({"e"})};
    // The clock gives n-a a time ending in 1.5, n-b 2.5, n-c 3.5 and n-d 4.5. The fourth use
    // therefore pushes out n-a, and target a is listed among the others again below.
    for (const char* id : {"n-a", "n-b", "n-c", "n-d"})
        tracker.markUsed(id);

    const auto times = tracker.timestamps();
    EXPECT_EQ(times.size(), 3u);
    EXPECT_FALSE(times.contains("n-a"));
    auto [recent, others] = tracker.splitByRecentUse(targets);
    EXPECT_EQ(names(recent), (std::vector<std::string>{"d", "c", "b"}));
    EXPECT_EQ(names(others), (std::vector<std::string>{"a", "e"}));

    // Sending again to the oldest of the three moves it to the front and keeps the others.
    tracker.markUsed("n-b");
    // n-b now has 5.5, ahead of n-d with 4.5 and n-c with 3.5. Its old entry was replaced, so
    // there are still three and none is dropped.
    std::tie(recent, others) = tracker.splitByRecentUse(targets);
    EXPECT_EQ(names(recent), (std::vector<std::string>{"b", "d", "c"}));
    EXPECT_EQ(names(others), (std::vector<std::string>{"a", "e"}));
    // One case for each branch: both have a time (b is newer than d), only the first has one, only
    // the second has one, and a target against itself, which must be false for a strict order.
    EXPECT_TRUE(tracker.compareByRecentUse(targets[1], targets[3]));
    EXPECT_TRUE(tracker.compareByRecentUse(targets[2], targets[0]));
    EXPECT_FALSE(tracker.compareByRecentUse(targets[0], targets[2]));
    EXPECT_FALSE(tracker.compareByRecentUse(targets[1], targets[1]));
}

TEST_F(UsageTrackerTest, GoneTargetsKeepTheirPlaceAmongTheThree) {
    SkiffUsageTracker tracker("default", steppingClock());
    for (const char* id : {"n-gone", "n-a", "n-b"})
        tracker.markUsed(id);
    // No target in this list has the ID "n-gone", so only two are recent although three entries
    // are stored. The split does not remove entries whose target is absent, and z does not move up
    // into the free place.
    const auto [recent, others] =
        tracker.splitByRecentUse({makeTarget({"z"}), makeTarget({"a"}), makeTarget({"b"})});
    EXPECT_EQ(names(recent), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(names(others), (std::vector<std::string>{"z"}));
    EXPECT_TRUE(tracker.timestamps().contains("n-gone"));
}

TEST_F(UsageTrackerTest, RecordIsCompactJsonUnderTheUserAndSurvivesTheInstance) {
    {
        // A fraction of .25 is exact in a double, so the stored text can be compared digit for
        // digit.
        auto clock = [] { return 1'700'000'000.25; };
        SkiffUsageTracker tracker("default", clock);
        tracker.markUsed("nStable1");
    }
    EXPECT_EQ(storedText(), R"({"default":{"nStable1":1700000000.25}})");
    // A later sheet (a new instance, here the shared one) starts with what was written.
    EXPECT_EQ(SkiffUsageTracker::shared().userID(), "default");
    // The shared tracker was not the one that wrote; it finds the entry because timestamps() reads
    // the defaults on each call.
    EXPECT_EQ(SkiffUsageTracker::shared().timestamps(),
              (std::unordered_map<std::string, double>{{"nStable1", 1'700'000'000.25}}));
}

TEST_F(UsageTrackerTest, OtherUsersAreIgnoredWhenReadingAndDroppedByTheNextWrite) {
    UserDefaults::standard().set(SkiffUsageTracker::timestampsKey,
                                 bytes(R"({"someone":{"n-x":5},"default":{"n-a":10,"n-b":20.5}})"));
    SkiffUsageTracker tracker("default", steppingClock(100));
    EXPECT_EQ(tracker.timestamps(),
              (std::unordered_map<std::string, double>{{"n-a", 10}, {"n-b", 20.5}}));
    // A valid record without this user's key gives no entries, just like a missing record.
    EXPECT_TRUE(SkiffUsageTracker("nobody").timestamps().empty());

    // The clock started at 100, so this use is recorded at 101. Together with n-a and n-b it makes
    // exactly three entries, so none of them is cut; "someone" disappears because a write carries
    // the tracker's own user only.
    tracker.markUsed("n-c");
    const auto written = nlohmann::json::parse(storedText());
    EXPECT_EQ(written, nlohmann::json::parse(R"({"default":{"n-a":10,"n-b":20.5,"n-c":101}})"));
    // Whole seconds are written without a fraction, as the platform's encoder does.
    EXPECT_NE(storedText().find(R"("n-c":101)"), std::string::npos) << storedText();
    EXPECT_EQ(storedText().find("101.0"), std::string::npos) << storedText();
}

TEST_F(UsageTrackerTest, UndecodableRecordsCountAsEmptyAndAreReplacedByTheNextUse) {
    // Besides text that is no JSON at all, the list has wrong types at each level, a bad entry
    // under another user beside a good "default", a missing closing brace and a number too large
    // for a double.
    std::vector<std::string> records{
        "",
        "not json",
        "[1, 2]",
        R"({"default": 5})",
        R"({"default": {"n-a": "yesterday"}})",
        R"({"other": [1], "default": {"n-a": 1}})",
        R"({"default": {"n-a": 1})",
        R"({"default": {"n-a": 1e400}})",
    };
    // What the strict reader refuses, even in members the record would otherwise carry.
    for (auto& hostile : platform::foundation::testing::hostileVariants(R"({"default":{"n-a":1}})"))
        records.push_back(std::move(hostile.bytes));
    for (const auto& text : records) {
        UserDefaults::standard().set(SkiffUsageTracker::timestampsKey, bytes(text));
        SkiffUsageTracker tracker("default", [] { return 42.5; });
        EXPECT_TRUE(tracker.timestamps().empty()) << text;
        const auto [recent, others] = tracker.splitByRecentUse({makeTarget({"a"})});
        EXPECT_TRUE(recent.empty()) << text;
        tracker.markUsed("n-b");
        // Only the new entry is there: nothing is salvaged from the broken record, not even an
        // "n-a" that could be read on its own.
        EXPECT_EQ(storedText(), R"({"default":{"n-b":42.5}})") << text;
    }
    // A time that cannot be encoded loses the record rather than writing a broken one.
    SkiffUsageTracker("default", [] { return std::nan(""); }).markUsed("n-c");
    EXPECT_TRUE(SkiffUsageTracker().timestampsData().empty());
    EXPECT_TRUE(UserDefaults::standard().data(SkiffUsageTracker::timestampsKey).has_value());

    // A value of another kind under the key reads as no data at all.
    UserDefaults::standard().set(SkiffUsageTracker::timestampsKey, std::string("text"));
    EXPECT_TRUE(SkiffUsageTracker().timestampsData().empty());
    EXPECT_TRUE(SkiffUsageTracker().timestamps().empty());
}

TEST_F(UsageTrackerTest, AWriteNotifiesObservers) {
    SkiffUsageTracker tracker("default", steppingClock());
    int notified = 0;
    auto connection = tracker.objectWillChange().connect([&] { ++notified; });
    tracker.markUsed("n-a");
    // One use is one notification: markUsed writes once, and reading the record first sends
    // nothing.
    EXPECT_EQ(notified, 1);
    // The callback holds a reference to the local counter, so it is disconnected before the
    // counter goes out of scope.
    connection.disconnect();
}

}  // namespace
