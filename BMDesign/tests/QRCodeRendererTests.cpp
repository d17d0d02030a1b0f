/*
 * Tests the shared QR code renderer from outside, through its coroutine, its count of renderings
 * and the hook that runs inside each one. The hook and the count belong to a single object used by
 * the whole process, so a test compares counts before and after, and takes its hook away when
 * done.
 */
#include "BMDesign/detail/QRCodeRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/concurrency/CancellationError.h"
#include "platform/concurrency/Runtime.h"
#include "platform/concurrency/Task.h"
#include "tests/support/Coroutines.h"

namespace {

using BMDesign::detail::QRCodeRenderer;

TEST(QRCodeRenderer, RendersOnePixelPerModuleOrNothing) {
    auto& renderer = QRCodeRenderer::shared();
    EXPECT_EQ(&renderer, &QRCodeRenderer::shared());
    const auto image = bmtest::runOnPool(renderer.render("https://example.com"));
    ASSERT_TRUE(image);
    const auto* bitmap = image->bitmapImage();
    ASSERT_NE(bitmap, nullptr);
    // A QR symbol has 21, 25, 29 and so on modules a side, so 27 takes in a margin around it.
    EXPECT_EQ(bitmap->width, 27);
    EXPECT_EQ(bitmap->height, 27);
    EXPECT_EQ(bitmap->scale, 1.0);
    EXPECT_EQ(bitmap->orientation, platform::ui::Image::Orientation::up);
    EXPECT_EQ(bitmap->label, "");

    // A QR code holds at most 2953 bytes, so 3000 cannot be encoded and the result is empty.
    EXPECT_FALSE(bmtest::runOnPool(renderer.render(std::string(3000, 'x'))));
}

// A task cancelled before it asks for a rendering gets nothing, and the generator never runs.
boost::asio::awaitable<std::optional<platform::ui::Image>> renderOnceCancelled(
    std::shared_ptr<std::atomic<bool>> started) {
    *started = true;
    // Stays here until the cancellation has arrived, giving the thread back between checks. Asking
    // for the rendering sooner would race with the cancel.
    while (true) {
        // Not in the loop's condition: g++ 12 mishandles co_await there.
        const bool cancelled = co_await platform::concurrency::isTaskCancelled();
        if (cancelled) break;
        co_await boost::asio::post(boost::asio::use_awaitable);
    }
    auto image = co_await QRCodeRenderer::shared().render("https://example.com");
    co_return image;
}

TEST(QRCodeRenderer, ACancelledTaskGetsNothingWithoutRendering) {
    auto& renderer = QRCodeRenderer::shared();
    const int before = renderer.renderCount();
    auto started = std::make_shared<std::atomic<bool>>(false);
    platform::concurrency::Task<std::optional<platform::ui::Image>> task(
        platform::concurrency::sharedPool().get_executor(), renderOnceCancelled(started));
    // The body has to be running before the cancel, since its later call to render is what is
    // being tested.
    while (!*started)
        std::this_thread::yield();
    task.cancel();
    EXPECT_FALSE(bmtest::runOnPool(task.value()));
    EXPECT_EQ(renderer.renderCount(), before);
}

TEST(QRCodeRenderer, RenderingsRunOneAtATime) {
    auto& renderer = QRCodeRenderer::shared();
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    renderer.setBeforeRenderForTesting([&](const std::string&) {
        const int now = ++inside;
        int seen = most.load();
        // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
        // once the stored value is at least as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Lingering gives renderings that overlap time to meet in here.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --inside;
    });
    std::vector<std::future<std::optional<platform::ui::Image>>> results;
    for (int i = 0; i < 16; ++i) {
        results.push_back(boost::asio::co_spawn(platform::concurrency::sharedPool().get_executor(),
                                                renderer.render("value " + std::to_string(i)),
                                                boost::asio::use_future));
    }
    // Waits for all sixteen before the maximum is read and the hook removed; the hook refers to
    // counters on this stack.
    for (auto& result : results)
        EXPECT_TRUE(result.get());
    EXPECT_EQ(most.load(), 1);
    renderer.setBeforeRenderForTesting(nullptr);
}

}  // namespace
