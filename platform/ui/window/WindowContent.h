#pragma once

#include <cstdint>
#include <string>

typedef struct _cairo cairo_t;

namespace platform::ui::window {

enum class ColorScheme { light, dark };

// The shapes a view can ask the pointer to take.
enum class CursorShape { arrow, pointingHand, iBeam };

// Held modifier keys, as a bit set.
enum Modifier : std::uint32_t {
    shiftKey = 1u << 0,
    controlKey = 1u << 1,
    optionKey = 1u << 2,  // Alt
    commandKey = 1u << 3,  // Super
};
using Modifiers = std::uint32_t;

enum class PointerButton { primary, middle, secondary, other };

// A window's size in points, its device pixels per point and the desktop's light or dark
// preference: everything a frame depends on besides the content itself.
struct FrameGeometry {
    double width = 0;
    double height = 0;
    int scale = 1;
    ColorScheme colorScheme = ColorScheme::light;
    friend bool operator==(const FrameGeometry&, const FrameGeometry&) = default;
};

struct PointerEvent {
    double x = 0;
    double y = 0;
    PointerButton button = PointerButton::primary;
    // 1 for a single click, 2 for a double click, ...
    int clickCount = 1;
    Modifiers modifiers = 0;
};

struct ScrollEvent {
    double x = 0;
    double y = 0;
    // Points to scroll the content by (positive: towards the end); wheels give 3 lines a notch.
    double deltaX = 0;
    double deltaY = 0;
};

// Keys that edit or move rather than type; everything printable arrives as committed text.
enum class Key {
    other,
    returnKey,
    escape,
    tab,
    backspace,
    deleteForward,
    left,
    right,
    up,
    down,
    home,
    end,
    pageUp,
    pageDown,
    character,  // a key with a character, typed with Control, Alt or Super held (shortcuts)
};

struct KeyEvent {
    Key key = Key::other;
    // For Key::character: the key's character without Shift ("c" for Control-C); else empty.
    std::string characters;
    Modifiers modifiers = 0;
};

// What a window shows and whom it tells about input: the view layer's host implements it. Every
// call comes on the content's executor (the main actor), one at a time, in the order the
// desktop delivered the events; coordinates are points from the top-left corner.
class WindowContent {
  public:
    virtual ~WindowContent() = default;

    // Paints one whole frame; `cr` covers geometry.width × geometry.height points, with
    // geometry.scale device pixels per point already applied.
    virtual void paint(cairo_t* cr, const FrameGeometry& geometry) = 0;

    virtual void pointerEntered(double x, double y) { pointerMoved(x, y); }
    virtual void pointerMoved(double /*x*/, double /*y*/) {}
    virtual void pointerLeft() {}
    virtual void buttonPressed(const PointerEvent& /*event*/) {}
    virtual void buttonReleased(const PointerEvent& /*event*/) {}
    virtual void scrolled(const ScrollEvent& /*event*/) {}
    virtual void keyPressed(const KeyEvent& /*event*/) {}
    // Text typed, composed or pasted by an input method: "é", "日本", "ж".
    virtual void textCommitted(const std::string& /*text*/) {}
    // Text being composed, not yet committed (shown under the caret); empty when composing ends.
    virtual void preeditChanged(const std::string& /*text*/) {}
    virtual void focusChanged(bool /*focused*/) {}
    // The user asked to close the window (title bar, Alt-F4); true lets it close.
    virtual bool closeRequested() { return true; }
    // The window has closed; no call follows.
    virtual void closed() {}
};

}  // namespace platform::ui::window
