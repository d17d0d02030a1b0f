/*
 * Joins a view tree to a desktop window. The window calls Content to paint and to deliver input;
 * Content hands both to the root view and, after pointer events, asks the tree which cursor to
 * show. Redraw requests, clipboard and text caret go the other way, through handlers the
 * constructor installs on the content view. Those handlers hold a bare pointer to the window, so
 * the destructor removes them first. writePNG draws over the same background without a window.
 */
#include "platform/ui/appkit/NSWindow.h"

#include <cmath>
#include <stdexcept>

#include <cairo.h>

namespace platform::ui {

namespace {

void paintBackground(cairo_t* cr, window::ColorScheme scheme) {
    // The window background of the appearance, under whatever the views leave transparent.
    const double grey = scheme == window::ColorScheme::dark ? 50.0 / 255 : 236.0 / 255;
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_paint(cr);
}

}  // namespace

class NSWindow::Content : public window::WindowContent {
  public:
    explicit Content(std::shared_ptr<NSView> root) : root_(std::move(root)) {}

    // Not owned. Null until the NSWindow constructor has made the window, which needs a Content
    // first, and null again once the NSWindow is going; updateCursor checks for both.
    window::Window* window = nullptr;
    std::function<void()> onClosed;

    void paint(cairo_t* cr, const window::FrameGeometry& g) override {
        // The window decides the size: the root's frame follows it at paint time, and is set only
        // when it differs, so that an unchanged size does not place the subviews again.
        const NSRect wanted{0, 0, g.width, g.height};
        if (!(root_->frame() == wanted)) root_->setFrame(wanted);
        paintBackground(cr, g.colorScheme);
        root_->display(cr, g);
    }
    void pointerMoved(double x, double y) override {
        root_->pointerMoved(x, y);
        updateCursor();
    }
    void pointerLeft() override {
        root_->pointerLeft();
        updateCursor();
    }
    void buttonPressed(const window::PointerEvent& e) override {
        root_->buttonPressed(e);
        updateCursor();
    }
    void buttonReleased(const window::PointerEvent& e) override {
        root_->buttonReleased(e);
        updateCursor();
    }
    void scrolled(const window::ScrollEvent& e) override { root_->scrolled(e); }
    void keyPressed(const window::KeyEvent& e) override { root_->keyPressed(e); }
    void textCommitted(const std::string& text) override { root_->textCommitted(text); }
    void preeditChanged(const std::string& text) override { root_->preeditChanged(text); }
    void closed() override {
        // Moved to a local before the call, so the running function is not destroyed if it sets
        // another handler or destroys the NSWindow, whose destructor clears onClosed.
        if (auto handler = std::move(onClosed)) handler();
    }

  private:
    void updateCursor() {
        if (window) window->setCursor(root_->cursorShape());
    }
    std::shared_ptr<NSView> root_;
};

NSWindow::NSWindow(std::string title, std::shared_ptr<NSView> contentView,
                   boost::asio::any_io_executor mainExecutor)
    : contentView_(std::move(contentView)), content_(std::make_shared<Content>(contentView_)) {
    // Width and height fall back separately: a view of 520 by 0 opens at 520 by 300.
    const NSRect frame = contentView_->frame();
    window_ = std::make_unique<window::Window>(
        window::WindowOptions{.title = std::move(title),
                              .width = frame.width > 0 ? frame.width : 400,
                              .height = frame.height > 0 ? frame.height : 300},
        content_, std::move(mainExecutor));
    content_->window = window_.get();
    auto* win = window_.get();
    contentView_->setDisplayRequestHandler([win] { win->setNeedsDisplay(); });
    auto services = std::make_shared<NSView::WindowServices>();
    services->copyText = [win](const std::string& text) { win->copyText(text); };
    services->pasteText = [win](std::function<void(std::optional<std::string>)> done) {
        win->pasteText(std::move(done));
    };
    services->setTextCaret = [win](double x, double y, double w, double h) {
        win->setTextCaret(x, y, w, h);
    };
    contentView_->setWindowServices(std::move(services));
}

// The view is shared and may outlive the window, so it must not keep handlers that point at it.
// With onClosed cleared, a closed() that arrives while window_ is being destroyed runs no handler.
NSWindow::~NSWindow() {
    contentView_->setDisplayRequestHandler({});
    contentView_->setWindowServices(nullptr);
    content_->onClosed = {};
    content_->window = nullptr;
}

void NSWindow::makeKeyAndOrderFront() {
    window_->show();
    window_->setNeedsDisplay();
}

void NSWindow::close() { window_->close(); }

void NSWindow::setClosedHandler(std::function<void()> handler) {
    content_->onClosed = std::move(handler);
}

void NSWindow::setFramePresentedHandler(std::function<void(std::uint64_t)> handler) {
    window_->setFramePresentedHandler(std::move(handler));
}

void writePNG(NSView& view, const std::filesystem::path& path, int scale,
              window::ColorScheme scheme) {
    const NSRect frame = view.frame();
    // Rounded up so that a part of a pixel at the edge is kept: 10.3 points at scale 2 are 20.6
    // pixels, so 21.
    const int width = static_cast<int>(std::ceil(frame.width * scale));
    const int height = static_cast<int>(std::ceil(frame.height * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    paintBackground(cr, scheme);
    view.display(cr, window::FrameGeometry{frame.width, frame.height, scale, scheme});
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    // Released before the status is looked at, so that the throw does not leave the surface
    // behind.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + path.string() + ": " +
                                 cairo_status_to_string(status));
    }
}

}  // namespace platform::ui
