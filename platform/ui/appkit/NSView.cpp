/*
 * Keeps a tree of views and moves layout, painting and input through it. A new size runs
 * sizeChanged and then layout, which sets the frames of constrained subviews and so repeats the
 * process further down. Painting goes from the first subview to the last, and hit testing goes the
 * other way, so the view painted on top gets the event. Parents own their subviews and are
 * referred back to weakly; redraw requests and window services climb those links to the root,
 * which holds the handlers.
 */
#include "platform/ui/appkit/NSView.h"

#include <algorithm>

#include <cairo.h>

namespace platform::ui {

namespace {

// For x 10, y 20, width 100 and height 50, bottom is 70 and trailing is 110. Leading is the left
// edge whatever the text direction.
double edge(const NSRect& r, NSLayoutAttribute a) {
    switch (a) {
        case NSLayoutAttribute::top: return r.y;
        case NSLayoutAttribute::bottom: return r.y + r.height;
        case NSLayoutAttribute::leading: return r.x;
        case NSLayoutAttribute::trailing: return r.x + r.width;
    }
    return 0;
}

}  // namespace

void NSView::addSubview(const std::shared_ptr<NSView>& view) {
    // A view inside itself would make root() climb forever.
    if (!view || view.get() == this) return;
    // Detaching first keeps a view under one parent at most. Adding a view that is already here
    // moves it to the end, which is the front.
    view->removeFromSuperview();
    // This works only while a shared_ptr owns this view; otherwise, as in a constructor, the link
    // stays empty.
    view->superview_ = weak_from_this();
    subviews_.push_back(view);
    setNeedsDisplay();
}

void NSView::removeFromSuperview() {
    auto parent = superview_.lock();
    if (!parent) return;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
    superview_.reset();
    // The request goes through the parent, because this view no longer has a link to the tree it
    // left.
    parent->setNeedsDisplay();
}

void NSView::setFrame(NSRect frame) {
    const bool resized = frame.width != frame_.width || frame.height != frame_.height;
    frame_ = frame;
    // A pure move needs no layout, since subview frames are relative to this view's origin. frame_
    // is already updated, so sizeChanged and layout see the new bounds.
    if (resized) {
        sizeChanged();
        layout();
    }
    setNeedsDisplay();
}

void NSView::addConstraint(std::shared_ptr<NSLayoutConstraint> constraint) {
    constraints_.push_back(std::move(constraint));
}

void NSView::layout() {
    // Each constrained subview's edges, from this view's bounds (the only other view the
    // constraints here name); an edge without a constraint keeps its place.
    const NSRect own = bounds();
    for (const auto& sub : subviews_) {
        // Views placed by hand keep their frame even if constraints name them.
        if (sub->translatesAutoresizingMaskIntoConstraints) continue;
        std::optional<double> top, bottom, leading, trailing;
        for (const auto& c : constraints_) {
            auto first = c->first.view.lock();
            auto second = c->second.view.lock();
            std::optional<double>* slot = nullptr;
            double value = 0;
            NSLayoutAttribute attribute;
            if (first == sub && second.get() == this) {
                attribute = c->first.attribute;
                // The subview is the first anchor: its trailing edge tied to ours with constant
                // -10 lands at 190 when we are 200 wide.
                value = edge(own, c->second.attribute) + c->constant;
            } else if (second == sub && first.get() == this) {
                attribute = c->second.attribute;
                // Here the subview is the second anchor, so first == second + constant is solved
                // for second: our trailing edge at 200 with constant 10 again gives 190.
                value = edge(own, c->first.attribute) - c->constant;
            } else {
                // Constraints that do not link this subview directly to this view are passed over.
                // If several set the same edge, the last one stored wins.
                continue;
            }
            switch (attribute) {
                case NSLayoutAttribute::top: slot = &top; break;
                case NSLayoutAttribute::bottom: slot = &bottom; break;
                case NSLayoutAttribute::leading: slot = &leading; break;
                case NSLayoutAttribute::trailing: slot = &trailing; break;
            }
            *slot = value;
        }
        NSRect f = sub->frame();
        if (leading && trailing) {
            f.x = *leading;
            // Both edges fix the width. Insets of 15 in a view 20 wide give 15 and 5, so the width
            // is held at 0 instead of becoming -10.
            f.width = std::max(0.0, *trailing - *leading);
        } else if (leading) {
            f.x = *leading;
        } else if (trailing) {
            // With only the far edge given, the width stays and the view slides: trailing 190 and
            // width 50 give x 140.
            f.x = *trailing - f.width;
        }
        if (top && bottom) {
            f.y = *top;
            f.height = std::max(0.0, *bottom - *top);
        } else if (top) {
            f.y = *top;
        } else if (bottom) {
            f.y = *bottom - f.height;
        }
        // This lays out the subview's own subviews in turn if its size changed.
        sub->setFrame(f);
    }
}

void NSView::display(cairo_t* cr, const window::FrameGeometry& geometry) {
    if (isHidden || alphaValue <= 0) return;
    const bool translucent = alphaValue < 1.0;
    // The view and its subviews are painted into a group and blended once as a whole. Fading each
    // separately would let covered parts show through where they overlap.
    if (translucent) cairo_push_group(cr);
    draw(cr, geometry);
    for (const auto& sub : subviews_) {
        // Save and restore confine the shift and the clip to this subview; without them the next
        // sibling would inherit both.
        cairo_save(cr);
        cairo_translate(cr, sub->frame_.x, sub->frame_.y);
        cairo_rectangle(cr, 0, 0, sub->frame_.width, sub->frame_.height);
        cairo_clip(cr);
        sub->display(cr, geometry);
        cairo_restore(cr);
    }
    if (translucent) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alphaValue);
    }
}

void NSView::draw(cairo_t*, const window::FrameGeometry&) {}

// Searches from the front. The right and bottom edges are exclusive, so of two views meeting at x
// 100 only the second is hit there.
std::shared_ptr<NSView> NSView::subviewAt(double x, double y) const {
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& f = (*it)->frame_;
        if (!(*it)->isHidden && x >= f.x && y >= f.y && x < f.x + f.width && y < f.y + f.height) {
            return *it;
        }
    }
    return nullptr;
}

void NSView::pointerMoved(double x, double y) {
    auto target = subviewAt(x, y);
    auto previous = hovered_.lock();
    // The old subview is told before the new one gets its move, so two siblings are not hovered at
    // once.
    if (previous && previous != target) previous->pointerLeft();
    hovered_ = target;
    if (target) target->pointerMoved(x - target->frame_.x, y - target->frame_.y);
}

void NSView::pointerLeft() {
    if (auto previous = hovered_.lock()) previous->pointerLeft();
    hovered_.reset();
}

void NSView::buttonPressed(const window::PointerEvent& event) {
    auto target = subviewAt(event.x, event.y);
    // Remembered even when nothing was hit, so the release after a press on empty space goes
    // nowhere.
    pressed_ = target;
    if (!target) return;
    auto e = event;
    e.x -= target->frame_.x;
    e.y -= target->frame_.y;
    target->buttonPressed(e);
}

// The release goes to the view that took the press, wherever the pointer is now, so its
// coordinates may be negative or beyond its size.
void NSView::buttonReleased(const window::PointerEvent& event) {
    auto target = pressed_.lock();
    pressed_.reset();
    if (!target) return;
    auto e = event;
    e.x -= target->frame_.x;
    e.y -= target->frame_.y;
    target->buttonReleased(e);
}

void NSView::scrolled(const window::ScrollEvent& event) {
    auto target = subviewAt(event.x, event.y);
    if (!target) return;
    auto e = event;
    e.x -= target->frame_.x;
    e.y -= target->frame_.y;
    target->scrolled(e);
}

void NSView::keyPressed(const window::KeyEvent& event) {
    // The keyboard goes to the last subview, the front one: the sheet has one.
    if (!subviews_.empty()) subviews_.back()->keyPressed(event);
}

void NSView::textCommitted(const std::string& text) {
    if (!subviews_.empty()) subviews_.back()->textCommitted(text);
}

void NSView::preeditChanged(const std::string& text) {
    if (!subviews_.empty()) subviews_.back()->preeditChanged(text);
}

window::CursorShape NSView::cursorShape() const {
    if (auto target = hovered_.lock()) return target->cursorShape();
    return window::CursorShape::arrow;
}

NSView* NSView::root() {
    NSView* view = this;
    while (auto parent = view->superview()) view = parent.get();
    return view;
}

// Only the root's handler is called; one set on a view further down has no effect while that view
// has a superview.
void NSView::setNeedsDisplay() {
    NSView* top = root();
    if (top->displayRequest_) top->displayRequest_();
}

void NSView::setDisplayRequestHandler(std::function<void()> handler) {
    displayRequest_ = std::move(handler);
}

void NSView::setWindowServices(std::shared_ptr<const WindowServices> services) {
    windowServices_ = std::move(services);
}

// The pointer is borrowed from the root and stays valid only while the root keeps these services.
const NSView::WindowServices* NSView::windowServices() { return root()->windowServices_.get(); }

}  // namespace platform::ui
