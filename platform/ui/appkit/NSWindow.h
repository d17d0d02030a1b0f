#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "platform/ui/appkit/NSView.h"
#include "platform/ui/window/Window.h"

namespace platform::ui {

// A desktop window showing a tree of views: the tree paints each frame, takes the input and
// says which cursor it wants. Main actor only.
class NSWindow {
  public:
    NSWindow(std::string title, std::shared_ptr<NSView> contentView,
             boost::asio::any_io_executor mainExecutor);
    ~NSWindow();
    NSWindow(const NSWindow&) = delete;
    NSWindow& operator=(const NSWindow&) = delete;

    void makeKeyAndOrderFront();
    void close();
    // Runs once when the window has closed: by close() or because the user closed it.
    void setClosedHandler(std::function<void()> handler);
    // Called on the display thread when a frame reached the screen (for measuring).
    void setFramePresentedHandler(std::function<void(std::uint64_t)> handler);

    const std::shared_ptr<NSView>& contentView() const { return contentView_; }
    window::Window& displayWindow() { return *window_; }

  private:
    class Content;
    std::shared_ptr<NSView> contentView_;
    std::shared_ptr<Content> content_;
    std::unique_ptr<window::Window> window_;
};

// The view tree drawn into a PNG file at its frame's size, `scale` pixels per point, on the
// scheme's window background.
void writePNG(NSView& view, const std::filesystem::path& path, int scale,
              window::ColorScheme scheme);

}  // namespace platform::ui
