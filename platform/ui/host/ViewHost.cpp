/*
 * Runs a view tree for a host window: size, colour scheme, scale and input go into the graph, and
 * a display list comes out, to be painted with cairo or encoded as PNG. Drawing, pointer, scroll
 * and key handling start with update(), which settles graph changes, layout and popover places, so
 * later hit tests use current frames. Popovers and the tooltip are kept beside the laid-out tree
 * and drawn over it in window coordinates. The focused and selected nodes are raw pointers held
 * between calls, so they are looked up in the tree before use. State changes end in
 * requestRedraw(), which only notifies the host; the frame is made when the host next asks for it.
 */
#include "platform/ui/host/ViewHost.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/ui/paint/StyleResolver.h"

namespace platform::ui {

using detail::Kind;
using detail::Mod;
using graph::Node;

namespace {

// Builds a whole new environment from the options. The setters change options_ first and then call
// this, so a scheme change keeps the current scale and the other way round.
EnvironmentValues rootEnvironment(const HostOptions& o) {
    EnvironmentValues e;
    e.colorScheme = o.colorScheme;
    e.displayScale = o.scale;
    return e;
}

// Space the arrow takes between anchor and bubble. popoverSide counts it as needed room and
// layoutPopovers moves the bubble by it, so both must use the same value.
constexpr double kPopoverArrow = 13;
constexpr double kWindowMargin = 4;

Edge opposite(Edge edge) {
    switch (edge) {
    case Edge::top: return Edge::bottom;
    case Edge::bottom: return Edge::top;
    case Edge::leading: return Edge::trailing;
    case Edge::trailing: return Edge::leading;
    }
    return edge;
}

// Turns one edge into the set type, so that it can be tested against a popover's allowed sides.
Edges edgeSet(Edge edge) {
    switch (edge) {
    case Edge::top: return Edges::top;
    case Edge::bottom: return Edges::bottom;
    case Edge::leading: return Edges::leading;
    case Edge::trailing: return Edges::trailing;
    }
    return Edges::none;
}

// The side of its anchor a popover opens on, chosen as the system's popovers do: the preferred
// side when the bubble and its arrow fit there inside the window, otherwise the opposite side,
// otherwise whichever of the two has more room. Without a preference, below. A popover limited
// to some sides opens on the first of them that fits, else on the roomiest of them.
Edge popoverSide(std::optional<Edge> preferred, Edges allowed, const Rect& anchor, Size bubble, Size window) {
    // Free space between the anchor and the window margin on one side; it goes negative when the
    // anchor reaches past the margin, which still compares correctly. In a window 600 high, an
    // anchor from y 480 to 500 has 96 below and 476 above. A bubble 100 high needs 113, so it
    // opens above.
    auto room = [&](Edge side) {
        switch (side) {
        case Edge::top: return anchor.minY() - kWindowMargin;
        case Edge::bottom: return window.height - kWindowMargin - anchor.maxY();
        case Edge::leading: return anchor.minX() - kWindowMargin;
        case Edge::trailing: return window.width - kWindowMargin - anchor.maxX();
        }
        return 0.0;
    };
    auto needed = [&](Edge side) {
        const bool vertical = side == Edge::top || side == Edge::bottom;
        return kPopoverArrow + (vertical ? bubble.height : bubble.width);
    };
    // With a set of allowed sides the preferred edge is not looked at; the fixed order of this
    // loop decides between sides that fit.
    if (allowed != Edges::none) {
        std::optional<Edge> roomiest;
        for (Edge side : {Edge::bottom, Edge::top, Edge::trailing, Edge::leading}) {
            if (!contains(allowed, edgeSet(side))) continue;
            if (room(side) >= needed(side)) return side;
            if (!roomiest || room(side) > room(*roomiest)) roomiest = side;
        }
        // The first allowed side that does not fit fills roomiest, so it has a value here as long
        // as the set names one of the four edges.
        return *roomiest;
    }
    const Edge first = preferred.value_or(Edge::bottom);
    const Edge second = opposite(first);
    if (room(first) >= needed(first)) return first;
    if (room(second) >= needed(second)) return second;
    // On a tie the first side wins, so the popover does not flip without gaining room.
    return room(second) > room(first) ? second : first;
}

// All four edges count as inside, so a point on a shared border is in both rectangles and the
// order of the search decides.
bool contains(const Rect& r, Point p) { return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY(); }

bool isLeafDrawn(const Node& n) {
    switch (n.kind()) {
    case Kind::text:
    case Kind::image:
    case Kind::shape:
    case Kind::color:
    case Kind::textField:
    case Kind::progress:
    case Kind::divider: return true;
    case Kind::button: return true;  // its bezel, or for borderless styles its label's frame
    default: return false;
    }
}

// The deepest drawn view under `p`, in drawing order from the top (overlays before content,
// later siblings before earlier ones); views that do not take hits are skipped.
Node* hitLeaf(Node& n, Point p) {
    // Frames mean nothing until layout has placed the node, so an unplaced node is skipped
    // together with its children.
    if (!n.placed) return nullptr;
    if (n.isModifier(Mod::allowsHitTesting) && !n.modifier()->as<detail::HitTestingModifier>().enabled) return nullptr;
    if (n.isModifier(Mod::hidden)) return nullptr;
    // Only scroll views and clips bound their children. Under other nodes a child may stick out of
    // its parent's frame and still be hit.
    if ((n.kind() == Kind::scroll || n.isModifier(Mod::clip)) && !contains(n.frame, p)) return nullptr;
    // A node's own frame is tested with p, in its parent's coordinates; its children need q.
    // Mixing the two shifts hits by the node's offset or scroll position.
    const Point q = n.toChildren(p);
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
        if (Node* hit = hitLeaf(**it, q)) return hit;
    // A content shape makes the whole frame take hits, even its empty parts, but only after the
    // children have had their turn.
    if (n.isModifier(Mod::contentShape) && contains(n.frame, p)) return &n;
    if (isLeafDrawn(n) && contains(n.frame, p)) return &n;
    return nullptr;
}

// Disabled controls count too: they stop the search in hitTarget, and activate then does nothing.
// A click on a disabled button therefore does not reach a tap action around it.
bool takesClicks(const Node& n) {
    if (n.kind() == Kind::button || n.kind() == Kind::link || n.kind() == Kind::textField) return true;
    return n.isModifier(Mod::tap);
}

// Marks the nodes under the pointer and unmarks those it left, telling their hover actions:
// first the views it left, then those it entered.
void setHovered(graph::Graph& graph, const std::vector<Node*>& hovered) {
    auto tell = [](Node& n, bool inside) {
        if (const auto* m = n.modifier(); m && m->mod == Mod::hover) {
            // The action is copied to a local before the call, so it stays alive even if it
            // changes the view it belongs to.
            if (auto action = m->as<detail::HoverModifier>().action) action(inside);
        }
    };
    // A separate copy of the list, since setHovering below may change the graph's own while this
    // loop runs.
    const std::vector<Node*> before = graph.hoveringNodes();
    for (Node* n : before) {
        if (std::find(hovered.begin(), hovered.end(), n) != hovered.end()) continue;
        graph.setHovering(*n, false);
        tell(*n, false);
    }
    for (Node* n : hovered) {
        // Nodes already marked are skipped, so a hover action hears of an entry once and not on
        // every pointer move.
        if (n->hovering) continue;
        graph.setHovering(*n, true);
        tell(*n, true);
    }
}

// Gathers every interested node under the point, not just the topmost one, with parents before
// their children. updateHover relies on that order to find the innermost help text.
void collectHovered(Node& n, Point p, std::vector<Node*>& out) {
    if (!n.placed) return;
    if (n.isModifier(Mod::allowsHitTesting) && !n.modifier()->as<detail::HitTestingModifier>().enabled) return;
    if ((n.kind() == Kind::scroll || n.isModifier(Mod::clip)) && !contains(n.frame, p)) return;
    if (contains(n.frame, p) &&
        (n.isModifier(Mod::hover) || n.isModifier(Mod::help) || n.kind() == Kind::button || n.kind() == Kind::link ||
         n.kind() == Kind::scroll))
        out.push_back(&n);
    const Point q = n.toChildren(p);
    for (auto& c : n.children) collectHovered(*c, q, out);
}

// Compares addresses and never reads through target, so it can be asked about a node that may
// already be gone. Presented content is searched as well, which keeps nodes inside popovers
// findable.
bool findNode(Node& n, const Node* target) {
    if (&n == target) return true;
    for (auto& c : n.children)
        if (findNode(*c, target)) return true;
    return n.presented() && findNode(*n.presented(), target);
}

// Walks the whole tree, presented content included, so the caller needs no valid pointer to the
// node that was pressed.
void clearPressed(Node& n) {
    n.pressed = false;
    for (auto& c : n.children) clearPressed(*c);
    if (Node* presented = n.presented()) clearPressed(*presented);
}

}  // namespace

// The order matters: the graph needs the clock, the layout refers to the graph, and the painter
// refers to both.
ViewHost::ViewHost(View root, Size size, HostOptions options)
    : options_(std::move(options)), size_(size), alive_(std::make_shared<bool>(true)) {
    if (!options_.clock) options_.clock = std::make_shared<graph::RealClock>();
    graph_ = std::make_unique<graph::Graph>(std::move(root), options_.clock, rootEnvironment(options_));
    layout_ = std::make_unique<layout::Layout>(*graph_);
    painter_ = std::make_unique<paint::Painter>(*graph_, *layout_);
    graph_->setInvalidationHandler([this] { requestRedraw(); });
    graph_->setViewport(Rect{{0, 0}, size_});
}

ViewHost::~ViewHost() {
    *alive_ = false;
    // The clock is shared through the options and may outlive the host, while the waiting tooltip
    // callback holds a pointer to the host.
    if (tooltipTimer_) options_.clock->cancel(tooltipTimer_);
}

void ViewHost::requestRedraw() {
    if (redraw_) redraw_();
}

// Only records the size and viewport; the layout for it happens in the next update().
void ViewHost::setSize(Size size) {
    size_ = size;
    graph_->setViewport(Rect{{0, 0}, size_});
    requestRedraw();
}

// options_ is kept current as well as the graph, because the window background is resolved from it
// and not from the environment.
void ViewHost::setColorScheme(ColorScheme scheme) {
    options_.colorScheme = scheme;
    graph_->setEnvironment(rootEnvironment(options_));
    requestRedraw();
}

void ViewHost::setScale(double scale) {
    options_.scale = scale;
    graph_->setEnvironment(rootEnvironment(options_));
    requestRedraw();
}

void ViewHost::setRoot(View root) {
    graph_->setRoot(std::move(root));
    requestRedraw();
}

// Brings the tree to a state that can be drawn and hit-tested. Graph updates come before layout,
// and popovers after it, because they are placed from their anchors' final frames.
void ViewHost::update() {
    if (graph_->needsUpdate()) graph_->update();
    graph_->pruneFinishedAnimations();
    // Bodies left to wait off the screen that layout has now put on it run before the frame; a
    // few rounds, as what they make may bring more of them on the screen.
    for (int round = 0; round < 8; ++round) {
        // Comparing the count before and after layout tells the graph whether this round placed
        // anything.
        const std::size_t placed = layout_->placementCount();
        layout_->layout(size_);
        if (!graph_->runDeferredOnScreen(layout_->placementCount() != placed)) break;
    }
    layoutPopovers();
    // An update may have removed the focused field, so the pointer is dropped before anything
    // reads through it.
    if (focused_ && !isLive(focused_)) focused_ = nullptr;
    // Content can move or change under a pointer that stays still, so hover is worked out again
    // after layout.
    if (pointer_) updateHover();
}

// Rebuilds the list from scratch on each update, in the graph's order. Drawing, hit testing and
// dismissal all treat the last entry as the topmost popover.
void ViewHost::layoutPopovers() {
    const std::vector<Node*> anchors = graph_->openPopovers();
    popovers_.clear();
    for (Node* anchor : anchors) {
        Node& content = *anchor->presented();
        // Measured with the same empty proposal that is later passed to place, so the content is
        // laid out at the size the bubble was made for.
        const Size s = layout_->sizeThatFits(content, ProposedSize{});
        const Rect a = anchor->frameInRoot();
        const auto& popover = anchor->modifier()->as<detail::PopoverModifier>();
        const Edge edge = popoverSide(popover.edge, popover.arrowEdges, a, s, size_);
        const double arrow = kPopoverArrow;
        Rect bubble{{0, 0}, s};
        // Where the arrow sits along its side of the bubble, in window coordinates: an x for top
        // and bottom, a y for leading and trailing.
        double at = 0;
        switch (edge) {
        case Edge::bottom:
            bubble.origin = {a.midX() - s.width / 2, a.maxY() + arrow};
            break;
        case Edge::top:
            bubble.origin = {a.midX() - s.width / 2, a.minY() - arrow - s.height};
            break;
        case Edge::leading:
            bubble.origin = {a.minX() - arrow - s.width, a.midY() - s.height / 2};
            break;
        case Edge::trailing:
            bubble.origin = {a.maxX() + arrow, a.midY() - s.height / 2};
            break;
        }
        // Kept inside the window across its side where it fits; the arrow still points at the anchor.
        const double m = kWindowMargin;
        if (edge == Edge::top || edge == Edge::bottom) {
            // std::clamp needs its upper bound not to be below the lower one, hence the max for a
            // bubble wider than the window, which then starts at the margin. In a window 400 wide,
            // a bubble 200 wide on an anchor centred at 390 would start at 290 and is moved to
            // 196.
            bubble.origin.x = std::clamp(bubble.origin.x, m, std::max(m, size_.width - s.width - m));
            // The arrow stays at least 16 from the bubble's corners. With the bubble from 196 to
            // 396, an anchor centre of 390 gives an arrow at 380.
            at = std::clamp(a.midX(), bubble.minX() + 16, std::max(bubble.minX() + 16, bubble.maxX() - 16));
        } else {
            bubble.origin.y = std::clamp(bubble.origin.y, m, std::max(m, size_.height - s.height - m));
            at = std::clamp(a.midY(), bubble.minY() + 16, std::max(bubble.minY() + 16, bubble.maxY() - 16));
        }
        // The arrow's edge of the bubble faces the anchor: the popover below has its arrow on top.
        const Edge arrowSide = opposite(edge);
        layout_->place(content, bubble, ProposedSize{});
        popovers_.push_back(OpenPopover{anchor, &content, bubble, arrowSide, at});
    }
}

// Each call counts as a frame: it updates the tree, builds the list and tells the graph the frame
// is done. Later items cover earlier ones, so the order is tree, popovers, tooltip.
paint::DisplayList ViewHost::displayList() {
    update();
    paint::DisplayList list = painter_->build(Rect{{0, 0}, size_});
    const EnvironmentValues& e = graph_->environment();
    const bool dark = e.colorScheme == ColorScheme::dark;
    for (const auto& pop : popovers_) {
        paint::DisplayItem bubble{.op = paint::DisplayItem::Op::arrowBubble, .rect = pop.bubble};
        bubble.color = dark ? RGBA{0.16, 0.16, 0.17, 0.98} : RGBA{0.97, 0.97, 0.97, 0.98};
        bubble.borderColor = dark ? RGBA{1, 1, 1, 0.15} : RGBA{0, 0, 0, 0.18};
        bubble.edge = pop.arrowEdge;
        // For an arrow bubble the opacity field carries the arrow's position along the edge, not a
        // transparency; the colours above have their own alpha.
        bubble.opacity = pop.arrowAt;
        list.items.push_back(bubble);
        painter_->emit(*pop.content, list, Rect{{0, 0}, size_});
    }
    if (tooltip_) {
        layout::TextRequest r;
        r.runs.push_back(layout::ResolvedRun{*tooltip_, Font::system(11)});
        r.pixel = 1.0 / options_.scale;
        // Long help text wraps at a width of 300. The same measured layout is drawn below, so the
        // box and its text agree.
        const auto measured = layout::TextMeasurer::forThread().measure(r, 300.0, std::nullopt);
        // Padding of 5 on the left and right and 3 above and below; the text origin further down
        // uses the same 5 and 3.
        tooltipFrame_.size = {measured->size.width + 10, measured->size.height + 6};
        // The box is moved back inside the window with a margin of 2. At x 250 in a window 300
        // wide, a box 100 wide goes to 198. The moved origin is stored, so later frames start from
        // it.
        tooltipFrame_.origin.x = std::clamp(tooltipFrame_.origin.x, 2.0, std::max(2.0, size_.width - tooltipFrame_.size.width - 2));
        tooltipFrame_.origin.y = std::clamp(tooltipFrame_.origin.y, 2.0, std::max(2.0, size_.height - tooltipFrame_.size.height - 2));
        list.items.push_back({.op = paint::DisplayItem::Op::fill, .rect = tooltipFrame_, .shape = RoundedRectangle(4),
                              .color = dark ? RGBA{0.2, 0.2, 0.2, 0.97} : RGBA{1, 1, 1, 0.97}});
        // Inset by half the line width of 0.5, so the border lies wholly within the filled box.
        list.items.push_back({.op = paint::DisplayItem::Op::stroke, .rect = tooltipFrame_.insetBy(0.25, 0.25),
                              .shape = RoundedRectangle(4), .color = dark ? RGBA{1, 1, 1, 0.2} : RGBA{0, 0, 0, 0.2},
                              .stroke = StrokeStyle{.lineWidth = 0.5}});
        paint::DisplayItem text{.op = paint::DisplayItem::Op::text,
                                .rect = Rect{{tooltipFrame_.origin.x + 5, tooltipFrame_.origin.y + 3}, measured->size}};
        text.text = measured;
        text.color = systemColorValue(SystemColor::primary, e.colorScheme);
        list.items.push_back(std::move(text));
    }
    // Either source is enough: something the painter found moving while building the list, or an
    // animation the graph still runs.
    animating_ = list.animating || graph_->isAnimating();
    graph_->frameDone();
    return list;
}

void ViewHost::draw(cairo_t* cr) {
    const paint::DisplayList list = displayList();
    // A transparent host paints no background, so whatever the cairo context already holds shows
    // through.
    if (!options_.transparent) {
        const RGBA bg = options_.background ? options_.background->resolve(options_.colorScheme)
                                            : systemColorValue(SystemColor::windowBackground, options_.colorScheme);
        cairo_set_source_rgba(cr, bg.red, bg.green, bg.blue, bg.alpha);
        cairo_paint(cr);
    }
    list.paint(cr);
}

namespace {

// The same choice of background as in draw, with no value standing for transparent; the two must
// stay in step for a PNG to match the window.
std::optional<RGBA> hostBackground(const HostOptions& options) {
    if (options.transparent) return std::nullopt;
    return options.background ? options.background->resolve(options.colorScheme)
                              : systemColorValue(SystemColor::windowBackground, options.colorScheme);
}

}  // namespace

// Goes through displayList, so writing an image also updates the tree and completes a frame.
void ViewHost::writePNG(const std::filesystem::path& file) {
    paint::writePNG(displayList(), size_, options_.scale, hostBackground(options_), file);
}

std::optional<std::vector<std::uint8_t>> ViewHost::pngData() {
    return paint::pngData(displayList(), size_, options_.scale, hostBackground(options_));
}

// Searches the whole tree from the root; null is never live.
bool ViewHost::isLive(const Node* node) { return node && findNode(graph_->root(), node); }

// Finds the node that should get a click: the topmost drawn leaf under the point, then its nearest
// ancestor that takes clicks. A click on a button's label thus reaches the button.
Node* ViewHost::hitTarget(Point p) {
    Node* leaf = nullptr;
    for (auto it = popovers_.rbegin(); it != popovers_.rend() && !leaf; ++it) {
        if (contains(it->bubble, p)) {
            leaf = hitLeaf(*it->content, p);
            // A bubble covers what lies beneath it, so an empty spot inside one hits nothing
            // instead of falling through to the tree.
            if (!leaf) return nullptr;
        }
    }
    if (!leaf) leaf = hitLeaf(graph_->root(), p);
    for (Node* n = leaf; n; n = n->parent)
        if (takesClicks(*n)) return n;
    return nullptr;
}

// Works out hover marks, the cursor and the tooltip from pointer_. Without a pointer the hovered
// list is empty, which unmarks everything and drops the tooltip.
void ViewHost::updateHover() {
    std::vector<Node*> hovered;
    if (pointer_) {
        bool inPopover = false;
        for (const auto& pop : popovers_) {
            if (contains(pop.bubble, *pointer_)) {
                collectHovered(*pop.content, *pointer_, hovered);
                inPopover = true;
            }
        }
        // While the pointer is over a bubble, the tree below gets no hover at all.
        if (!inPopover) collectHovered(graph_->root(), *pointer_, hovered);
    }
    setHovered(*graph_, hovered);

    // The cursor: an I-beam over fields, a pointing hand over links and buttons.
    CursorShape cursor = CursorShape::arrow;
    if (pointer_) {
        if (Node* target = hitTarget(*pointer_)) {
            if (target->kind() == Kind::textField)
                cursor = CursorShape::iBeam;
            else if ((target->kind() == Kind::link || target->kind() == Kind::button) && target->env->isEnabled)
                cursor = CursorShape::pointingHand;
        }
    }
    if (pointer_ && cursor == CursorShape::arrow) {
        const Node* leaf = hitLeaf(graph_->root(), *pointer_);
        if (leaf && leaf->kind() == Kind::text && leaf->env->textSelection == TextSelectability::enabled)
            cursor = CursorShape::iBeam;
    }
    cursor_ = cursor;

    // Tooltips: the innermost help text under the pointer, after the delay.
    const Node* help = nullptr;
    for (Node* n : hovered)
        if (n->isModifier(Mod::help)) help = n;
    // The timer restarts only when another help node is entered. Moving within the same one leaves
    // both the delay and the tooltip's place alone.
    if (help != tooltipNode_) {
        tooltipNode_ = help;
        const bool wasShowing = tooltip_.has_value();
        tooltip_.reset();
        if (tooltipTimer_) options_.clock->cancel(tooltipTimer_);
        tooltipTimer_ = 0;
        if (help && pointer_) {
            // The text and position are copied into the callback, because the node may no longer
            // exist when the delay ends.
            const std::string text = help->modifier()->as<detail::StringModifier>().string;
            const Point at{pointer_->x, pointer_->y + 18};
            std::weak_ptr<bool> alive = alive_;
            tooltipTimer_ = options_.clock->schedule(options_.tooltipDelay, [this, alive, text, at] {
                if (!alive.lock()) return;
                // Zero means that no timer is waiting, so a timer that has fired is not cancelled
                // later.
                tooltipTimer_ = 0;
                tooltip_ = text;
                tooltipFrame_ = Rect{at, {}};
                requestRedraw();
            });
        }
        if (wasShowing) requestRedraw();
    }
}

void ViewHost::pointerEnter(Point p) { pointerMove(p); }

void ViewHost::pointerMove(Point p) {
    // The graph may have changed since the last frame (a scheduled update): hit testing and
    // the popovers' places must be those of the tree as it is now.
    update();
    pointer_ = p;
    updateHover();
    requestRedraw();
}

void ViewHost::pointerLeave() {
    update();
    pointer_.reset();
    updateHover();
    requestRedraw();
}

// Records the press but runs no action; that waits for pointerUp on the same node. Only button 1
// is handled.
void ViewHost::pointerDown(Point p, int button, int clickCount) {
    (void)clickCount;
    if (button != 1) return;
    update();
    // A press hides the tooltip or stops one that is waiting. tooltipNode_ is kept, so it does not
    // come back until the pointer moves to another help node or leaves and returns.
    if (tooltip_ || tooltipTimer_) {
        tooltip_.reset();
        if (tooltipTimer_) options_.clock->cancel(tooltipTimer_);
        tooltipTimer_ = 0;
    }
    // A click outside the topmost popover closes it and goes no further.
    if (!popovers_.empty()) {
        const auto& top = popovers_.back();
        if (!contains(top.bubble, p)) {
            graph_->dismissPopover(*top.anchor);
            requestRedraw();
            return;
        }
    }
    // Selectable text: a click selects the whole text, for copying.
    if (Node* old = selectedText()) old->setEditing(std::nullopt);
    selectedText_ = nullptr;
    if (Node* leaf = hitLeaf(graph_->root(), p);
        leaf && leaf->kind() == Kind::text && leaf->env->textSelection == TextSelectability::enabled) {
        selectedText_ = leaf;
        // Offsets are in bytes, so 0 and the string's size cover the whole text.
        const std::size_t end = leaf->as<detail::TextDesc>().text.string().size();
        leaf->setEditing(graph::EditState{end, 0});
    }
    pressed_ = hitTarget(p);
    if (pressed_) pressed_->pressed = true;
    // Pressing anything but a text field ends editing. A press on a field leaves focus alone until
    // activate sets it on release.
    if (!pressed_ || pressed_->kind() != Kind::textField) focus(nullptr);
    requestRedraw();
}

// A click counts only if press and release find the same node, so dragging off a button before
// letting go cancels it.
void ViewHost::pointerUp(Point p, int button) {
    if (button != 1) return;
    update();
    Node* target = hitTarget(p);
    clearPressed(graph_->root());
    // Cleared before the action runs, since the action may change the tree. The old pointer is
    // only compared, never read through.
    Node* pressed = std::exchange(pressed_, nullptr);
    if (target && target == pressed) activate(*target, p, 1);
    requestRedraw();
}

void ViewHost::activate(Node& target, Point p, int clickCount) {
    (void)clickCount;
    if (!target.env->isEnabled) return;
    switch (target.kind()) {
    case Kind::button: {
        // Copied before the call, so the action survives if running it replaces the button's
        // description.
        auto action = target.as<detail::ButtonDesc>().action;
        if (action) action();
        break;
    }
    case Kind::link: openURL(target.as<detail::LinkDesc>().destination); break;
    case Kind::textField: {
        // Focus comes first: it ends editing in the previous field and puts the caret at the end,
        // which the click position then overrides.
        focus(&target);
        const std::string value = target.as<detail::TextFieldDesc>().text.get();
        layout::TextRequest r;
        r.runs.push_back(layout::ResolvedRun{value, Font::system(controlFontSize(target.env->controlSize))});
        const auto measured = layout::TextMeasurer::forThread().measure(r, std::nullopt, std::nullopt);
        int index = 0, trailing = 0;
        // Takes x in Pango units, measured from the text's start, 6 inside the field's left edge;
        // caretRect uses the same inset and font size, so the caret shows where the click fell.
        pango_layout_xy_to_index(measured->layout, int((p.x - target.frameInRoot().origin.x - 6) * PANGO_SCALE), 0, &index, &trailing);
        std::size_t caret = std::size_t(std::max(0, index));
        // Pango gives the byte index of the character hit, plus how many characters to step to
        // reach its trailing edge. A click on the right half of a leading two-byte "é" gives index
        // 0 and trailing 1, so the caret goes to byte 2.
        for (; trailing > 0 && caret < value.size(); --trailing)
            caret = std::size_t(g_utf8_next_char(value.c_str() + caret) - value.c_str());
        target.setEditing(graph::EditState{std::min(caret, value.size()), std::min(caret, value.size())});
        break;
    }
    default:
        if (const auto* m = target.modifier(); m && m->mod == Mod::tap) {
            if (auto action = m->as<detail::TapModifier>().action) action();
        }
        break;
    }
}

// The innermost scroll view around the drawn leaf takes the whole movement; nothing is passed on
// to outer ones.
void ViewHost::scroll(Point p, double dx, double dy) {
    update();
    const auto scrollBy = [&](Node& s) {
        Point& offset = s.rareState().scrollOffset;
        offset.x += dx;
        offset.y += dy;
        // The offset takes effect through layout, so the change must invalidate it for the next
        // update to move the content.
        graph::Graph::invalidateLayout(s);
        requestRedraw();
    };
    Node* leaf = hitLeaf(graph_->root(), p);
    for (Node* n = leaf; n; n = n->parent) {
        if (n->kind() == Kind::scroll) {
            scrollBy(*n);
            return;
        }
    }
    // Nothing drawn under the pointer: the scroll view whose frame holds it.
    struct Find {
        // Children are tried before the node itself, so of nested scroll views the inner one is
        // found first.
        static Node* scrollAt(Node& n, Point p) {
            const Point q = n.toChildren(p);
            for (auto& c : n.children)
                if (Node* s = scrollAt(*c, q)) return s;
            return n.kind() == Kind::scroll && contains(n.frame, p) ? &n : nullptr;
        }
    };
    if (Node* s = Find::scrollAt(graph_->root(), p)) scrollBy(*s);
}

// Use this instead of focused_ outside update(): it forgets a field that has since left the tree.
Node* ViewHost::focusedField() {
    if (focused_ && !isLive(focused_)) focused_ = nullptr;
    return focused_;
}

// Moves editing to a field, or ends it when given null. The old field is touched only if it is
// still in the tree.
void ViewHost::focus(Node* field) {
    if (focused_ && focused_ != field && isLive(focused_)) focused_->setEditing(std::nullopt);
    focused_ = field;
    // A field that is already being edited keeps its caret and selection; a new one starts with
    // the caret at the end and nothing selected.
    if (field && !field->editing()) {
        const std::size_t end = field->as<detail::TextFieldDesc>().text.get().size();
        field->setEditing(graph::EditState{end, end});
    }
    requestRedraw();
}

// Either function may be empty; key() checks before calling and then skips that transfer.
void ViewHost::setClipboard(std::function<std::string()> read, std::function<void(const std::string&)> write) {
    readClipboard_ = std::move(read);
    writeClipboard_ = std::move(write);
}

// The common path for changes to the focused field's text: it hands the callback copies of the
// value and edit state, then stores the results. Without an enabled field in editing it does
// nothing.
void ViewHost::editText(const std::function<void(std::string&, graph::EditState&)>& change) {
    Node* field = focusedField();
    if (!field || !field->editing() || !field->env->isEnabled) return;
    const auto& d = field->as<detail::TextFieldDesc>();
    std::string value = d.text.get();
    graph::EditState state = *field->editing();
    // The bound value may have been changed elsewhere since the last edit. A caret at 10 in text
    // now 4 bytes long is pulled back to 4, so the callbacks can index without going past the end.
    state.caret = std::min(state.caret, value.size());
    state.anchor = std::min(state.anchor, value.size());
    const std::string before = value;
    change(value, state);
    field->setEditing(std::move(state));
    // The binding is written only when the text differs, so moving the caret or copying does not
    // count as a change of value.
    if (value != before) d.text.set(value);
    requestRedraw();
}

// Holds text still being composed by an input method. It stays in the edit state and out of the
// bound value until commitText inserts the final text; invalid UTF-8 is replaced by nothing.
void ViewHost::setPreedit(const std::string& text) {
    Node* field = focusedField();
    if (!field || !field->editing()) return;
    field->editing()->preedit = g_utf8_validate(text.c_str(), gssize(text.size()), nullptr) ? text : std::string();
    requestRedraw();
}

// The caret's place in window coordinates, one unit wide, or no value when no field is being
// edited.
std::optional<Rect> ViewHost::caretRect() {
    Node* field = focusedField();
    if (!field || !field->editing()) return std::nullopt;
    const std::string value = field->as<detail::TextFieldDesc>().text.get();
    layout::TextRequest r;
    r.runs.push_back(layout::ResolvedRun{value, Font::system(controlFontSize(field->env->controlSize))});
    r.lineLimit = 1;
    r.pixel = 1.0 / field->env->displayScale;
    const auto measured = layout::TextMeasurer::forThread().measure(r, std::nullopt, std::nullopt);
    PangoRectangle pos{};
    // An empty field has no character to ask about; pos stays zero and the caret sits at the text
    // inset.
    if (!value.empty())
        pango_layout_index_to_pos(measured->layout, int(std::min(field->editing()->caret, value.size())), &pos);
    const Rect f = field->frameInRoot();
    // Pango positions are in units of 1/1024. A pos.x of 20480 is 20, so in a field starting at x
    // 100 the caret is at 126.
    return Rect{{f.origin.x + 6 + pos.x / double(PANGO_SCALE), f.midY() - measured->size.height / 2},
                {1, measured->size.height}};
}

Node* ViewHost::selectedText() {
    if (selectedText_ && !isLive(selectedText_)) selectedText_ = nullptr;
    return selectedText_;
}

void ViewHost::commitText(const std::string& text) {
    update();
    // Returning on empty text also keeps an existing selection from being replaced by nothing.
    if (text.empty() || !g_utf8_validate(text.c_str(), gssize(text.size()), nullptr)) return;
    editText([&](std::string& value, graph::EditState& s) {
        // The caret may be on either side of the anchor, so both are sorted first. With "hello",
        // caret 4 and anchor 1, committing "a" replaces bytes 1 to 4, giving "hao" with the caret
        // at 2.
        const std::size_t lo = std::min(s.caret, s.anchor), hi = std::max(s.caret, s.anchor);
        value.replace(lo, hi - lo, text);
        s.caret = s.anchor = lo + text.size();
        s.preedit.clear();
    });
}

// Returns true when the key was used here, and false to leave it to the caller. The topmost
// popover gets Escape before the focused field does.
bool ViewHost::key(const KeyEvent& event) {
    update();
    if (event.key == "Escape" && !popovers_.empty()) {
        graph_->dismissPopover(*popovers_.back().anchor);
        requestRedraw();
        return true;
    }
    Node* field = focusedField();
    if (!field) {
        if (Node* text = selectedText(); text && event.control && (event.key == "c" || event.key == "C")) {
            if (writeClipboard_) writeClipboard_(text->as<detail::TextDesc>().text.string());
            return true;
        }
        return false;
    }
    // Steps back by one whole UTF-8 character, so an edit never splits one. In "aé", which is 3
    // bytes, the step from 3 lands on 1.
    auto prev = [](const std::string& v, std::size_t i) -> std::size_t {
        if (i == 0) return 0;
        const char* p = g_utf8_find_prev_char(v.c_str(), v.c_str() + i);
        return p ? std::size_t(p - v.c_str()) : 0;
    };
    auto next = [](const std::string& v, std::size_t i) -> std::size_t {
        if (i >= v.size()) return v.size();
        return std::size_t(g_utf8_next_char(v.c_str() + i) - v.c_str());
    };
    const std::string& k = event.key;
    if (k == "Escape") {
        focus(nullptr);
        return true;
    }
    if (k == "Return" || k == "KP_Enter") {
        if (auto submit = field->as<detail::TextFieldDesc>().onSubmit) submit();
        return true;
    }
    // Left to the caller, and the field keeps its focus and text.
    if (k == "Tab") return false;
    if (event.control && (k == "a" || k == "A")) {
        editText([](std::string& v, graph::EditState& s) {
            s.anchor = 0;
            s.caret = v.size();
        });
        return true;
    }
    if (event.control && (k == "c" || k == "C" || k == "x" || k == "X")) {
        const bool cut = k == "x" || k == "X";
        editText([&](std::string& v, graph::EditState& s) {
            const std::size_t lo = std::min(s.caret, s.anchor), hi = std::max(s.caret, s.anchor);
            // Without a selection the clipboard is left as it was, though the key still counts as
            // used.
            if (lo == hi) return;
            if (writeClipboard_) writeClipboard_(v.substr(lo, hi - lo));
            if (cut) {
                v.erase(lo, hi - lo);
                s.caret = s.anchor = lo;
            }
        });
        return true;
    }
    if (event.control && (k == "v" || k == "V")) {
        if (readClipboard_) {
            std::string pasted = readClipboard_();
            std::erase_if(pasted, [](char c) { return c == '\n' || c == '\r'; });  // one-line field
            // Goes through commitText, so pasted text that is empty or not valid UTF-8 is dropped
            // and a selection is replaced.
            commitText(pasted);
        }
        return true;
    }
    // The remaining keys either edit or move the caret. Moves without Shift bring the anchor
    // along, which clears the selection; with Shift the anchor stays and the selection grows or
    // shrinks.
    editText([&](std::string& v, graph::EditState& s) {
        const std::size_t lo = std::min(s.caret, s.anchor), hi = std::max(s.caret, s.anchor);
        if (k == "BackSpace") {
            if (lo != hi) {
                v.erase(lo, hi - lo);
                s.caret = s.anchor = lo;
            } else if (s.caret > 0) {
                const std::size_t p = prev(v, s.caret);
                v.erase(p, s.caret - p);
                s.caret = s.anchor = p;
            }
        } else if (k == "Delete") {
            if (lo != hi) {
                v.erase(lo, hi - lo);
                s.caret = s.anchor = lo;
            } else if (s.caret < v.size()) {
                v.erase(s.caret, next(v, s.caret) - s.caret);
            }
        } else if (k == "Left") {
            // With text selected, a plain Left only collapses to its start. In "abcd" with anchor
            // 1 and caret 3 it goes to 1, while Shift+Left moves the caret to 2 and keeps the
            // anchor at 1.
            s.caret = (lo != hi && !event.shift) ? lo : prev(v, s.caret);
            if (!event.shift) s.anchor = s.caret;
        } else if (k == "Right") {
            s.caret = (lo != hi && !event.shift) ? hi : next(v, s.caret);
            if (!event.shift) s.anchor = s.caret;
        } else if (k == "Home" || k == "Up") {
            s.caret = 0;
            if (!event.shift) s.anchor = s.caret;
        } else if (k == "End" || k == "Down") {
            s.caret = v.size();
            if (!event.shift) s.anchor = s.caret;
        } else if (k.size() >= 1 && !event.control && !event.alt && g_utf8_strlen(k.c_str(), gssize(k.size())) == 1) {
            // Only a key holding exactly one Unicode character is typed in. Longer key names such
            // as "F1" fail the length test and change nothing, while a two-byte "é" passes.
            v.replace(lo, hi - lo, k);
            s.caret = s.anchor = lo + k.size();
        }
    });
    // With a field focused, every key that gets this far counts as used, even one that changed
    // nothing.
    return true;
}

}  // namespace platform::ui
