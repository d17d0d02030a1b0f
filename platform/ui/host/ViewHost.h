#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/graph/Graph.h"
#include "platform/ui/layout/Layout.h"
#include "platform/ui/paint/Painter.h"

using cairo_t = struct _cairo;

namespace platform::ui {

struct HostOptions {
    std::shared_ptr<graph::Clock> clock;  // nil: the real clock
    ColorScheme colorScheme = ColorScheme::light;
    double scale = 2;  // pixels per point
    // What lies under the views; nil: the window background colour of the appearance.
    std::optional<Color> background;
    bool transparent = false;    // no background at all (widgets, snapshots of parts)
    double tooltipDelay = 1.0;   // seconds of hovering before a help text shows
};

// A key as the window reports it: the key's name ("Left", "Right", "Home", "End", "BackSpace",
// "Delete", "Return", "Escape", "Tab", or a character such as "a") and the modifiers held.
struct KeyEvent {
    std::string key;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// Owns a root view with its graph, layout and painter, takes the window's input events (in
// points, relative to the root) and reports what the window should show: the frame, the
// cursor, whether to redraw. Popovers and tooltips are drawn here, above the content.
// Lives on the main actor.
class ViewHost {
  public:
    ViewHost(View root, Size size, HostOptions options = {});
    ~ViewHost();
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    void setSize(Size size);
    Size size() const { return size_; }
    void setColorScheme(ColorScheme scheme);
    ColorScheme colorScheme() const { return options_.colorScheme; }
    void setScale(double scale);
    double scale() const { return options_.scale; }
    void setRoot(View root);

    // Brings the graph up to date and lays out (the window calls it through draw()).
    void update();
    paint::DisplayList displayList();
    // Paints the frame into `cr`, whose unit is one point (the caller applies the scale).
    void draw(cairo_t* cr);
    void writePNG(const std::filesystem::path& file);
    std::optional<std::vector<std::uint8_t>> pngData();

    // Input.
    void pointerEnter(Point p);
    void pointerMove(Point p);
    void pointerLeave();
    void pointerDown(Point p, int button = 1, int clickCount = 1);
    void pointerUp(Point p, int button = 1);
    void scroll(Point p, double dx, double dy);
    // True when the key was used (by a focused field, an open popover …).
    bool key(const KeyEvent& event);
    // Text the input method composed, typed into the focused field.
    void commitText(const std::string& text);
    // Text being composed (shown at the caret, underlined); empty when composing ends.
    void setPreedit(const std::string& text);
    // Where the focused field's caret is (points, root coordinates), for the input method's
    // window; nothing when no field has the focus.
    std::optional<Rect> caretRect();
    // The selectable text (textSelection(.enabled)) the user clicked, whose text Ctrl-C copies.
    graph::Node* selectedText();

    CursorShape cursor() const { return cursor_; }
    // Called when the frame should be painted again.
    void setRedrawHandler(std::function<void()> handler) { redraw_ = std::move(handler); }
    // The window's clipboard, for copy, cut and paste in text fields.
    void setClipboard(std::function<std::string()> read, std::function<void(const std::string&)> write);
    // Something moves on screen (animations, spinners): keep painting frames.
    bool wantsAnimationFrames() const { return animating_; }

    graph::Graph& graph() { return *graph_; }
    layout::Layout& layout() { return *layout_; }
    graph::Clock& clock() { return graph_->clock(); }
    // The focused text field, if any.
    graph::Node* focusedField();
    void focus(graph::Node* textField);
    // The help text showing now, and where.
    const std::optional<std::string>& tooltip() const { return tooltip_; }
    Rect tooltipFrame() const { return tooltipFrame_; }
    // Open popovers' content nodes (laid out, topmost last) and their bubbles.
    struct OpenPopover {
        graph::Node* anchor;   // the popover modifier's node
        graph::Node* content;  // its content
        Rect bubble;
        Edge arrowEdge;
        double arrowAt;
    };
    const std::vector<OpenPopover>& popovers() const { return popovers_; }

    // The node under `p` that takes clicks (a button, link, field or tap handler), if any.
    graph::Node* hitTarget(Point p);

  private:
    void requestRedraw();
    void layoutPopovers();
    void updateHover();
    void activate(graph::Node& target, Point p, int clickCount);
    void editText(const std::function<void(std::string&, graph::EditState&)>& change);
    bool isLive(const graph::Node* node);

    HostOptions options_;
    Size size_;
    std::unique_ptr<graph::Graph> graph_;
    std::unique_ptr<layout::Layout> layout_;
    std::unique_ptr<paint::Painter> painter_;
    std::function<void()> redraw_;
    std::function<std::string()> readClipboard_;
    std::function<void(const std::string&)> writeClipboard_;
    std::optional<Point> pointer_;
    graph::Node* pressed_ = nullptr;
    graph::Node* focused_ = nullptr;
    graph::Node* selectedText_ = nullptr;
    CursorShape cursor_ = CursorShape::arrow;
    bool animating_ = false;
    std::vector<OpenPopover> popovers_;
    std::optional<std::string> tooltip_;
    Rect tooltipFrame_;
    const graph::Node* tooltipNode_ = nullptr;
    std::uint64_t tooltipTimer_ = 0;
    std::shared_ptr<bool> alive_;
};

}  // namespace platform::ui
