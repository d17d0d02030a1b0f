/*
 * Checks that FileTracker stores a list of waiting files and applies changes to it one at a time.
 * Its methods return awaitable work, which the tests either run to completion with runOnPool or
 * spawn together on the shared pool.
 */
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/FileTracker.h"
#include "tests/support/Coroutines.h"

namespace {

using bmtest::runOnPool;

TEST(FileTracker, StartsEmptyAndKeepsWhatIsSet) {
    FileTracker tracker;
    EXPECT_TRUE(runOnPool(tracker.filesInProgress()).empty());

    runOnPool(tracker.setFilesInProgress({WaitingFile{"a", 1}, WaitingFile{"b", 2}}));
    auto change = [](std::vector<WaitingFile>& files) { files.push_back(WaitingFile{"c", 3}); };
    // The change edits the stored list in place, so the two earlier files stay and the new one
    // lands at the end.
    runOnPool(tracker.modifyFilesInProgress(change));
    const auto files = runOnPool(tracker.filesInProgress());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].Name, "a");
    EXPECT_EQ(files[2].Size, 3);
}

TEST(FileTracker, ChangesFromManyTasksAreSerialised) {
    FileTracker tracker;
    std::vector<std::future<void>> pending;
    for (int i = 0; i < 200; ++i) {
        // `i` is captured by value because the loop may move on before the task runs.
        auto add = [i](std::vector<WaitingFile>& files) { files.push_back(WaitingFile{"f", i}); };
        pending.push_back(boost::asio::co_spawn(platform::concurrency::sharedPool(),
                                                tracker.modifyFilesInProgress(add),
                                                boost::asio::use_future));
    }
    for (auto& p : pending)
        p.get();
    EXPECT_EQ(runOnPool(tracker.filesInProgress()).size(), 200u);
}

}  // namespace
