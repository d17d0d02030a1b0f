/*
 * Drives a ViewHost without a window, on a virtual clock and with a clipboard and link list of its
 * own. Input goes to the host between two renders: the first makes the layout current, the second
 * shows the effect. A render alternates between running main-context handlers and updating the
 * host, because each can leave work for the other. Lookups walk the graph's nodes and wrap the
 * matches in InspectedView, which holds bare pointers to the harness and the node and computes its
 * answers from the node when asked.
 */
#include "platform/ui/inspect/ViewHarness.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/concurrency/Runtime.h"
#include "platform/ui/paint/StyleResolver.h"

namespace platform::ui {

using detail::Kind;
using detail::Mod;
using graph::Node;

namespace {

// Depth first: a node comes before its children, and what it presents comes after them. The find
// functions return the front of this list, so this order decides which of several matches wins.
void collect(ViewHarness& inspector, Node& n, const std::function<bool(const InspectedView&)>& match,
             std::vector<InspectedView>& out) {
    InspectedView v(inspector, n);
    if (match(v)) out.push_back(v);
    for (auto& c : n.children) collect(inspector, *c, match, out);
    if (Node* presented = n.presented()) collect(inspector, *presented, match, out);
}

// Joins the texts of the subtree in child order with no separator: a label of "Save" and "As"
// gives "SaveAs". Other kinds of node add just what their children hold.
std::string labelText(const Node& n) {
    if (n.kind() == Kind::text) return n.as<detail::TextDesc>().text.string();
    std::string s;
    for (const auto& c : n.children) s += labelText(*c);
    return s;
}

}  // namespace

std::string InspectedView::type() const { return node_->typeName(); }

Rect InspectedView::frame() const { return node_->frameInRoot(); }

std::string InspectedView::text() const {
    switch (node_->kind()) {
    case Kind::text: return node_->as<detail::TextDesc>().text.string();
    case Kind::textField: return node_->as<detail::TextFieldDesc>().text.get();
    case Kind::button:
    case Kind::link: return labelText(*node_);
    default: return "";
    }
}

std::string InspectedView::symbolName() const {
    if (node_->kind() != Kind::image) return "";
    const auto* s = node_->as<detail::ImageDesc>().image.systemSymbol();
    return s ? s->name : "";
}

// Climbs through the unbroken run of modifier nodes around this one, so the innermost identifier
// wins. The first ancestor that is no modifier ends the walk, which keeps a container's identifier
// from being reported for its children. The node itself is exempt from that test, as it is usually
// a plain view.
std::optional<std::string> InspectedView::identifier() const {
    for (const Node* n = node_; n; n = n->parent) {
        if (n->isModifier(Mod::accessibilityIdentifier)) return n->modifier()->as<detail::StringModifier>().string;
        if (n != node_ && !n->modifier()) break;
    }
    return std::nullopt;
}

// Same walk as identifier(), with the same stop at the first ancestor that is not a modifier.
std::optional<std::string> InspectedView::accessibilityLabel() const {
    for (const Node* n = node_; n; n = n->parent) {
        if (n->isModifier(Mod::accessibilityLabel)) return n->modifier()->as<detail::StringModifier>().string;
        if (n != node_ && !n->modifier()) break;
    }
    return std::nullopt;
}

// Resolves the colour the node is heading for from its style and environment, then replaces it
// with the value in between while a colour animation runs.
RGBA InspectedView::color() const {
    const EnvironmentValues& e = *node_->env;
    RGBA target;
    switch (node_->kind()) {
    case Kind::shape: target = paint::resolveStyle(node_->as<detail::ShapeDesc>().style, e); break;
    case Kind::color: target = node_->as<detail::ColorDesc>().color.resolve(e.colorScheme); break;
    case Kind::divider: target = systemColorValue(SystemColor::separator, e.colorScheme); break;
    default: target = paint::foregroundColor(e); break;
    }
    const double now = inspector_->clock().now();
    const graph::Track* running = node_->runningTrack(&graph::Tracks::color, now);
    // The track counts only if the node's last colour is still the target just resolved; after a
    // change that has not reached the node, the new target is returned instead.
    if (running && node_->lastColor && *node_->lastColor == target) {
        const auto v = running->at(now);
        return RGBA{v[0], v[1], v[2], v[3]};
    }
    return target;
}

Font InspectedView::font() const {
    if (node_->kind() == Kind::text) {
        // A text can have runs in several fonts; the first run's font stands for the whole.
        const auto request = layout::Layout::textRequest(*node_);
        return request.runs.front().font;
    }
    return layout::resolvedFont(*node_->env);
}

// Lists the modifiers folded into the node itself first, then climbs: each enclosing modifier node
// adds its own description, followed by those folded into it. Folded lists are read back to front
// to keep the result innermost first.
std::vector<std::string> InspectedView::modifiers() const {
    std::vector<std::string> out;
    auto folded = [&](const Node& n) {
        const auto modifiers = n.foldedModifiers();
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) out.push_back((*it)->description());
    };
    folded(*node_);
    const Node* child = node_;
    for (const Node* n = node_->parent; n && n->modifier(); n = n->parent) {
        // Goes on only from a modifier's first child. A node held in a later place is not the view
        // being modified, so the modifiers further out are not listed for it.
        if (n->children.empty() || n->children.front().get() != child) break;
        out.push_back(n->modifier()->description());
        folded(*n);
        child = n;
    }
    return out;
}

const EnvironmentValues& InspectedView::environment() const { return *node_->env; }

bool InspectedView::isTruncated() const {
    if (node_->kind() != Kind::text) return false;
    // Measures with the proposal the text was placed with, since another width could wrap or cut
    // it differently from what the layout shows.
    return inspector_->host().layout().measureText(*node_, node_->placedProposal())->truncated;
}

int InspectedView::lineCount() const {
    if (node_->kind() != Kind::text) return 0;
    return inspector_->host().layout().measureText(*node_, node_->placedProposal())->lines;
}

std::vector<InspectedView> InspectedView::children() const {
    std::vector<InspectedView> out;
    for (auto& c : node_->children) out.emplace_back(*inspector_, *c);
    return out;
}

std::optional<InspectedView> InspectedView::parent() const {
    if (!node_->parent) return std::nullopt;
    return InspectedView(*inspector_, *node_->parent);
}

// Unlike the harness's findAll(), this runs no deferred work first, so the node it starts from is
// not replaced by an update before the search.
std::vector<InspectedView> InspectedView::findAll(const std::function<bool(const InspectedView&)>& match) const {
    std::vector<InspectedView> out;
    collect(*inspector_, *node_, match, out);
    return out;
}

InspectedView InspectedView::find(const std::function<bool(const InspectedView&)>& match) const {
    auto all = findAll(match);
    if (all.empty()) throw std::runtime_error("no matching view below " + type());
    return all.front();
}

// Clicks by position, not by node: whatever the host finds at the middle of the frame gets the
// click. The frame is read before click() renders, so it is the one from the last layout.
void InspectedView::tap() const {
    const Rect f = node_->frameInRoot();
    inspector_->click(Point{f.midX(), f.midY()});
}

// With false the pointer leaves the whole root, not just this view.
void InspectedView::hover(bool inside) const {
    const Rect f = node_->frameInRoot();
    inspector_->moveMouse(inside ? std::optional<Point>(Point{f.midX(), f.midY()}) : std::nullopt);
}

void InspectedView::typeText(const std::string& text) const {
    ViewHost& host = inspector_->host();
    if (host.focusedField() != node_) tap();
    // Lets the focus change take effect before typing. This render may replace nodes, so node_ is
    // not used after it; the text goes to whichever field the host has focused.
    inspector_->render();
    host.commitText(text);
    inspector_->render();
}

void InspectedView::scroll(double dy, double dx) const {
    const Rect f = node_->frameInRoot();
    // The argument order turns round here: scroll(30) on a view sends dx 0 and dy 30 to the host.
    inspector_->host().scroll(Point{f.midX(), f.midY()}, dx, dy);
    inspector_->render();
}

ViewHarness::ViewHarness(View root, Size size) : ViewHarness(std::move(root), size, Options{}) {}

ViewHarness::ViewHarness(View root, Size size, Options options)
    : clock_(std::make_shared<graph::VirtualClock>()), opened_(std::make_shared<std::vector<std::string>>()) {
    auto opened = opened_;
    // Installed before the host exists, so that links opened during the first render are recorded
    // too. The handler shares the list instead of pointing at the harness.
    previousOpener_ = setOpenURLHandler([opened](const std::string& url) { opened->push_back(url); });
    HostOptions o;
    o.clock = clock_;
    o.colorScheme = options.colorScheme;
    o.scale = options.scale;
    o.transparent = options.transparent;
    host_ = std::make_unique<ViewHost>(std::move(root), size, o);
    // Both callbacks hold this, so the host must not outlive the harness.
    host_->setClipboard([this] { return clipboard; }, [this](const std::string& text) { clipboard = text; });
    render();
}

// The host goes first, then the handler found at construction is put back, then queued handlers
// run; pump() needs only the main context, not the host. Harnesses whose lifetimes overlap must be
// destroyed in reverse order of creation, or an older one's handler would be put back after its
// end.
ViewHarness::~ViewHarness() {
    host_.reset();
    setOpenURLHandler(previousOpener_);
    pump();
}

void ViewHarness::pump() {
    auto& context = concurrency::mainContext();
    for (int round = 0; round < 1000; ++round) {
        // A context that ran out of work stays stopped, and poll() would then return 0 without
        // running newly queued handlers.
        if (context.stopped()) context.restart();
        if (context.poll() == 0) break;
    }
}

bool ViewHarness::pumpUntil(const std::function<bool()>& done, double timeout) {
    auto& context = concurrency::mainContext();
    // The limit is real time, not the virtual clock. The condition is tested before the limit, so
    // it gets at least one try even with a timeout of 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (true) {
        pump();
        if (host_->graph().needsUpdate()) host_->update();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // Work of other threads comes back as a handler of the main context: waiting for it
        // instead of sleeping makes a hop to another thread and back cost what the hop costs.
        // With nothing outstanding the context returns at once, and there is nothing to wake.
        if (context.stopped()) context.restart();
        // No handler and a stopped context means the call came back without waiting; the sleep
        // keeps the loop from spinning. If the context is not stopped, the millisecond has already
        // passed inside the call.
        if (context.run_one_for(std::chrono::milliseconds(1)) == 0 && context.stopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The first pump lets queued state changes reach the update, and the second runs what that update
// queued. One more update follows if those handlers touched the graph. This is a fixed sequence,
// not a loop until all is quiet: work queued by the last update waits for the next pump.
void ViewHarness::render() {
    pump();
    host_->update();
    pump();
    if (host_->graph().needsUpdate()) host_->update();
    runDeferred();
}

// The root and search functions call this too, so a lookup can update the graph, and an
// InspectedView obtained earlier may then refer to a replaced node.
void ViewHarness::runDeferred() {
    if (!host_->graph().hasDeferred()) return;
    host_->graph().flushDeferred();
    host_->update();
}

void ViewHarness::advance(double seconds) {
    // In steps, so that every frame of an animation and every tick of a timer is seen in order.
    clock_->advance(seconds);
    render();
}

InspectedView ViewHarness::root() {
    runDeferred();
    return InspectedView(*this, host_->graph().root());
}

std::vector<InspectedView> ViewHarness::findAll(const std::function<bool(const InspectedView&)>& match) {
    runDeferred();
    std::vector<InspectedView> out;
    collect(*this, host_->graph().root(), match, out);
    return out;
}

InspectedView ViewHarness::find(const std::function<bool(const InspectedView&)>& match) {
    auto all = findAll(match);
    if (all.empty()) throw std::runtime_error("no matching view");
    return all.front();
}

// Takes the first match like find(), but reports a miss as nullopt instead of throwing.
std::optional<InspectedView> ViewHarness::findOptional(const std::function<bool(const InspectedView&)>& match) {
    auto all = findAll(match);
    if (all.empty()) return std::nullopt;
    return all.front();
}

InspectedView ViewHarness::findText(const std::string& text) {
    auto all = findAll(byText(text));
    if (all.empty()) throw std::runtime_error("no text \"" + text + "\"");
    return all.front();
}

InspectedView ViewHarness::findType(const std::string& type) {
    auto all = findAll(byType(type));
    if (all.empty()) throw std::runtime_error("no view of type " + type);
    return all.front();
}

InspectedView ViewHarness::findIdentifier(const std::string& identifier) {
    auto all = findAll(byIdentifier(identifier));
    if (all.empty()) throw std::runtime_error("no view with identifier " + identifier);
    return all.front();
}

InspectedView ViewHarness::findAccessibilityLabel(const std::string& label) {
    auto all = findAll(byAccessibilityLabel(label));
    if (all.empty()) throw std::runtime_error("no view labelled " + label);
    return all.front();
}

// The move comes before the press, so the host has the pointer at the point when the button goes
// down, as with a real mouse.
void ViewHarness::click(Point p) {
    render();
    host_->pointerMove(p);
    host_->pointerDown(p);
    host_->pointerUp(p);
    render();
}

void ViewHarness::moveMouse(std::optional<Point> p) {
    render();
    if (p)
        host_->pointerMove(*p);
    else
        host_->pointerLeave();
    render();
}

bool ViewHarness::pressKey(const KeyEvent& event) {
    render();
    // The result is kept before rendering, so that the caller also sees the views as the key left
    // them.
    const bool used = host_->key(event);
    render();
    return used;
}

void ViewHarness::writePNG(const std::filesystem::path& file) {
    render();
    host_->writePNG(file);
}

std::function<bool(const InspectedView&)> byType(std::string type) {
    return [type = std::move(type)](const InspectedView& v) { return v.type() == type; };
}

// The type test leaves out text fields and buttons, whose text() can hold the same string.
std::function<bool(const InspectedView&)> byText(std::string text) {
    return [text = std::move(text)](const InspectedView& v) { return v.type() == "Text" && v.text() == text; };
}

// Matches the modifier's node and not the view inside it. Comparing v.identifier() instead would
// find both, as the inner view reports the same identifier.
std::function<bool(const InspectedView&)> byIdentifier(std::string identifier) {
    return [identifier = std::move(identifier)](const InspectedView& v) {
        return v.node().isModifier(Mod::accessibilityIdentifier) && v.node().modifier()->as<detail::StringModifier>().string == identifier;
    };
}

// As with byIdentifier(), the match is the modifier's node, with the labelled view below it.
std::function<bool(const InspectedView&)> byAccessibilityLabel(std::string label) {
    return [label = std::move(label)](const InspectedView& v) {
        return v.node().isModifier(Mod::accessibilityLabel) && v.node().modifier()->as<detail::StringModifier>().string == label;
    };
}

// An empty name matches the views that show no symbol, because symbolName() returns "" for them.
std::function<bool(const InspectedView&)> bySymbol(std::string symbolName) {
    return [symbolName = std::move(symbolName)](const InspectedView& v) { return v.symbolName() == symbolName; };
}

}  // namespace platform::ui
