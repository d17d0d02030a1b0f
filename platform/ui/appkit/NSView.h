#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/appkit/NSLayoutConstraint.h"
#include "platform/ui/window/WindowContent.h"

namespace platform::ui {

struct NSRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const NSRect&, const NSRect&) = default;
};

// A rectangle of a window with subviews, laid out by edge constraints, that paints itself and
// its subviews and hands input to the subview under the pointer. Coordinates are points from
// the top-left corner (flipped, as views that host other toolkits use). Main actor only.
class NSView : public std::enable_shared_from_this<NSView> {
  public:
    NSView() = default;
    explicit NSView(NSRect frame) : frame_(frame) {}
    virtual ~NSView() = default;
    NSView(const NSView&) = delete;
    NSView& operator=(const NSView&) = delete;

    // Moves `view` from its old superview, if any, to the end of this one's subviews.
    void addSubview(const std::shared_ptr<NSView>& view);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<NSView>>& subviews() const { return subviews_; }
    std::shared_ptr<NSView> superview() const { return superview_.lock(); }

    // True: the frame is set by hand; false: constraints place the view.
    bool translatesAutoresizingMaskIntoConstraints = true;
    double alphaValue = 1.0;
    bool isHidden = false;

    const NSRect& frame() const { return frame_; }
    NSRect bounds() const { return {0, 0, frame_.width, frame_.height}; }
    // Lays the subviews out again when the size changed.
    void setFrame(NSRect frame);
    // Places constrained subviews; called by setFrame and after constraints are activated.
    virtual void layout();
    // Told after setFrame changed the size.
    virtual void sizeChanged() {}

    NSLayoutAnchor topAnchor() { return {weak_from_this(), NSLayoutAttribute::top}; }
    NSLayoutAnchor bottomAnchor() { return {weak_from_this(), NSLayoutAttribute::bottom}; }
    NSLayoutAnchor leadingAnchor() { return {weak_from_this(), NSLayoutAttribute::leading}; }
    NSLayoutAnchor trailingAnchor() { return {weak_from_this(), NSLayoutAttribute::trailing}; }
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const {
        return constraints_;
    }
    void addConstraint(std::shared_ptr<NSLayoutConstraint> constraint);

    // Paints this view, then its subviews over it; `cr` has this view's origin at (0, 0).
    void display(cairo_t* cr, const window::FrameGeometry& geometry);
    // This view's own drawing; nothing by default.
    virtual void draw(cairo_t* cr, const window::FrameGeometry& geometry);

    // Events, in this view's coordinates. By default each goes to the topmost subview under
    // the point (the one that took the button for button releases, the one with the pointer
    // for keys and text).
    virtual void pointerMoved(double x, double y);
    virtual void pointerLeft();
    virtual void buttonPressed(const window::PointerEvent& event);
    virtual void buttonReleased(const window::PointerEvent& event);
    virtual void scrolled(const window::ScrollEvent& event);
    virtual void keyPressed(const window::KeyEvent& event);
    virtual void textCommitted(const std::string& text);
    virtual void preeditChanged(const std::string& text);

    // What the view wants shown again, asked for by the window that shows the tree: set by
    // setNeedsDisplay() anywhere in the tree, cleared when the window painted.
    void setNeedsDisplay();
    // The pointer's shape over the view; that of the subview under the pointer by default.
    virtual window::CursorShape cursorShape() const;

    // Who is told when a view of this tree needs painting; the window host sets it on the root.
    void setDisplayRequestHandler(std::function<void()> handler);

    // What the window showing the tree does for its views; set on the root by the window.
    struct WindowServices {
        std::function<void(const std::string&)> copyText;
        // The clipboard's text, later, on the main actor (nothing when it holds no text).
        std::function<void(std::function<void(std::optional<std::string>)>)> pasteText;
        // Where the caret is (points, in the root's coordinates), for input methods.
        std::function<void(double x, double y, double width, double height)> setTextCaret;
    };
    void setWindowServices(std::shared_ptr<const WindowServices> services);
    // The services of the window this tree is in; null outside a window.
    const WindowServices* windowServices();

  private:
    std::shared_ptr<NSView> subviewAt(double x, double y) const;
    NSView* root();

    NSRect frame_;
    std::weak_ptr<NSView> superview_;
    std::vector<std::shared_ptr<NSView>> subviews_;
    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
    std::function<void()> displayRequest_;
    std::shared_ptr<const WindowServices> windowServices_;
    std::weak_ptr<NSView> hovered_;
    std::weak_ptr<NSView> pressed_;
};

}  // namespace platform::ui
