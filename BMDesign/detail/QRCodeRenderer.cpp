/*
 * Turns a string into a bitmap in two steps: render() moves the work to the actor, and
 * renderOnActor() checks for cancellation, runs the test hook and calls the generator there.
 */
#include "BMDesign/detail/QRCodeRenderer.h"

#include "platform/concurrency/CancellationError.h"
#include "platform/imaging/QRCodeGenerator.h"

namespace BMDesign::detail {

QRCodeRenderer& QRCodeRenderer::shared() {
    // Never released: views may still be rendering while the process ends.
    static QRCodeRenderer* renderer = new QRCodeRenderer();
    return *renderer;
}

boost::asio::awaitable<std::optional<platform::ui::Image>> QRCodeRenderer::render(
    std::string value) {
    co_return co_await platform::concurrency::onActor(actor_, renderOnActor(std::move(value)));
}

boost::asio::awaitable<std::optional<platform::ui::Image>> QRCodeRenderer::renderOnActor(
    std::string value) {
    // Checked on the actor, so a task cancelled while it waited its turn neither runs the
    // generator nor counts.
    if (co_await platform::concurrency::isTaskCancelled()) co_return std::nullopt;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(hookMutex_);
        // Copied under the lock but called outside it, so a hook that blocks does not hold up
        // setBeforeRenderForTesting().
        hook = beforeRender_;
    }
    if (hook) hook(value);
    // Counted before the result is known, so a value that yields no code counts too.
    ++renderCount_;
    auto code = platform::imaging::generateQRCode(value);
    if (!code) co_return std::nullopt;
    co_return platform::ui::Image::bitmap(code->width, code->height, std::move(code->rgba), 1.0,
                                          platform::ui::Image::Orientation::up, "");
}

void QRCodeRenderer::setBeforeRenderForTesting(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(hookMutex_);
    beforeRender_ = std::move(hook);
}

}  // namespace BMDesign::detail
