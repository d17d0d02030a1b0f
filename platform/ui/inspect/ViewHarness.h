#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/host/ViewHost.h"

namespace platform::ui {

class ViewHarness;

// A node found by the inspector. Valid until the next render (an update may replace nodes);
// find it again after acting on the views.
class InspectedView {
  public:
    InspectedView(ViewHarness& inspector, graph::Node& node) : inspector_(&inspector), node_(&node) {}

    // "Text", "Image", "Button", "VStack", "frame", a program's view's type name …
    std::string type() const;
    // The frame in points, in root coordinates.
    Rect frame() const;
    // A text's string; a text field's value; a button's or link's label text; "" otherwise.
    std::string text() const;
    // The symbol name of an Image(systemName:), "" otherwise.
    std::string symbolName() const;
    std::optional<std::string> identifier() const;
    std::optional<std::string> accessibilityLabel() const;
    // The colour it is drawn in now: a text's or symbol's foreground, a shape's fill or stroke,
    // a colour view's colour (animations included).
    RGBA color() const;
    // The font a text (or symbol) resolves to.
    Font font() const;
    // The modifiers applied to this view, innermost first ("padding(10)", "font(headline)").
    std::vector<std::string> modifiers() const;
    const EnvironmentValues& environment() const;
    // Whether a text was cut short with an ellipsis.
    bool isTruncated() const;
    int lineCount() const;

    std::vector<InspectedView> children() const;
    std::optional<InspectedView> parent() const;
    // Searches this view's subtree (itself included).
    std::vector<InspectedView> findAll(const std::function<bool(const InspectedView&)>& match) const;
    InspectedView find(const std::function<bool(const InspectedView&)>& match) const;

    // Actions: a click in the middle (or at a point inside), the pointer over and out,
    // typing into this text field (it takes the focus), scrolling by points.
    void tap() const;
    void hover(bool inside) const;
    void typeText(const std::string& text) const;
    void scroll(double dy, double dx = 0) const;

    graph::Node& node() const { return *node_; }

  private:
    ViewHarness* inspector_;
    graph::Node* node_;
};

// The test interface of the view layer: renders a view at a size on a virtual clock, finds
// nodes, acts on them, advances time and writes PNG files. Runs on the calling thread as the
// main actor; pending main-actor work (scheduled updates, tasks) runs in pump().
class ViewHarness {
  public:
    struct Options {
        ColorScheme colorScheme = ColorScheme::light;
        double scale = 2;
        bool transparent = false;
    };
    ViewHarness(View root, Size size);
    ViewHarness(View root, Size size, Options options);
    ~ViewHarness();

    ViewHost& host() { return *host_; }
    graph::VirtualClock& clock() { return *clock_; }
    graph::Graph& graph() { return host_->graph(); }

    // Runs pending main-actor work, updates and lays out.
    void render();
    // Runs what is queued on the main actor (repeatedly, until nothing is ready).
    void pump();
    // Pumps until `done` holds, waiting for work of other threads (at most `timeout` seconds).
    bool pumpUntil(const std::function<bool()>& done, double timeout = 5.0);
    // Moves the virtual clock on (timers fire, animations progress) and renders.
    void advance(double seconds);

    InspectedView root();
    std::vector<InspectedView> findAll(const std::function<bool(const InspectedView&)>& match);
    // The first match in drawing order; throws std::runtime_error when there is none.
    InspectedView find(const std::function<bool(const InspectedView&)>& match);
    std::optional<InspectedView> findOptional(const std::function<bool(const InspectedView&)>& match);
    InspectedView findText(const std::string& text);
    InspectedView findType(const std::string& type);
    InspectedView findIdentifier(const std::string& identifier);
    InspectedView findAccessibilityLabel(const std::string& label);

    // Clicks at a point of the root.
    void click(Point p);
    void moveMouse(std::optional<Point> p);
    bool pressKey(const KeyEvent& event);

    void writePNG(const std::filesystem::path& file);
    // Links opened since the start (Link, openURL), recorded instead of launched.
    const std::vector<std::string>& openedURLs() const { return *opened_; }
    // The clipboard text fields copy to and paste from.
    std::string clipboard;

  private:
    // What tests read is what a full frame shows: bodies left to wait off the screen run first.
    void runDeferred();

    std::shared_ptr<graph::VirtualClock> clock_;
    std::unique_ptr<ViewHost> host_;
    std::shared_ptr<std::vector<std::string>> opened_;
    std::function<void(const std::string&)> previousOpener_;
};

// Predicates for find().
std::function<bool(const InspectedView&)> byType(std::string type);
std::function<bool(const InspectedView&)> byText(std::string text);
std::function<bool(const InspectedView&)> byIdentifier(std::string identifier);
std::function<bool(const InspectedView&)> byAccessibilityLabel(std::string label);
std::function<bool(const InspectedView&)> bySymbol(std::string symbolName);

}  // namespace platform::ui
