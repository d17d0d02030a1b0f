/*
 * Lays out a tree of view nodes by negotiation: a parent proposes a size, the child answers with
 * the size it chooses, and the parent then gives it a rectangle. A pass sizes the root, then
 * places it, and placing a node sizes its children again, mostly with the proposals used before,
 * so that the answers come from caches kept on the nodes. Sizing, the one-dimensional shortcut
 * that stacks use to probe their children, and placing each treat the view kinds case by case, so
 * a change to one usually has to be made in the others. The axis of the enclosing stack travels
 * beside the proposals as shared state, and is saved and restored around each change. Flat child
 * lists, priorities, text entries and stack distributions are also cached on the nodes, and are
 * reused until their flags or pointers are cleared.
 */
#include "platform/ui/layout/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <numeric>

#include "platform/ui/paint/ImageCache.h"

namespace platform::ui::layout {

using detail::Kind;
using detail::Mod;
using graph::Node;

namespace {

double findLayoutPriority(const Node& n);

// The length of one device pixel in points: a displayScale of 2 gives 0.5, which also stands in
// when there is no environment or no positive scale.
double pixelOf(const Node& n) { return n.env && n.env->displayScale > 0 ? 1.0 / n.env->displayScale : 0.5; }

// Rounds up to a whole pixel. The small tolerance keeps rounding noise from costing a pixel: with
// a pixel of 0.5, 10.0000001 stays 10, while 10.1 becomes 10.5.
double ceilTo(double v, double pixel) { return std::ceil(v / pixel - 1e-6) * pixel; }

// The major length runs along the axis and the minor one across it, so that stack code is written
// once for both directions.
std::optional<double> major(const ProposedSize& p, Axis a) { return a == Axis::horizontal ? p.width : p.height; }
std::optional<double> minor(const ProposedSize& p, Axis a) { return a == Axis::horizontal ? p.height : p.width; }
double major(Size s, Axis a) { return a == Axis::horizontal ? s.width : s.height; }
double minor(Size s, Axis a) { return a == Axis::horizontal ? s.height : s.width; }
// The inverse of major and minor: puts a length along the axis and one across it back into width
// and height.
ProposedSize make(Axis a, std::optional<double> maj, std::optional<double> min) {
    return a == Axis::horizontal ? ProposedSize{maj, min} : ProposedSize{min, maj};
}

// Modifiers that do not change layout: the size and place of their content are theirs.
bool passesLayoutThrough(const Node& n) {
    switch (n.kind()) {
    case Kind::custom:
    case Kind::customModifier:
    case Kind::conditional:
        return true;
    case Kind::modifier:
        switch (n.mod_) {  // the node's copy: spares a visit to the description
        case Mod::frame:
        case Mod::flexibleFrame:
        case Mod::padding:
        case Mod::background:
        case Mod::overlay:
        case Mod::fixedSize:
        case Mod::aspectRatio:
            return false;
        // A modifier that sizes or positions its content has to be listed above. Left to this
        // case, a spacer inside it would still behave as if it stood directly in the stack.
        default:
            return true;
        }
    default:
        return false;
    }
}

// The axis of the stack a node is sized in, for the node's visit: none below a node that does
// not pass its proposal through; restored after it.
struct AxisScope {
    // Refers to the layout's own axis variable, so the reset in the constructor is seen by the
    // whole visit below. The node itself is still sized by `saved`.
    std::optional<Axis>& current;
    const std::optional<Axis> saved;
    AxisScope(std::optional<Axis>& axis, const Node& node) : current(axis), saved(axis) {
        if (!passesLayoutThrough(node)) current.reset();
    }
    // A copy would write the saved axis back a second time, at the end of its own life.
    AxisScope(const AxisScope&) = delete;
    AxisScope& operator=(const AxisScope&) = delete;
    ~AxisScope() { current = saved; }
};

// The distance from the container's leading edge to the child's. It goes negative for a child that
// is too large: 30 centred in 20 gives -5, so the child overhangs both sides equally.
double alignOffset(HorizontalAlignment a, double child, double container) {
    switch (a) {
    case HorizontalAlignment::leading: return 0;
    case HorizontalAlignment::center: return (container - child) / 2;
    case HorizontalAlignment::trailing: return container - child;
    }
    return 0;
}

double alignOffset(VerticalAlignment a, double child, double container) {
    switch (a) {
    case VerticalAlignment::top:
    case VerticalAlignment::firstTextBaseline: return 0;
    case VerticalAlignment::center: return (container - child) / 2;
    case VerticalAlignment::bottom:
    case VerticalAlignment::lastTextBaseline: return container - child;
    }
    return 0;
}

// The origin is in the coordinates of `in`, not relative to it, so it can be used directly as a
// frame's origin.
Point aligned(Size child, const Rect& in, Alignment a) {
    return {in.origin.x + alignOffset(a.horizontal, child.width, in.size.width),
            in.origin.y + alignOffset(a.vertical, child.height, in.size.height)};
}

// The lower bound is applied last and so wins when the two conflict: a minimum of 50 with a
// maximum of 30 gives 50.
double clampOpt(double v, std::optional<double> lo, std::optional<double> hi) {
    if (hi) v = std::min(v, *hi);
    if (lo) v = std::max(v, *lo);
    return v;
}

// The frame(min:ideal:max:) rules per axis (ui-facts §1.6).
std::optional<double> flexibleProposal(std::optional<double> p, std::optional<double> mn, std::optional<double> ideal,
                                       std::optional<double> mx) {
    // A proposal beats the ideal length, and either is clamped to the bounds: nothing proposed, an
    // ideal of 100 and a maximum of 80 offer the child 80. With neither, the child is left to
    // choose.
    std::optional<double> v = p ? p : ideal;
    if (!v) return std::nullopt;
    return clampOpt(*v, mn, mx);
}

// The length the frame reports, where `c` is what the child chose for the offer from
// flexibleProposal.
double flexibleResult(std::optional<double> p, std::optional<double> mn, std::optional<double> ideal,
                      std::optional<double> mx, double c) {
    if (!p && ideal) return clampOpt(*ideal, mn, mx);
    // With both bounds the frame follows the proposal, and the child counts only when nothing was
    // proposed.
    if (mn && mx) return clampOpt(p ? *p : c, mn, mx);
    // With a minimum alone the frame shrinks to its child but not below the bound: proposed 200, a
    // child of 50 and a minimum of 80 give 80; proposed 100, a child of 120 gives 100.
    if (mn) return std::max(std::min(p ? *p : c, c), *mn);
    // With a maximum alone the frame grows towards the proposal: proposed 200, a child of 50 and a
    // maximum of 150 give 150.
    if (mx) return std::min(std::max(p ? *p : c, c), *mx);
    return c;
}

// Follows the first child down through modifiers and transparent wrappers. The outermost
// layoutPriority met on the way decides, and inner ones are not reached.
double findLayoutPriority(const Node& n) {
    const Node* cur = &n;
    while (cur) {
        if (cur->isModifier(Mod::layoutPriority)) return cur->modifier()->as<detail::NumberModifier>().number;
        // Spacers rank below every finite priority, so a stack serves them after its other
        // children. This holds through modifiers too, for instance for a padded spacer.
        if (cur->kind() == Kind::spacer) return -infinity;
        // A container or a plain view ends the walk, so a priority set on something inside a stack
        // does not leak out to the stack itself.
        if (cur->kind() != Kind::modifier && cur->kind() != Kind::custom && cur->kind() != Kind::customModifier &&
            cur->kind() != Kind::conditional)
            return 0;
        cur = cur->children.empty() ? nullptr : cur->children.front().get();
    }
    return 0;
}

// The answer is kept on the node, behind a const reference, until priorityValid is cleared. A
// change to the modifiers below has to clear it, or stacks go on sorting by the old value.
double layoutPriorityOf(const Node& n) {
    if (n.priorityValid) return n.priority;
    const_cast<Node&>(n).priorityValid = true;
    return const_cast<Node&>(n).priority = findLayoutPriority(n);
}

// ViewSpacing of one edge along a stack's axis (ui-facts §1.3).
struct EdgeSpacing {
    // In gapBetween a `zero` edge on either side beats the other types, and two `normal` edges
    // give the standard gap of 8.
    enum Type { normal, text, zero } type = normal;
    // Only read when the type is `text`.
    Font font = Font::body;
};

// Descends to the view that actually touches the edge. `leadingEdge` selects the top or left side,
// otherwise it is the bottom or right one.
EdgeSpacing edgeSpacing(const Node& n, Axis axis, bool leadingEdge) {
    switch (n.kind()) {
    case Kind::text:
        // Font metrics matter only between views stacked vertically. Beside another view a text
        // counts as a normal edge.
        if (axis == Axis::vertical) return {EdgeSpacing::text, resolvedFont(*n.env)};
        return {};
    case Kind::spacer: return {EdgeSpacing::zero};
    case Kind::stack: {
        const auto& d = n.as<detail::StackDesc>();
        // A stack running the other way touches the edge with several children at once, so none of
        // them speaks for it. One running the same way is asked through its outermost child.
        if (d.axis != axis) return {};
        const auto& kids = Layout::layoutChildren(const_cast<Node&>(n));
        if (kids.empty()) return {};
        return edgeSpacing(leadingEdge ? *kids.front() : *kids.back(), axis, leadingEdge);
    }
    case Kind::modifier: {
        const auto mod = n.modifier()->mod;
        // These put the edge of a box of their own between the content and the neighbour, so the
        // content's font no longer matters. Other modifiers, such as a background, fall through to
        // their content.
        if (mod == Mod::padding || mod == Mod::frame || mod == Mod::flexibleFrame) return {};
        [[fallthrough]];
    }
    case Kind::custom:
    case Kind::customModifier:
    case Kind::conditional:
    case Kind::group:
        if (!n.children.empty()) return edgeSpacing(*n.children.front(), axis, leadingEdge);
        return {};
    default: return {};
    }
}

// The default distance between neighbours `a` and `b`, in that order along the axis. It is used
// when the stack has no spacing of its own.
double gapBetween(const Node& a, const Node& b, Axis axis, double pixel) {
    // Named for the sides of the gap's views: `below` is the far edge of `a`, and `above` is the
    // near edge of `b`.
    const EdgeSpacing below = edgeSpacing(a, axis, false);
    const EdgeSpacing above = edgeSpacing(b, axis, true);
    if (below.type == EdgeSpacing::zero || above.type == EdgeSpacing::zero) return 0;
    if (below.type == EdgeSpacing::text && above.type == EdgeSpacing::text)
        return ceilTo(fontMetrics(above.font).leading, pixel);
    // Line height plus a tenth of it, rounded up to a pixel and also returned through `s`. An
    // ascender of 12 and a descender of 3 at a pixel of 0.5 give L = 15, s = 1.5 and a result of
    // 16.5.
    auto textD = [pixel](const FontMetrics& m, double& s) {
        const double L = m.ascender + m.descender;
        s = ceilTo(0.1 * L, pixel);
        return L + s;
    };
    // Something else followed by text: the ascender lies inside the text's own box and is taken
    // off. The numbers above leave 16.5 - 12 = 4.5.
    if (above.type == EdgeSpacing::text) {
        const FontMetrics m = fontMetrics(above.font);
        double s = 0;
        return textD(m, s) - m.ascender;
    }
    // Text followed by something else: measured from the cap height, but at least `s` plus the
    // descender. With a capHeight of 9 the numbers above give max(7.5, 4.5) = 7.5.
    if (below.type == EdgeSpacing::text) {
        const FontMetrics m = fontMetrics(below.font);
        double s = 0;
        const double D = textD(m, s);
        return std::max(D - m.capHeight, s + m.descender);
    }
    return 8;
}

// The inset is added on both sides of the label, and the height is a minimum that a taller label
// exceeds.
struct ButtonMetrics {
    double height;
    double inset;
    double radius;
};

ButtonMetrics buttonMetrics(ControlSize size) {
    switch (size) {
    case ControlSize::mini: return {13, 6, 3};
    case ControlSize::small: return {16, 7, 4};
    case ControlSize::regular: return {20, 8, 5};
    case ControlSize::large:
    case ControlSize::extraLarge: return {28, 8, 7};
    }
    // Reached only by a value outside the enumerators, which then gets the regular size. The other
    // size tables here end in the same way.
    return {20, 8, 5};
}

// Sizing and placing a button both branch on this and must agree, or the label would be placed
// with insets that its size never included.
bool hasBezel(ButtonStyle style) {
    return style == ButtonStyle::automatic || style == ButtonStyle::bordered || style == ButtonStyle::borderedProminent;
}

double textFieldHeight(ControlSize size) {
    switch (size) {
    case ControlSize::mini: return 17;
    case ControlSize::small: return 19;
    case ControlSize::regular: return 22;
    case ControlSize::large:
    case ControlSize::extraLarge: return 30;
    }
    return 22;
}

double spinnerSize(ControlSize size) {
    switch (size) {
    case ControlSize::mini: return 10;
    case ControlSize::small: return 16;
    case ControlSize::regular: return 32;
    case ControlSize::large:
    case ControlSize::extraLarge: return 48;
    }
    return 32;
}

// A padding's insets; edges given without a length take the environment's default padding.
EdgeInsets paddingInsets(const detail::ModifierDesc& modifier, const EnvironmentValues& e) {
    const auto& m = modifier.as<detail::PaddingModifier>();
    // Explicit insets are used as they are. Only a padding given by edges consults the
    // environment.
    if (!m.edges) return m.insets;
    const double l = e.defaultPadding;
    const Edges es = *m.edges;
    // The values are positional: top, leading, bottom, trailing.
    return {contains(es, Edges::top) ? l : 0, contains(es, Edges::leading) ? l : 0, contains(es, Edges::bottom) ? l : 0,
            contains(es, Edges::trailing) ? l : 0};
}

// What is left for the content inside the insets. An unspecified length stays unspecified, and a
// length too small for the insets becomes 0: 10 with 8 on each side offers 0 rather than -6, and
// the padded view ends up at least 16 wide.
ProposedSize insetProposal(ProposedSize p, const EdgeInsets& in) {
    const double h = in.leading + in.trailing, v = in.top + in.bottom;
    return {p.width ? std::optional<double>(std::max(0.0, *p.width - h)) : std::nullopt,
            p.height ? std::optional<double>(std::max(0.0, *p.height - v)) : std::nullopt};
}

bool isCircular(const Node& n) {
    const auto& d = n.as<detail::ProgressDesc>();
    // An explicit style wins whether or not the progress has a value.
    if (n.env->progressViewStyle == ProgressViewStyle::circular) return true;
    if (n.env->progressViewStyle == ProgressViewStyle::linear) return false;
    return !d.value.has_value();  // the platform's default: spinner when indeterminate
}

}  // namespace

// ---- text and images ----

void Layout::textRequest(const Node& node, TextRequest& r) {
    // `r` may still hold the request of another node, so each field has to be written here. A
    // field added to TextRequest and not set here would carry over from the text measured before.
    const EnvironmentValues& e = *node.env;
    const auto& runs = node.as<detail::TextDesc>().text.runs();
    // Filled over what `r` held, so that its strings keep their storage.
    r.runs.resize(std::max<std::size_t>(runs.size(), 1));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& run = runs[i];
        ResolvedRun& rr = r.runs[i];
        rr.string.assign(run.string);
        // A run's own font comes first, then the environment's, then the system font for the
        // control size. The next line replaces that last choice with the body font at regular
        // control size.
        Font base = run.font ? *run.font : (e.font ? *e.font : Font::system(controlFontSize(e.controlSize)));
        if (!e.font && !run.font && e.controlSize == ControlSize::regular) base = Font::body;
        if (run.weight)
            base = base.weight(*run.weight);
        else if (e.fontWeight)
            base = base.weight(*e.fontWeight);
        // Applied after the weight, so that bold acts on the font the weight has already produced.
        if (run.bold || e.bold) base = base.bold();
        rr.font = base;
        rr.italic = run.italic || e.italic;
        // Resolved against the colour scheme now, so the request holds plain colours and depends
        // on the scheme it was made under.
        rr.foreground = run.foreground ? std::optional<RGBA>(run.foreground->resolve(e.colorScheme)) : std::nullopt;
        rr.background = run.background ? std::optional<RGBA>(run.background->resolve(e.colorScheme)) : std::nullopt;
    }
    // A text without runs still gets one empty run, so the request has a font to be measured with.
    if (runs.empty()) r.runs.front() = ResolvedRun{"", e.font ? *e.font : Font::body};
    r.lineLimit = e.lineLimit;
    r.truncation = e.truncationMode;
    r.minimumScaleFactor = e.minimumScaleFactor;
    r.alignment = e.multilineTextAlignment;
    r.lineSpacing = e.lineSpacing;
    // The node's own pixel size travels with the request, as the display scale is a matter of its
    // environment.
    r.pixel = pixelOf(node);
}

TextRequest Layout::textRequest(const Node& node) {
    TextRequest r;
    textRequest(node, r);
    return r;
}

// The request is built only for the first measurement. After that the entry in `memo` is asked for
// other widths and heights directly, so the memo has to be dropped when the text or its
// environment changes. Stacks keep their StackMemo in the same field, and the cast is right only
// because the node's kind decides which of the two is stored.
const std::shared_ptr<const MeasuredText>& Layout::measured(const Node& node, ProposedSize p) {
    auto& measurer = TextMeasurer::forThread();
    auto& memo = const_cast<Node&>(node).memo;
    if (!memo) {
        thread_local TextRequest scratch;
        textRequest(node, scratch);
        memo = measurer.entry(scratch);
    }
    return measurer.measure(*static_cast<TextEntry*>(memo.get()), p.width, p.height);
}

std::shared_ptr<const MeasuredText> Layout::measureText(const Node& node, ProposedSize p) { return measured(node, p); }

// Measures as layout did, then combines the result with a newly built request, which carries the
// node's resolved colours.
std::shared_ptr<const MeasuredText> Layout::paintedText(const Node& node, ProposedSize p) {
    return TextMeasurer::forThread().coloured(measureText(node, p), textRequest(node));
}

// A symbol is a square derived from the font size. At 13 points and a pixel of 0.5 the normal
// scale gives 15.6, rounded to 16, and the large one 20.28, rounded to 20.5.
Size Layout::symbolSize(const Node& node) {
    const EnvironmentValues& e = *node.env;
    const Font font = e.font ? resolvedFont(e) : Font::system(controlFontSize(e.controlSize));
    double factor = 1.0;
    if (e.imageScale == ImageScale::small) factor = 0.8;
    if (e.imageScale == ImageScale::large) factor = 1.3;
    const double side = ceilTo(font.size() * factor * 1.2, pixelOf(node));
    return {side, side};
}

// No value means an asset the image cache did not deliver. leafSize then treats the image as 0 by
// 0.
std::optional<Size> Layout::imageSize(const Node& node) {
    const Image& image = node.as<detail::ImageDesc>().image;
    if (const auto* b = image.bitmapImage()) return Size{b->pointWidth(), b->pointHeight()};
    if (image.asset()) {
        if (const auto loaded = paint::ImageCache::forThread().asset(*image.asset())) return loaded->pointSize;
        return std::nullopt;
    }
    return symbolSize(node);
}

// ---- the protocol ----

namespace {
// How many views a node contributes to a stack, counted up to two.
int contributed(const Node& node) {
    // Two already means several, which is all flatten needs to know, so a long list is not walked
    // to its end.
    switch (node.kind()) {
    case Kind::empty: return 0;
    case Kind::group:
    case Kind::forEach: {
        int count = 0;
        for (const auto& c : node.children) {
            count += contributed(*c);
            if (count >= 2) return 2;
        }
        return count;
    }
    case Kind::conditional:
    case Kind::custom:
    case Kind::customModifier: return node.children.empty() ? 0 : contributed(*node.children.front());
    // A modifier or container is one view, whatever is or is not inside it.
    default: return 1;
    }
}
}  // namespace

// Appends, in order, the nodes a container lays out itself. A group of two texts adds both texts
// and not the group. A custom view with a single text as its body adds the custom node, so that it
// receives a frame of its own. A wrapper around nothing adds no entry, and so costs its stack no
// gap.
void Layout::flatten(Node& node, std::vector<Node*>& out) {
    switch (node.kind()) {
    case Kind::empty: return;
    case Kind::group:
    case Kind::forEach:
        for (auto& c : node.children) flatten(*c, out);
        return;
    case Kind::conditional:
    case Kind::custom:
    case Kind::customModifier: {
        if (node.children.empty()) return;
        // A program's view (or a branch) of one view is a unit; one of several dissolves.
        const int count = contributed(*node.children.front());
        if (count == 1)
            out.push_back(&node);
        else if (count > 1)
            flatten(*node.children.front(), out);
        return;
    }
    default: out.push_back(&node);
    }
}

// The list points into the tree without owning anything, and nested groups are flattened into it
// too. A change to the children of a dissolved group therefore has to clear flatValid on the
// container above, not just on the group.
const std::vector<Node*>& Layout::layoutChildren(Node& node) {
    if (!node.flatValid) {
        node.flat.clear();
        // Most children stand for themselves: one allocation, not one per doubling.
        node.flat.reserve(node.children.size());
        for (auto& c : node.children) flatten(*c, node.flat);
        node.flatValid = true;
    }
    return node.flat;
}

// The key is the proposal alone. A spacer's or divider's answer also depends on stackAxis_, so a
// node has to be asked under the same axis each time, which is why each path sets or clears the
// axis before descending.
Size Layout::sizeThatFits(Node& node, ProposedSize p) {
    const graph::PackedProposal packed(p);
    for (int i = 0; i < node.cacheCount; ++i)
        if (node.cache[i].proposal == packed) {
            ++hits_;
            return node.cache[i].size;
        }
    ++computes_;
    const Size s = compute(node, p);
    // The slots are used as a ring: once they are full, the entry written longest ago is replaced,
    // however recently it was hit.
    node.cache[node.cacheNext] = Node::CacheEntry{packed, s};
    node.cacheNext = std::uint8_t((node.cacheNext + 1) % node.cache.size());
    // Grows only until the ring is full, so that the lookup does not read slots never written.
    node.cacheCount = std::uint8_t(std::min(node.cacheCount + 1, int(node.cache.size())));
    return s;
}

// A stack's last distribution, so that placing it after sizing it for the same proposal
// (the usual order) does not distribute again.
struct Layout::StackMemo {
    // Made for every stack of a new graph: a constructor of its own, so that making one does
    // not first clear the vectors' inline storage.
    StackMemo() {}
    // Meaningful only while the node's stackMemoValid is set.
    ProposedSize proposal;
    Size size;
    // The three lists run parallel to layoutChildren: entry i belongs to child i.
    Small<Size> sizes;
    // The gap before child i, so the first entry is 0.
    Small<double> gaps;
    // Kept so that placing repeats the very proposal each child was sized with, and the child's
    // size cache answers.
    Small<ProposedSize> offers;
};

namespace {
// Every stack of a new graph makes a memo, and a torn-down list frees thousands: they are kept
// in a free list per thread instead of going back to the general heap. Under
// AddressSanitizer they go back, so that a memo used after it was freed is still caught.

// Freed blocks are linked through their first bytes. Nothing here has a destructor, so a memo
// freed while the thread's other objects are going away (a graph held by a static) still
// finds the list; what it holds when a thread ends stays with the process, a bounded amount.
struct FreeBlock {
    FreeBlock* next;
};
[[maybe_unused]] thread_local FreeBlock* freeMemos = nullptr;
[[maybe_unused]] thread_local std::size_t freeMemoCount = 0;
// Zero until the first block is freed. From then on only blocks of that size enter or leave the
// list.
[[maybe_unused]] thread_local std::size_t memoBlockSize = 0;  // one kind of memo, so one size
// Blocks freed beyond this number go back to the heap, which bounds what a thread holds on to.
[[maybe_unused]] constexpr std::size_t maxFreeMemos = 8192;

template <class T>
struct PooledAllocator {
    // A freed block has to have room for the link, and plain operator new has to satisfy the
    // type's alignment.
    static_assert(sizeof(T) >= sizeof(FreeBlock) && alignof(T) <= alignof(std::max_align_t));
    using value_type = T;
    PooledAllocator() = default;
    // std::allocate_shared converts the allocator to one for its own combined block of counts and
    // object. T is then that block, larger than the memo alone.
    template <class U>
    PooledAllocator(const PooledAllocator<U>&) {}
    T* allocate(std::size_t n) {
#ifndef __SANITIZE_ADDRESS__
        // Only single objects are pooled; arrays go to the heap. The block is handed out as raw
        // memory, and the caller constructs the object in it.
        if (n == 1 && freeMemos && memoBlockSize == sizeof(T)) {
            FreeBlock* block = freeMemos;
            freeMemos = block->next;
            --freeMemoCount;
            return reinterpret_cast<T*>(block);
        }
#endif
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
#ifndef __SANITIZE_ADDRESS__
        // A block freed on another thread than the one that made it joins the freeing thread's
        // list. That works because each block comes from operator new in the first place.
        if (n == 1 && freeMemoCount < maxFreeMemos && (memoBlockSize == 0 || memoBlockSize == sizeof(T))) {
            memoBlockSize = sizeof(T);
            // The object has already been destroyed, so its first bytes can hold the link.
            freeMemos = ::new (static_cast<void*>(p)) FreeBlock{freeMemos};
            ++freeMemoCount;
            return;
        }
#endif
        ::operator delete(p, n * sizeof(T));
    }
    template <class U>
    bool operator==(const PooledAllocator<U>&) const {
        // The allocator has no state of its own: any instance can free what another allocated.
        return true;
    }
};
}  // namespace

// Divides the proposed length among the children and remembers the result for this one proposal.
// With no length proposed each child takes its ideal length. Otherwise children are served by
// falling priority, and within a priority from the least to the most flexible.
const Layout::StackMemo& Layout::stackLayout(Node& node, ProposedSize p) {
    if (!node.memo) node.memo = std::allocate_shared<StackMemo>(PooledAllocator<StackMemo>());
    auto& memo = *static_cast<StackMemo*>(node.memo.get());
    // The flag is tested first, because a memo just made or being refilled holds no usable
    // proposal.
    if (node.stackMemoValid && memo.proposal == p) return memo;
    // Filled in place (sizing the children cannot come back to this stack); valid once done.
    node.stackMemoValid = false;
    const auto& d = node.as<detail::StackDesc>();
    const Axis axis = d.axis;
    const auto& kids = layoutChildren(node);
    const std::size_t n = kids.size();
    auto& gaps = memo.gaps;
    auto& sizes = memo.sizes;
    auto& offers = memo.offers;
    gaps.assign(n, 0.0);
    const double pixel = pixelOf(node);
    // An explicit spacing applies between all neighbours, spacers included, where the default gap
    // would be 0.
    for (std::size_t i = 1; i < n; ++i) gaps[i] = d.spacing ? *d.spacing : gapBetween(*kids[i - 1], *kids[i], axis, pixel);
    sizes.assign(n, Size{});
    offers.assign(n, ProposedSize{});
    const auto saved = stackAxis_;
    // Makes spacers and dividers among the children, also those below transparent modifiers,
    // follow this stack's direction.
    stackAxis_ = axis;
    const auto P = major(p, axis);
    const auto Pm = minor(p, axis);
    // Without a length there is nothing to share out, so order and priority play no part.
    if (!P) {
        for (std::size_t i = 0; i < n; ++i) {
            offers[i] = make(axis, std::nullopt, Pm);
            sizes[i] = sizeThatFits(*kids[i], offers[i]);
        }
    } else {
        // Gaps are taken off first, as they do not shrink. The rest may already be negative in a
        // narrow stack.
        double avail = *P - std::accumulate(gaps.begin(), gaps.end(), 0.0);
        Small<double> mins(n), flex(n), prio(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Each child is probed at nothing and at infinity. The difference is its flexibility:
            // 0 for a view of fixed length, infinite for a colour.
            mins[i] = extent(*kids[i], axis, 0.0, Pm, axis);
            const double mx = extent(*kids[i], axis, infinity, Pm, axis);
            // A child that is infinite at both ends gives infinity minus infinity, which is NaN.
            // The check before the sort is there for such values.
            flex[i] = mx - mins[i];
            prio[i] = layoutPriorityOf(*kids[i]);
        }
        Small<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        const auto before = [&](std::size_t a, std::size_t b) {
            if (prio[a] != prio[b]) return prio[a] > prio[b];
            // The least flexible goes first, so that what it does not use of its share is left for
            // those able to take it.
            if (flex[a] != flex[b]) return flex[a] < flex[b];
            // Among endlessly flexible children the one with the larger minimum goes first. Of 80,
            // one with a minimum of 50 is offered 40 and takes 50, and the other is left 30. The
            // other way round they would take 40 and 50 and overflow.
            if (std::isinf(flex[a]) && std::isinf(flex[b])) return mins[a] > mins[b];
            return false;
        };
        // The few children of most stacks are sorted in place: stable_sort would allocate a
        // buffer for every distribution. Both keep equal children in order, so for numbers
        // that compare (no NaN) they give the same order.
        const auto ordered = [](const Small<double>& v) {
            return std::none_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
        };
        if (n <= 16 && ordered(prio) && ordered(flex) && ordered(mins)) {
            for (std::size_t i = 1; i < n; ++i) {
                const std::size_t k = order[i];
                std::size_t j = i;
                // Moves a child only past those it strictly precedes, which keeps equal children
                // in the order of the tree.
                for (; j > 0 && before(k, order[j - 1]); --j) order[j] = order[j - 1];
                order[j] = k;
            }
        } else {
            std::stable_sort(order.begin(), order.end(), before);
        }
        std::size_t g = 0;
        if (n > 0) {
            // The first priority group may use everything except the minimums of the lower ones.
            // Of 100, with a lower child that needs 20, the top group shares 80.
            for (std::size_t i = 0; i < n; ++i)
                if (prio[i] != prio[order[0]]) avail -= mins[i];
        }
        bool first = true;
        while (g < n) {
            // Children of one priority form a group that runs from `g` up to `end` in the sorted
            // order.
            std::size_t end = g;
            while (end < n && prio[order[end]] == prio[order[g]]) ++end;
            if (!first)
                for (std::size_t j = g; j < end; ++j) avail += mins[order[j]];
            first = false;
            // Counts the children of the group still to be served, so the share is worked out anew
            // for each one.
            std::size_t k = end - g;
            for (std::size_t j = g; j < end; ++j) {
                const std::size_t i = order[j];
                // For 100 without gaps, a fixed child of 30 and two colours: the fixed one is
                // offered 33.3 and takes 30, then the colours get 70 / 2 and 35 / 1, so 35 each. A
                // child may take more than it was offered, which can make the rest negative; the
                // offer then stops at 0.
                const double offer = std::max(avail / double(k), 0.0);
                offers[i] = make(axis, offer, Pm);
                sizes[i] = sizeThatFits(*kids[i], offers[i]);
                // Subtracts what the child took, not what it was offered, so that any surplus or
                // excess passes on to the children after it.
                avail -= major(sizes[i], axis);
                --k;
            }
            g = end;
        }
    }
    stackAxis_ = saved;
    // The stack is as long as its gaps and children together, which can be less or more than was
    // proposed. Across its axis it is as wide as its widest child.
    double total = std::accumulate(gaps.begin(), gaps.end(), 0.0);
    double cross = 0;
    for (const Size& s : sizes) {
        total += major(s, axis);
        cross = std::max(cross, minor(s, axis));
    }
    memo.size = axis == Axis::horizontal ? Size{total, cross} : Size{cross, total};
    memo.proposal = p;
    node.stackMemoValid = true;
    return memo;
}

namespace {
// The views leafSize sizes.
bool isLeaf(Kind kind) {
    // Lets extent ask leafSize directly, without going through the size cache. A kind sized by
    // leafSize but absent here still gets the same answer by the longer way through compute.
    switch (kind) {
    case Kind::empty:
    case Kind::image:
    case Kind::shape:
    case Kind::color:
    case Kind::spacer:
    case Kind::divider:
    case Kind::progress: return true;
    default: return false;
    }
}

// What a view with no children of its own chooses; `stackAxis` is the axis of the stack it is
// sized in, if its parent is one (or passes the stack's proposal through).
Size leafSize(const Node& node, ProposedSize p, std::optional<Axis> stackAxis) {
    const EnvironmentValues& e = *node.env;
    switch (node.kind()) {
    case Kind::image: {
        const Image& image = node.as<detail::ImageDesc>().image;
        const Size natural = Layout::imageSize(node).value_or(Size{0, 0});
        // A resizable image takes the proposal and falls back on its natural size only where a
        // dimension is missing. Any other image ignores the proposal.
        if (image.isResizable()) return p.replacingUnspecified(natural);
        return natural;
    }
    case Kind::shape:
    // These fill whatever they are offered; 10 replaces a dimension left unspecified.
    case Kind::color: return p.replacingUnspecified({10, 10});
    case Kind::spacer: {
        const double minLength = node.as<detail::SpacerDesc>().minLength.value_or(8);
        // Inside a stack a spacer has length only along it. Its 0 across keeps it from making the
        // stack wider or taller.
        if (stackAxis) {
            // With a minimum of 8, a proposal of 3 gives 8, and no proposal gives 8 as well.
            const double along = std::max(major(p, *stackAxis).value_or(minLength), minLength);
            return *stackAxis == Axis::horizontal ? Size{along, 0} : Size{0, along};
        }
        return {std::max(p.width.value_or(minLength), minLength), std::max(p.height.value_or(minLength), minLength)};
    }
    case Kind::divider: {
        const double thickness = pixelOf(node);
        // In a horizontal stack the line stands upright, and anywhere else it lies flat. It is one
        // pixel thick, and 0 long when no length is proposed.
        if (stackAxis == Axis::horizontal) return {thickness, p.height.value_or(0)};
        return {p.width.value_or(0), thickness};
    }
    case Kind::progress: {
        if (isCircular(node)) {
            const double s = spinnerSize(e.controlSize);
            return {s, s};
        }
        const double h = e.controlSize == ControlSize::small || e.controlSize == ControlSize::mini ? 12 : 20;
        // A linear bar stretches to the width it is given; 100 is its width when none is proposed.
        return {p.width.value_or(100), h};
    }
    default: return {0, 0};
    }
}
}  // namespace

// Answers one question, how long the node gets along `axis`, and has to return the same length as
// sizeThatFits for the same proposal. Stacks ask it twice per child for each distribution, so
// cases where one dimension settles the answer avoid computing the other. The enclosing axis comes
// as a parameter rather than from stackAxis_.
double Layout::extent(Node& node, Axis axis, double along, std::optional<double> across,
                      std::optional<Axis> stackAxis) {
    // The full computation. It reads the axis from stackAxis_, so the parameter is put there for
    // the duration of the call.
    const auto fallback = [&] {
        const auto saved = stackAxis_;
        stackAxis_ = stackAxis;
        const double r = major(sizeThatFits(node, make(axis, along, across)), axis);
        stackAxis_ = saved;
        return r;
    };
    // Mirrors AxisScope: children see the stack's axis only through nodes that do not affect
    // layout.
    const auto inner = passesLayoutThrough(node) ? stackAxis : std::nullopt;
    if (isLeaf(node.kind())) return major(leafSize(node, make(axis, along, across), stackAxis), axis);
    switch (node.kind()) {
    case Kind::text:
        // Offered no width, a text is as wide as a width of nothing rounded to its pixels,
        // whatever it says (TextMeasurer cuts every line to the width offered): no need to
        // lay it out a character a line.
        if (axis == Axis::horizontal && along == 0 && !std::signbit(along))
            return TextMeasurer::roundedUp(0.0, pixelOf(node));
        return major(measured(node, make(axis, along, across))->size, axis);
    // A geometry view takes what it is offered, without its content having been evaluated.
    case Kind::geometry: return along;
    case Kind::link:
    case Kind::custom:
    case Kind::customModifier:
    case Kind::conditional:
        return node.children.empty() ? 0.0 : extent(*node.children.front(), axis, along, across, inner);
    case Kind::stack: {
        // Across its own axis with nothing proposed along it, a stack is as long as its longest
        // child, each offered what the stack was.
        const auto& d = node.as<detail::StackDesc>();
        // When a length is known along the stack's own axis, each child's offer is a share of it,
        // and only a real distribution can tell what the children get.
        if (d.axis == axis || across) return fallback();
        double longest = 0;
        for (Node* k : layoutChildren(node)) longest = std::max(longest, extent(*k, axis, along, std::nullopt, d.axis));
        return longest;
    }
    // As in compute, only the children of the highest priority decide the length.
    case Kind::zstack: {
        const auto& kids = layoutChildren(node);
        double top = -infinity;
        for (Node* k : kids) top = std::max(top, layoutPriorityOf(*k));
        double longest = 0;
        for (Node* k : kids)
            if (layoutPriorityOf(*k) == top) longest = std::max(longest, extent(*k, axis, along, across, std::nullopt));
        return longest;
    }
    case Kind::modifier: break;
    default: return fallback();
    }
    const auto& m = *node.modifier();
    // Relies on a modifier's content being its first child. An attached background or overlay
    // comes second.
    Node& child = *node.children.front();
    const bool horizontal = axis == Axis::horizontal;
    switch (m.mod) {
    case Mod::frame: {
        const auto& f = m.as<detail::FrameModifier>();
        const auto& own = horizontal ? f.width : f.height;
        // A fixed length is known without asking the child at all.
        if (own) return *own;
        const auto& other = horizontal ? f.height : f.width;
        // A fixed length across replaces the proposal there, and can change the child's length
        // along, as with text that wraps.
        return extent(child, axis, along, other ? other : across, std::nullopt);
    }
    case Mod::flexibleFrame: {
        const auto& f = m.as<detail::FlexibleFrameModifier>().frame;
        const auto& mn = horizontal ? f.minWidth : f.minHeight;
        const auto& ideal = horizontal ? f.idealWidth : f.idealHeight;
        const auto& mx = horizontal ? f.maxWidth : f.maxHeight;
        // Where the bounds alone decide, the child's length does not matter.
        if (mn && mx) return clampOpt(along, mn, mx);
        // Without a minimum, a proposal at or above the maximum ends at the maximum whatever the
        // child does. The infinite probe of a stack ends here: with a maximum of 300 it returns
        // 300.
        if (mx && along >= *mx) return *mx;
        // The child has to be offered the same length across as compute offers it, or the two
        // would disagree.
        const auto acrossOffer = horizontal ? flexibleProposal(across, f.minHeight, f.idealHeight, f.maxHeight)
                                            : flexibleProposal(across, f.minWidth, f.idealWidth, f.maxWidth);
        const double c = extent(child, axis, clampOpt(along, mn, mx), acrossOffer, std::nullopt);
        return flexibleResult(along, mn, ideal, mx, c);
    }
    case Mod::padding: {
        const EdgeInsets in = paddingInsets(m, *node.env);
        const ProposedSize cp = insetProposal(make(axis, along, across), in);
        // The length along is present because `along` is a plain number, and an inset proposal
        // keeps a given length given.
        const double c = extent(child, axis, *major(cp, axis), minor(cp, axis), std::nullopt);
        return horizontal ? c + in.leading + in.trailing : c + in.top + in.bottom;
    }
    case Mod::background:
    // The attached view is not asked, since it has no influence on the size.
    case Mod::overlay: return extent(child, axis, along, across, std::nullopt);
    case Mod::fixedSize: {
        const auto& f = m.as<detail::FixedSizeModifier>();
        // Fixed along this axis means the child is proposed nothing there, which `along`, a plain
        // number, cannot express.
        if (horizontal ? f.horizontal : f.vertical) return fallback();
        return extent(child, axis, along, (horizontal ? f.vertical : f.horizontal) ? std::nullopt : across, std::nullopt);
    }
    // The ratio ties both dimensions together, so one cannot be found without the other.
    case Mod::aspectRatio: return fallback();
    default: return extent(child, axis, along, across, inner);
    }
}

Size Layout::compute(Node& node, ProposedSize p) {
    // Clears the shared axis before any child is sized where this node does not pass it on. The
    // node itself is sized by the axis saved from before.
    const AxisScope scope(stackAxis_, node);
    const auto stackAxis = scope.saved;

    const EnvironmentValues& e = *node.env;
    switch (node.kind()) {
    case Kind::text: return measured(node, p)->size;
    case Kind::textField: {
        const double h = textFieldHeight(e.controlSize);
        double w = p.width.value_or(0);
        if (!p.width) {
            TextRequest r;
            r.runs.push_back(ResolvedRun{node.as<detail::TextFieldDesc>().placeholder, Font::system(controlFontSize(e.controlSize))});
            // Only a field with no width proposed measures its placeholder: 100 wide gives 112,
            // and 20 wide gives the minimum of 40.
            w = std::max(40.0, TextMeasurer::forThread().measure(r, std::nullopt, std::nullopt)->size.width + 12);
        }
        return {w, h};
    }
    case Kind::button: {
        if (node.children.empty()) return {0, 0};
        Node& label = *node.children.front();
        if (!hasBezel(e.buttonStyle)) return sizeThatFits(label, p);
        const ButtonMetrics m = buttonMetrics(e.controlSize);
        // A regular button proposed 100 offers its label 84. If the label takes 30, the button is
        // 46 wide and at least 20 high.
        const auto w = p.width ? std::optional<double>(std::max(0.0, *p.width - 2 * m.inset)) : std::nullopt;
        const Size l = sizeThatFits(label, {w, p.height});
        return {l.width + 2 * m.inset, std::max(m.height, l.height)};
    }
    case Kind::link:
        return node.children.empty() ? Size{} : sizeThatFits(*node.children.front(), p);
    case Kind::stack: return stackLayout(node, p).size;
    case Kind::zstack: {
        const auto& kids = layoutChildren(node);
        double top = -infinity;
        for (Node* k : kids) top = std::max(top, layoutPriorityOf(*k));
        Size s{0, 0};
        // Every child is sized, including those whose priority keeps them from counting, with the
        // proposal that place uses again.
        for (Node* k : kids) {
            const Size c = sizeThatFits(*k, p);
            if (layoutPriorityOf(*k) == top) s = {std::max(s.width, c.width), std::max(s.height, c.height)};
        }
        return s;
    }
    case Kind::group:
    case Kind::forEach: {
        const auto& kids = layoutChildren(node);
        // A single view gets the whole proposal, including the height, which several views are not
        // given.
        if (kids.size() == 1) return sizeThatFits(*kids.front(), p);
        // Several views outside a stack lie one above the other, as in a VStack.
        double h = 0, w = 0;
        for (Node* k : kids) {
            const Size c = sizeThatFits(*k, {p.width, std::nullopt});
            h += c.height;
            w = std::max(w, c.width);
        }
        // Three views of height 20 give 60 + 16 = 76. The test for zero keeps the unsigned count
        // from wrapping round.
        return {w, h + 8.0 * double(kids.size() > 0 ? kids.size() - 1 : 0)};
    }
    case Kind::scroll: {
        const auto& d = node.as<detail::ScrollDesc>();
        if (node.children.empty()) return {0, 0};
        const bool vertical = contains(d.axes, Axes::vertical);
        const bool horizontal = contains(d.axes, Axes::horizontal);
        // Along a scrolling axis the content is proposed nothing, so it takes its full length.
        const ProposedSize cp{horizontal ? std::nullopt : p.width, vertical ? std::nullopt : p.height};
        const Size c = sizeThatFits(*node.children.front(), cp);
        Size s;
        // A scrolling dimension fills the proposal, and a fixed one hugs the content up to it. For
        // a vertical scroll offered 200 by 300, content of 120 by 1000 gives 120 by 300.
        s.width = horizontal ? p.width.value_or(c.width) : std::min(c.width, p.width.value_or(c.width));
        s.height = vertical ? p.height.value_or(c.height) : std::min(c.height, p.height.value_or(c.height));
        return s;
    }
    case Kind::geometry: return {p.width.value_or(0), p.height.value_or(0)};
    case Kind::custom:
    case Kind::customModifier:
    case Kind::conditional:
        // Transparent: a body of several views is laid out by the group it is.
        return node.children.empty() ? Size{0, 0} : sizeThatFits(*node.children.front(), p);
    case Kind::modifier: break;
    default: return leafSize(node, p, stackAxis);
    }

    const auto& m = *node.modifier();
    Node& child = *node.children.front();
    switch (m.mod) {
    case Mod::frame: {
        const auto& f = m.as<detail::FrameModifier>();
        const ProposedSize cp{f.width ? f.width : p.width, f.height ? f.height : p.height};
        const Size c = sizeThatFits(child, cp);
        // A fixed dimension is reported even if the child came out larger. The child then
        // overhangs the frame when it is placed.
        return {f.width.value_or(c.width), f.height.value_or(c.height)};
    }
    case Mod::flexibleFrame: {
        const auto& f = m.as<detail::FlexibleFrameModifier>().frame;
        const ProposedSize cp{flexibleProposal(p.width, f.minWidth, f.idealWidth, f.maxWidth),
                              flexibleProposal(p.height, f.minHeight, f.idealHeight, f.maxHeight)};
        const Size c = sizeThatFits(child, cp);
        return {flexibleResult(p.width, f.minWidth, f.idealWidth, f.maxWidth, c.width),
                flexibleResult(p.height, f.minHeight, f.idealHeight, f.maxHeight, c.height)};
    }
    case Mod::padding: {
        const EdgeInsets in = paddingInsets(m, e);
        const Size c = sizeThatFits(child, insetProposal(p, in));
        return {c.width + in.leading + in.trailing, c.height + in.top + in.bottom};
    }
    case Mod::background:
    case Mod::overlay: return sizeThatFits(child, p);
    case Mod::fixedSize: {
        const auto& f = m.as<detail::FixedSizeModifier>();
        return sizeThatFits(child, {f.horizontal ? std::nullopt : p.width, f.vertical ? std::nullopt : p.height});
    }
    case Mod::aspectRatio: {
        // With no proposal there is no box to fit into, so the content keeps its own size.
        if (!p.width && !p.height) return sizeThatFits(child, p);
        const auto& a = m.as<detail::AspectRatioModifier>();
        double ratio = 1;
        if (a.ratio) {
            ratio = *a.ratio;
        } else {
            // Without an explicit ratio the content's ideal size supplies one; a height of 0
            // counts as square.
            const Size ideal = sizeThatFits(child, {});
            ratio = ideal.height > 0 ? ideal.width / ideal.height : 1;
        }
        // Written as a negation so that NaN is caught along with zero and negative ratios before
        // the divisions below.
        if (!(ratio > 0)) ratio = 1;
        const double pw = p.width.value_or(infinity), ph = p.height.value_or(infinity);
        double w, h;
        if (a.contentMode == ContentMode::fit) {
            // The largest box of this ratio inside the proposal: ratio 2 in 100 by 100 gives 100
            // by 50. A missing dimension is infinite and leaves the decision to the other.
            w = std::min(pw, ph * ratio);
            h = w / ratio;
        } else {
            // The smallest box that covers the proposal: ratio 2 in 100 by 100 gives 200 by 100. A
            // missing dimension counts as 0 here, as an infinite one would always win.
            w = std::max(p.width ? pw : 0, p.height ? ph * ratio : 0);
            h = w / ratio;
        }
        // The box is only a proposal. The size reported is what the content makes of it.
        return sizeThatFits(child, {w, h});
    }
    default: return sizeThatFits(child, p);
    }
}

namespace {
// Groups, for-eaches and conditionals that a container dissolved have no place of their own:
// they get the union of their children's frames, for hit testing, painting and inspection.
void settleDissolved(Node& node, const std::vector<Node*>& laidOut) {
    // The laid-out nodes keep the children's order: each is looked for after the last found,
    // so that a stack of thousands of rows is settled in one pass.
    auto from = laidOut.begin();
    for (auto& child : node.children) {
        Node& c = *child;
        if (auto it = std::find(from, laidOut.end(), &c); it != laidOut.end()) {
            from = it + 1;
            continue;
        }
        // Found among the earlier nodes, so it was laid out in its own right and keeps the frame
        // it was given.
        if (std::find(laidOut.begin(), from, &c) != from) continue;
        // Nested groups first, because the union below reads the frames that this call gives them.
        settleDissolved(c, laidOut);
        bool any = false;
        Rect u;
        for (auto& g : c.children) {
            // A node without a place has no meaningful frame and would distort the union.
            if (!g->placed) continue;
            if (!any) {
                u = g->frame;
                any = true;
            } else {
                // Frames of 10 by 10 at (0, 0) and 20 by 10 at (0, 18) give one of 20 by 28 at (0,
                // 0).
                const double x0 = std::min(u.minX(), g->frame.minX()), y0 = std::min(u.minY(), g->frame.minY());
                const double x1 = std::max(u.maxX(), g->frame.maxX()), y1 = std::max(u.maxY(), g->frame.maxY());
                u = Rect{{x0, y0}, {x1 - x0, y1 - y0}};
            }
        }
        c.frame = u;
        // A dissolved node with nothing placed below it counts as unplaced itself.
        c.placed = any;
    }
}
}  // namespace

// Runs one pass over the tree: the root chooses its size for the space given, is centred in it,
// and is then placed with the same proposal. A root of 100 by 40 in 300 by 200 lands at (100, 80).
void Layout::layout(Size size) {
    const ProposedSize p{size.width, size.height};
    // Frames that move because of an animated change move with its animation, also those of
    // views the change did not touch (the rows below a row that grew).
    passAnimation_ = graph_.takeLayoutAnimation();
    Node& root = graph_.root();
    const Size s = sizeThatFits(root, p);
    const Rect bounds{aligned(s, Rect{{0, 0}, size}, Alignment::center), s};
    place(root, bounds, p);
    // The animation belongs to this pass alone and must not reach frames set after it.
    passAnimation_.reset();
}

void Layout::setFrame(Node& node, const Rect& bounds) {
    // A node placed for the first time or in place again has nothing to animate; its animation
    // is only looked up (far from what layout reads) for one that moves.
    if (!node.placed || node.frame == bounds) {
        node.frame = bounds;
        return;
    }
    // An animation attached to the node's own update takes precedence over that of the pass.
    const auto animation = node.hasUpdateAnimation ? node.updateAnimation() : passAnimation_;
    if (animation && node.frame.size.width >= 0) {
        const double now = graph_.clock().now();
        std::array<double, 4> from{node.frame.origin.x, node.frame.origin.y, node.frame.size.width, node.frame.size.height};
        // A frame already in motion starts the new track from its present position rather than its
        // old target, so that it does not jump.
        if (const graph::Track* running = node.runningTrack(&graph::Tracks::frame, now)) from = running->at(now);
        node.trackState().frame = graph::Track{from, {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height}, now,
                                       *animation};
        graph_.noteAnimating(node);
    }
    // The frame takes its final value at once and only the track moves. Layout therefore works
    // with final positions, even in the middle of an animation.
    node.frame = bounds;
}

// Shifts an already placed subtree without sizing anything.
void Layout::translate(Node& node, double dx, double dy) {
    // What its place put where it was goes where it is now; what it did not place stays unplaced.
    if (!node.placed) return;
    // A shift left pending by an earlier move is settled before the new one is added.
    node.settleShift();
    const Rect moved{{node.frame.origin.x + dx, node.frame.origin.y + dy}, node.frame.size};
    // It rides along with the moved subtree's root, which animates the move for all of it; one
    // still running an animation of its own goes on from where it is drawn.
    if (node.tracks && node.runningTrack(&graph::Tracks::frame, graph_.clock().now()))
        setFrame(node, moved);
    else
        node.frame = moved;
    // Goes through the actual children rather than the flat list, so the frames of dissolved
    // groups move along too.
    for (auto& child : node.children) translate(*child, dx, dy);
}

// Requires a node that was placed before and whose size is unchanged; place checks both.
void Layout::move(Node& node, const Rect& bounds) {
    // Has to be worked out before setFrame replaces the old frame.
    const double dx = bounds.origin.x - node.frame.origin.x, dy = bounds.origin.y - node.frame.origin.y;
    // A node below that runs a frame animation of its own goes on from where it is drawn, which
    // needs its frame now; with no animation anywhere the subtree follows when it is read.
    if (graph_.hasTracks()) {
        node.settleShift();
        for (auto& child : node.children) translate(*child, dx, dy);
    } else {
        // Leaves the nodes below untouched, so moving a large subtree costs no walk. Shifts add
        // up: moves of 10 and then -4 leave 6 pending.
        node.pendingShift.x += dx;
        node.pendingShift.y += dy;
    }
    // Its own frame exactly as offered, so that the next pass finds it in place.
    setFrame(node, bounds);
}

// Gives the node its rectangle and places its children within it. `p` should be the proposal the
// node was sized with, so that the sizes asked for here are already cached.
void Layout::place(Node& node, Rect bounds, ProposedSize p) {
    const graph::PackedProposal packed(p);
    // Holds only if placeValid is cleared whenever something in the subtree changes. Otherwise the
    // early return would keep children in outdated places.
    if (node.placeValid && node.placedOffered == packed) {
        // A subtree that did not change and stays where it was needs nothing; one that only
        // moved (a row below rows that went) moves along without being laid out again.
        if (node.frame == bounds) return;
        if (node.placed && node.frame.size == bounds.size) {
            ++placements_;
            move(node, bounds);
            return;
        }
    }
    ++placements_;
    node.placeValid = true;
    // Comes before `placed` is set, because setFrame uses that flag to recognise a first
    // placement, which is not animated.
    setFrame(node, bounds);
    node.placedOffered = packed;
    node.placed = true;
    // A shift pending for the nodes below is settled before they are placed, as their new places
    // are compared with the frames they hold.
    node.settleShift();

    const AxisScope scope(stackAxis_, node);
    const auto stackAxis = scope.saved;

    const EnvironmentValues& e = *node.env;
    auto placeChild = [&](Node& child, Rect r, ProposedSize cp) { place(child, r, cp); };

    switch (node.kind()) {
    case Kind::button: {
        if (node.children.empty()) return;
        Node& label = *node.children.front();
        if (!hasBezel(e.buttonStyle)) {
            placeChild(label, bounds, p);
            return;
        }
        const ButtonMetrics m = buttonMetrics(e.controlSize);
        const auto w = p.width ? std::optional<double>(std::max(0.0, *p.width - 2 * m.inset)) : std::nullopt;
        const ProposedSize cp{w, p.height};
        // The same proposal as in compute, so the label's size is the one the button was built
        // around.
        const Size l = sizeThatFits(label, cp);
        placeChild(label, Rect{aligned(l, bounds, Alignment::center), l}, cp);
        return;
    }
    case Kind::link:
        if (!node.children.empty()) placeChild(*node.children.front(), bounds, p);
        return;
    case Kind::stack: {
        const auto& d = node.as<detail::StackDesc>();
        const StackMemo& memo = stackLayout(node, p);
        const auto& sizes = memo.sizes;
        const auto& gaps = memo.gaps;
        const auto& offers = memo.offers;
        const auto& kids = layoutChildren(node);
        // The scope has cleared the axis, since a stack does not pass on its parent's. Its
        // children are placed under its own, as they were sized.
        stackAxis_ = d.axis;
        double pos = d.axis == Axis::horizontal ? bounds.origin.x : bounds.origin.y;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            // The first gap is 0. Children of 20 and 30 with a gap of 8 start at 0 and 28 from the
            // stack's origin.
            pos += gaps[i];
            const Size s = sizes[i];
            Rect r;
            if (d.axis == Axis::horizontal) {
                r = Rect{{pos, bounds.origin.y + alignOffset(d.vAlignment, s.height, bounds.size.height)}, s};
                pos += s.width;
            } else {
                r = Rect{{bounds.origin.x + alignOffset(d.hAlignment, s.width, bounds.size.width), pos}, s};
                pos += s.height;
            }
            place(*kids[i], r, offers[i]);
        }
        stackAxis_ = stackAxis;
        // Groups that the flat list skipped get their frames only now, once the frames of their
        // members are known.
        settleDissolved(node, kids);
        return;
    }
    case Kind::zstack: {
        const auto& d = node.as<detail::ZStackDesc>();
        // Each child gets a place of its own size, also one of low priority that did not count for
        // the stack's size and may overhang it.
        for (Node* k : layoutChildren(node)) {
            const Size s = sizeThatFits(*k, p);
            place(*k, Rect{aligned(s, bounds, d.alignment), s}, p);
        }
        settleDissolved(node, layoutChildren(node));
        return;
    }
    case Kind::group:
    case Kind::forEach: {
        const auto& kids = layoutChildren(node);
        if (kids.size() == 1) {
            place(*kids.front(), bounds, p);
        } else {
            double y = bounds.origin.y;
            for (Node* k : kids) {
                const ProposedSize cp{p.width, std::nullopt};
                const Size s = sizeThatFits(*k, cp);
                place(*k, Rect{{bounds.origin.x + (bounds.size.width - s.width) / 2, y}, s}, cp);
                // The gap of 8 has to match the one compute adds up, or the views would not fill
                // the height reported.
                y += s.height + 8;
            }
        }
        settleDissolved(node, kids);
        return;
    }
    case Kind::scroll: {
        if (node.children.empty()) return;
        const auto& d = node.as<detail::ScrollDesc>();
        const bool vertical = contains(d.axes, Axes::vertical);
        const bool horizontal = contains(d.axes, Axes::horizontal);
        // Across the scrolling direction the content is proposed the size the view finally got,
        // not the one proposed to the view, so it may have to be sized again.
        const ProposedSize cp{horizontal ? std::nullopt : std::optional<double>(bounds.size.width),
                              vertical ? std::nullopt : std::optional<double>(bounds.size.height)};
        Node& content = *node.children.front();
        const Size c = sizeThatFits(content, cp);
        auto& scroll = node.rareState();
        scroll.scrollContentSize = c;
        // Pulls the offset back into range when the content or the view has changed size. In a
        // view 300 wide, an offset of 700 into 1000 becomes 200 once the content shrinks to 500,
        // and 0 if the content fits.
        scroll.scrollOffset.x = std::clamp(scroll.scrollOffset.x, 0.0, std::max(0.0, c.width - bounds.size.width));
        scroll.scrollOffset.y = std::clamp(scroll.scrollOffset.y, 0.0, std::max(0.0, c.height - bounds.size.height));
        Point origin{bounds.origin.x - scroll.scrollOffset.x, bounds.origin.y - scroll.scrollOffset.y};
        // An axis that does not scroll ignores the offset and centres the content instead.
        if (!horizontal) origin.x = bounds.origin.x + (bounds.size.width - c.width) / 2;
        if (!vertical) origin.y = bounds.origin.y + (bounds.size.height - c.height) / 2;
        place(content, Rect{origin, c}, cp);
        return;
    }
    case Kind::geometry: {
        // The content depends on the size, which is settled only when placing. It is evaluated
        // again when that size differs from the last one evaluated; a mere change of position does
        // not cause it.
        if (!node.rare || !node.rare->geometryEvaluatedFor || !(*node.rare->geometryEvaluatedFor == bounds.size))
            graph_.evaluateGeometry(node, GeometryProxy{bounds.size, bounds});
        for (auto& c : node.children) {
            const ProposedSize cp{bounds.size.width, bounds.size.height};
            const Size s = sizeThatFits(*c, cp);
            // Content starts at the top left corner and is not aligned or stretched to the bounds.
            place(*c, Rect{bounds.origin, s}, cp);
        }
        return;
    }
    case Kind::custom:
    case Kind::customModifier:
    case Kind::conditional:
        if (!node.children.empty()) place(*node.children.front(), bounds, p);
        return;
    case Kind::modifier: break;
    default: return;
    }

    const auto& m = *node.modifier();
    Node& child = *node.children.front();
    switch (m.mod) {
    case Mod::frame: {
        const auto& f = m.as<detail::FrameModifier>();
        // Has to match the proposal in compute, as the frame was sized from the child's answer to
        // it.
        const ProposedSize cp{f.width ? f.width : p.width, f.height ? f.height : p.height};
        const Size c = sizeThatFits(child, cp);
        place(child, Rect{aligned(c, bounds, f.alignment), c}, cp);
        return;
    }
    case Mod::flexibleFrame: {
        const auto& f = m.as<detail::FlexibleFrameModifier>().frame;
        const ProposedSize cp{flexibleProposal(p.width, f.minWidth, f.idealWidth, f.maxWidth),
                              flexibleProposal(p.height, f.minHeight, f.idealHeight, f.maxHeight)};
        const Size c = sizeThatFits(child, cp);
        place(child, Rect{aligned(c, bounds, f.alignment), c}, cp);
        return;
    }
    case Mod::padding: {
        const EdgeInsets in = paddingInsets(m, e);
        const ProposedSize cp = insetProposal(p, in);
        const Size c = sizeThatFits(child, cp);
        // The insets alone fix the position. The size of the bounds is not consulted.
        place(child, Rect{{bounds.origin.x + in.leading, bounds.origin.y + in.top}, c}, cp);
        return;
    }
    case Mod::background:
    case Mod::overlay: {
        place(child, bounds, p);
        // The attached view is the optional second child. It is proposed the content's final size,
        // and one that comes out larger overhangs according to its alignment.
        if (node.children.size() > 1) {
            Node& attached = *node.children[1];
            const ProposedSize ap{bounds.size.width, bounds.size.height};
            const Size a = sizeThatFits(attached, ap);
            place(attached, Rect{aligned(a, bounds, m.as<detail::AttachedModifier>().alignment), a}, ap);
        }
        return;
    }
    case Mod::fixedSize: {
        const auto& f = m.as<detail::FixedSizeModifier>();
        const ProposedSize cp{f.horizontal ? std::nullopt : p.width, f.vertical ? std::nullopt : p.height};
        // compute reported the child's own size as that of this node, so the bounds are the
        // child's already.
        place(child, bounds, cp);
        return;
    }
    case Mod::aspectRatio: {
        // The ratio is not worked out again: the size chosen before is offered as the proposal.
        const Size c = bounds.size;
        place(child, bounds, ProposedSize{c.width, c.height});
        return;
    }
    default: place(child, bounds, p); return;
    }
}

}  // namespace platform::ui::layout
