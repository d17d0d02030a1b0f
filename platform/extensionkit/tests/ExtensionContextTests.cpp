/*
 * Checks the context between extension and host: it keeps input items of whatever type, and the
 * first completion alone reaches the host's hook. Completion handlers run on another thread, so
 * the tests wait for them through promises, with a time limit that turns a lost call into a
 * failure instead of a hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/extensionkit/NSExtensionContext.h"
#include "platform/extensionkit/NSExtensionItem.h"

namespace {

using namespace platform::extensionkit;

TEST(NSExtensionContext, HoldsArbitraryInputItems) {
    auto item = std::make_shared<NSExtensionItem>();
    item->attachments = std::vector{NSItemProvider::forText("a")};
    item->attributedContentText = AttributedText{"typed alongside"};
    NSExtensionContext context({std::any(item), std::any(std::string("not an item"))});
    ASSERT_EQ(context.inputItems().size(), 2u);
    // Given a pointer, any_cast returns null on a type mismatch instead of throwing, so the string
    // item below can be probed as well.
    auto* first = std::any_cast<std::shared_ptr<NSExtensionItem>>(&context.inputItems()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)->attachments->size(), 1u);
    EXPECT_EQ((*first)->attributedContentText->string, "typed alongside");
    EXPECT_EQ(std::any_cast<std::shared_ptr<NSExtensionItem>>(&context.inputItems()[1]), nullptr);
    EXPECT_FALSE(NSExtensionItem{}.attachments.has_value());
}

TEST(NSExtensionContext, CompletesOnceAndTellsTheHost) {
    std::atomic<int> hookCalls{0};
    // Starts at a count the call cannot produce, so the 0 expected later shows that the hook ran
    // and received an empty list.
    std::atomic<std::size_t> hookItems{99};
    NSExtensionContext context({}, [&](const std::vector<std::any>& returned) {
        ++hookCalls;
        hookItems = returned.size();
    });
    EXPECT_FALSE(context.isCompleted());

    std::promise<std::pair<bool, std::thread::id>> first;
    context.completeRequest({}, [&](bool expired) {
        first.set_value({expired, std::this_thread::get_id()});
    });
    // The handler may have run already; the promise keeps its value until the future is taken.
    auto done = first.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto [expired, thread] = done.get();
    EXPECT_FALSE(expired);
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_TRUE(context.isCompleted());
    EXPECT_EQ(hookCalls.load(), 1);
    EXPECT_EQ(hookItems.load(), 0u);

    std::promise<bool> second;
    // A second completion still gets its handler called, now with expired true. The hook count
    // stays at 1 and the new item is dropped, so returnedItems() remains the empty list of the
    // first call.
    context.completeRequest({std::any(1)}, [&](bool e) { second.set_value(e); });
    auto again = second.get_future();
    ASSERT_EQ(again.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(again.get());
    EXPECT_EQ(hookCalls.load(), 1);
    EXPECT_TRUE(context.returnedItems().empty());
}

// Both callbacks are optional; the returned items are stored all the same.
TEST(NSExtensionContext, CompletesWithoutHookOrHandler) {
    NSExtensionContext context({});
    context.completeRequest({std::any(std::string("x"))});
    EXPECT_TRUE(context.isCompleted());
    ASSERT_EQ(context.returnedItems().size(), 1u);
}

}  // namespace
