#pragma once

#include <memory>

#include "platform/ui/appkit/NSView.h"
#include "platform/ui/appkit/NSViewController.h"
#include "platform/ui/host/ViewHost.h"
#include "platform/ui/views/View.h"

namespace platform::ui {

// A view that shows a declarative view tree: it paints the tree's frames and hands it the
// input, the clipboard and the cursor. Main actor only.
class NSHostingView : public NSView {
  public:
    explicit NSHostingView(View rootView);
    ~NSHostingView() override;

    ViewHost& host() { return *host_; }

    void sizeChanged() override;
    void draw(cairo_t* cr, const window::FrameGeometry& geometry) override;
    void pointerMoved(double x, double y) override;
    void pointerLeft() override;
    void buttonPressed(const window::PointerEvent& event) override;
    void buttonReleased(const window::PointerEvent& event) override;
    void scrolled(const window::ScrollEvent& event) override;
    void keyPressed(const window::KeyEvent& event) override;
    void textCommitted(const std::string& text) override;
    window::CursorShape cursorShape() const override;

  private:
    void scheduleAnimationFrame();

    std::unique_ptr<ViewHost> host_;
    bool pointerInside_ = false;
    bool animationFrameScheduled_ = false;
    std::string copied_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// NSHostingController(rootView:): a controller whose view is an NSHostingView of the tree.
class NSHostingController : public NSViewController {
  public:
    explicit NSHostingController(View rootView);

    NSHostingView& hostingView();

  protected:
    std::shared_ptr<NSView> loadView() override;

  private:
    View rootView_;
};

}  // namespace platform::ui
