#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "platform/concurrency/Actor.h"
#include "platform/ui/image/Image.h"

namespace BMDesign::detail {

// The one renderer behind every QRCodeView: renderings of all views in a process run one at a
// time on its actor.
class QRCodeRenderer {
  public:
    static QRCodeRenderer& shared();

    // The value's UTF-8 bytes as a QR code, one pixel per module; nullopt when the generator
    // gives nothing (a message too long) or the calling task is already cancelled.
    boost::asio::awaitable<std::optional<platform::ui::Image>> render(std::string value);

    const platform::concurrency::Actor& actor() const { return actor_; }

    // For tests: how many renderings ran to the generator, and a hook run on the actor before
    // each of them (to hold a rendering back while a test changes the view).
    int renderCount() const { return renderCount_.load(); }
    void setBeforeRenderForTesting(std::function<void(const std::string&)> hook);

  private:
    QRCodeRenderer() = default;
    boost::asio::awaitable<std::optional<platform::ui::Image>> renderOnActor(std::string value);

    platform::concurrency::Actor actor_;
    std::atomic<int> renderCount_{0};
    std::mutex hookMutex_;
    std::function<void(const std::string&)> beforeRender_;
};

}  // namespace BMDesign::detail
