/*
 * Connects an NSView to a ViewHost that runs a declarative view tree. Window events come in
 * through the NSView overrides, are translated into the host's key names, button numbers and
 * points, and are passed on; size, colour scheme and scale go the same way. In the other direction
 * the host asks for redraws and copies text through handlers installed in the constructor. Work
 * that finishes later, such as a paste or an animation timer, holds a weak pointer to alive_ and
 * does nothing once the view is gone.
 */
#include "platform/ui/appkit/NSHostingController.h"

#include <chrono>

#include <boost/asio/steady_timer.hpp>

#include "platform/concurrency/Runtime.h"

namespace platform::ui {

namespace {

// Typed characters serve as their own key name. An empty result means the key has no name here,
// and keyPressed then drops the event.
std::string keyName(const window::KeyEvent& event) {
    using window::Key;
    switch (event.key) {
        case Key::returnKey: return "Return";
        case Key::escape: return "Escape";
        case Key::tab: return "Tab";
        case Key::backspace: return "BackSpace";
        case Key::deleteForward: return "Delete";
        case Key::left: return "Left";
        case Key::right: return "Right";
        case Key::up: return "Up";
        case Key::down: return "Down";
        case Key::home: return "Home";
        case Key::end: return "End";
        case Key::pageUp: return "Page_Up";
        case Key::pageDown: return "Page_Down";
        case Key::character: return event.characters;
        case Key::other: return {};
    }
    return {};
}

// The middle button is 2 and the secondary one 3, so the numbers must not be derived from the
// order of an enum.
int buttonNumber(window::PointerButton button) {
    switch (button) {
        case window::PointerButton::primary: return 1;
        case window::PointerButton::middle: return 2;
        case window::PointerButton::secondary: return 3;
        case window::PointerButton::other: return 4;
    }
    return 1;
}

}  // namespace

NSHostingView::NSHostingView(View rootView)
    : host_(std::make_unique<ViewHost>(std::move(rootView), Size{0, 0})) {
    // The handlers capture a raw this, so they test this weak pointer first. alive_ is declared
    // after host_ and therefore destroyed before it, so a handler called while the host is being
    // torn down already finds it expired.
    std::weak_ptr<bool> alive = alive_;
    host_->setRedrawHandler([this, alive] {
        if (alive.lock()) setNeedsDisplay();
    });
    host_->setClipboard([this] { return copied_; },
                        [this, alive](const std::string& text) {
                            if (!alive.lock()) return;
                            // The text is kept locally before the window is asked, so the host can
                            // read back its last copy even outside a window.
                            copied_ = text;
                            if (auto* services = windowServices(); services && services->copyText) {
                                services->copyText(text);
                            }
                        });
}

NSHostingView::~NSHostingView() { *alive_ = false; }

// The host starts at 0 by 0 and learns its size only here, when setFrame changes the width or
// height.
void NSHostingView::sizeChanged() { host_->setSize(Size{frame().width, frame().height}); }

void NSHostingView::draw(cairo_t* cr, const window::FrameGeometry& geometry) {
    const ColorScheme scheme =
        geometry.colorScheme == window::ColorScheme::dark ? ColorScheme::dark : ColorScheme::light;
    // Scheme and scale are brought up to date before drawing, so this very frame already uses
    // them.
    if (host_->colorScheme() != scheme) host_->setColorScheme(scheme);
    if (host_->scale() != geometry.scale) host_->setScale(geometry.scale);
    host_->draw(cr);
    if (host_->wantsAnimationFrames()) scheduleAnimationFrame();
}

void NSHostingView::scheduleAnimationFrame() {
    // About one display frame: only while something moves, so an idle sheet paints nothing.
    if (animationFrameScheduled_) return;
    // One timer at a time: several draws within the 16 ms share the pending one.
    animationFrameScheduled_ = true;
    auto timer = std::make_shared<boost::asio::steady_timer>(concurrency::mainContext(),
                                                             std::chrono::milliseconds(16));
    std::weak_ptr<bool> alive = alive_;
    // The handler holds the timer's shared pointer, which keeps it alive until it fires;
    // destroying the timer earlier would cancel the wait.
    timer->async_wait([this, timer, alive](const boost::system::error_code&) {
        if (!alive.lock()) return;
        // Cleared before the redraw is requested, so that the next draw can schedule another
        // frame. The chain ends when a draw finds that the host wants no more frames.
        animationFrameScheduled_ = false;
        setNeedsDisplay();
    });
}

// Windows report only moves, so the first move after pointerLeft, or the first of all, is turned
// into an enter.
void NSHostingView::pointerMoved(double x, double y) {
    if (!pointerInside_) {
        pointerInside_ = true;
        host_->pointerEnter({x, y});
    } else {
        host_->pointerMove({x, y});
    }
}

void NSHostingView::pointerLeft() {
    pointerInside_ = false;
    host_->pointerLeave();
}

void NSHostingView::buttonPressed(const window::PointerEvent& event) {
    host_->pointerDown({event.x, event.y}, buttonNumber(event.button), event.clickCount);
}

void NSHostingView::buttonReleased(const window::PointerEvent& event) {
    host_->pointerUp({event.x, event.y}, buttonNumber(event.button));
}

void NSHostingView::scrolled(const window::ScrollEvent& event) {
    host_->scroll({event.x, event.y}, event.deltaX, event.deltaY);
}

void NSHostingView::keyPressed(const window::KeyEvent& event) {
    const bool control = event.modifiers & window::controlKey;
    // Pasting reads the desktop's clipboard, which answers later.
    if (control && event.key == window::Key::character && event.characters == "v") {
        // Without a paste service, Ctrl+V goes on below as an ordinary key "v" with control set.
        if (auto* services = windowServices(); services && services->pasteText) {
            std::weak_ptr<bool> alive = alive_;
            services->pasteText([this, alive](std::optional<std::string> text) {
                // The answer may come after the view is destroyed, or hold no text; either way
                // nothing is inserted.
                if (alive.lock() && text) host_->commitText(*text);
            });
            // The paste has taken the key, so the host must not also receive it as "v".
            return;
        }
    }
    KeyEvent key;
    key.key = keyName(event);
    if (key.key.empty()) return;
    key.shift = event.modifiers & window::shiftKey;
    key.control = control;
    key.alt = event.modifiers & window::optionKey;
    host_->key(key);
}

void NSHostingView::textCommitted(const std::string& text) { host_->commitText(text); }

window::CursorShape NSHostingView::cursorShape() const {
    switch (host_->cursor()) {
        case CursorShape::pointingHand: return window::CursorShape::pointingHand;
        case CursorShape::iBeam: return window::CursorShape::iBeam;
        case CursorShape::arrow: return window::CursorShape::arrow;
    }
    return window::CursorShape::arrow;
}

NSHostingController::NSHostingController(View rootView)
    : NSViewController(std::nullopt, std::nullopt), rootView_(std::move(rootView)) {}

// The frame is set after construction because setFrame calls sizeChanged, which is how the host
// gets its size.
std::shared_ptr<NSView> NSHostingController::loadView() {
    auto view = std::make_shared<NSHostingView>(rootView_);
    view->setFrame(nibViewFrame);
    return view;
}

// The unchecked cast relies on loadView having made an NSHostingView; a subclass that overrides
// loadView must return one too.
NSHostingView& NSHostingController::hostingView() {
    return static_cast<NSHostingView&>(*view());
}

}  // namespace platform::ui
