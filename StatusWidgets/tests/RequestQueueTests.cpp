/*
 * Checks how the request queue is stored in the group's defaults and how it is read back. Requests
 * go in through enqueue or saveRequests, and the tests look at the result both as raw stored text
 * and as decoded lists. Each test creates a StoreFolder before it first touches the store.
 */
#include <gtest/gtest.h>

#include <string>

#include "StatusWidgets/WidgetSharedStore.h"
#include "StatusWidgets/tests/StoreFolder.h"

namespace {

using platform::foundation::PlistData;
using platform::foundation::PlistValue;
using statuswidgets::testing::StoreFolder;
using R = EphemeralRequest;

// Reads the key directly instead of through loadRequests, so the tests see the stored bytes and
// not merely a list that decodes.
std::string storedText() {
    const auto data = WidgetSharedStore::defaults().data("ephemeralRequests");
    return data ? std::string(data->begin(), data->end()) : std::string("<no data>");
}

PlistValue dataOf(const std::string& text) {
    return PlistValue(PlistData(text.begin(), text.end()));
}

TEST(RequestQueueTests, TheQueueLivesInTheGroupSuiteAsData) {
    StoreFolder folder;
    EXPECT_EQ(WidgetSharedStore::defaults().domain(), "group.Q8H2K6N4R0.brindlemesh.shared");
    WidgetSharedStore::enqueue(R::setUsingExitNode(false));
    EXPECT_EQ(storedText(), R"([{"setUsingExitNode":{"_0":false}}])");
    EXPECT_TRUE(std::filesystem::exists(folder.root() / "Preferences" /
                                        "group.Q8H2K6N4R0.brindlemesh.shared.plist"));

    WidgetSharedStore::enqueue(R::setConnected(true));
    WidgetSharedStore::enqueue(R::setConnected(true));  // equal requests are not merged
    EXPECT_EQ(
        WidgetSharedStore::loadRequests("ephemeralRequests"),
        (std::vector<R>{R::setUsingExitNode(false), R::setConnected(true), R::setConnected(true)}));
}

TEST(RequestQueueTests, UndecodableQueuesAreReplacedByTheNewRequest) {
    StoreFolder folder;
    // Three data values whose text is no valid list, then valid list text stored as a string
    // instead of data, then a number. Each one loads as nothing, so enqueue starts a new list.
    for (const PlistValue& junk :
         {dataOf("[1,2,3]"), dataOf("not json"),
          dataOf(R"([{"setConnected":{"_0":true},"setUsingExitNode":{"_0":true}}])"),
          PlistValue(R"([{"setConnected":{"_0":true}}])"), PlistValue(7)}) {
        WidgetSharedStore::defaults().set("ephemeralRequests", junk);
        EXPECT_FALSE(WidgetSharedStore::loadRequests("ephemeralRequests"));
        WidgetSharedStore::enqueue(R::setUsingExitNode(false));
        EXPECT_EQ(storedText(), R"([{"setUsingExitNode":{"_0":false}}])");
    }
}

TEST(RequestQueueTests, SaveAndLoadUnderAnyKey) {
    StoreFolder folder;
    EXPECT_FALSE(WidgetSharedStore::loadRequests("other"));
    WidgetSharedStore::saveRequests({R::setRunningAsExitNode(false), R::setConnected(false)},
                                    "other");
    EXPECT_EQ(WidgetSharedStore::loadRequests("other"),
              (std::vector<R>{R::setRunningAsExitNode(false), R::setConnected(false)}));
    WidgetSharedStore::saveRequests({}, "other");
    // A saved empty list loads as an empty vector, unlike the key that was never set above, which
    // loads as nothing.
    EXPECT_EQ(WidgetSharedStore::loadRequests("other"), std::vector<R>{});
    // Saving under another key leaves the queue's own key unset.
    EXPECT_FALSE(WidgetSharedStore::defaults().object("ephemeralRequests"));
}

}  // namespace
