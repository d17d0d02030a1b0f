/*
 * Runs several copies of a child program against one shared suite and then checks from the parent
 * what is left. Each child gets the suite, the list key, a tag of its own such as "w3" and the
 * number of appends. The parent launches all of them, waits for each to end, and only then opens
 * the suite and walks the list once, tracking a separate count per tag.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/testing/TempDefaultsFolder.h"
#include "platform/process/Process.h"

namespace {

using platform::defaults::UserDefaults;
using platform::defaults::testing::TempDefaultsFolder;

// Many processes append to one key of one domain at once, each also writing a key of its own:
// every append must survive, in each writer's order, and so must every writer's own key.
TEST(SharedDomainTests, ConcurrentWritersFromManyProcessesLoseNothing) {
    // Comes before the launches: its constructor sets the environment variables that the children
    // must inherit to meet in this folder.
    TempDefaultsFolder folder;
    constexpr int writers = 8;
    constexpr int appends = 40;
    std::vector<std::unique_ptr<platform::process::Process>> children;
    for (int w = 0; w < writers; ++w) {
        auto child = std::make_unique<platform::process::Process>(
            BM_DEFAULTS_APPENDER,
            std::vector<std::string>{"group.test.shared", "queue", "w" + std::to_string(w),
                                     std::to_string(appends)});
        child->launch();
        children.push_back(std::move(child));
    }
    // Waiting in a second loop lets the children overlap; waiting right after each launch would
    // run them one by one.
    for (auto& child : children) {
        child->waitUntilExit();
        EXPECT_EQ(child->terminationStatus(), 0);
    }

    auto defaults = UserDefaults::withSuiteName("group.test.shared");
    const auto list = defaults->stringArray("queue");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), static_cast<std::size_t>(writers * appends));
    // The number expected next for each tag; operator[] starts an unseen tag at 0.
    std::map<std::string, int> next;
    for (const std::string& entry : *list) {
        const auto dash = entry.find('-');
        const std::string tag = entry.substr(0, dash);
        EXPECT_EQ(std::stoi(entry.substr(dash + 1)), next[tag]) << "out of order: " << entry;
        // Continues from the number actually read, so one gap is reported once and not for all
        // later entries.
        next[tag] = std::stoi(entry.substr(dash + 1)) + 1;
    }
    for (int w = 0; w < writers; ++w) {
        const std::string tag = "w" + std::to_string(w);
        // Catches appends missing at a writer's end, which the order check cannot notice: numbers
        // 0 to 39 leave 40 here.
        EXPECT_EQ(next[tag], appends) << tag;
        EXPECT_EQ(defaults->integer(tag + ".last"), appends - 1) << tag;
    }
}

}  // namespace
