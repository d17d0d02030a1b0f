#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "platform/concurrency/Task.h"
#include "platform/ui/observable/Signal.h"
#include "platform/ui/views/View.h"

namespace platform::ui::graph {

class Graph;

// A value that moves from `from` to `to` over an animation; components are whatever the
// property needs (an opacity, RGBA, a rectangle's four numbers).
struct Track {
    std::array<double, 4> from{};
    std::array<double, 4> to{};
    double start = 0;
    Animation animation = Animation::linear(0);
    std::array<double, 4> at(double now) const;
    bool finished(double now) const;
};

// An optional value kept on the heap: for what few nodes have (tracks, editing, tasks), so
// that the many others stay small. Reads like std::optional.
template <class T>
class Boxed {
  public:
    Boxed() = default;
    Boxed(const Boxed&) = delete;
    Boxed& operator=(const Boxed&) = delete;
    Boxed& operator=(T value) {
        if (value_)
            *value_ = std::move(value);
        else
            value_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    Boxed& operator=(std::nullopt_t) {
        value_.reset();
        return *this;
    }
    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() { value_.reset(); }
    bool has_value() const { return bool(value_); }
    explicit operator bool() const { return bool(value_); }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_.get(); }

  private:
    std::unique_ptr<T> value_;
};

// Editing state of a text field while it has focus.
struct EditState {
    std::size_t caret = 0;   // byte offset into the text, on a character boundary
    std::size_t anchor = 0;  // the other end of the selection (== caret: none)
    std::string preedit;     // text the input method is composing at the caret
};

// What the graph keeps for a program's view or modifier: its value, its State storage, and the
// objects it observes.
struct ProgramState {
    std::shared_ptr<const void> instance;
    std::vector<std::shared_ptr<detail::SlotBase>> slots;
    std::shared_ptr<detail::NodeLink> link;
    std::vector<const ObservableObject*> observed;
    std::vector<ScopedConnection> observations;
};

// What the modifiers with actions keep between updates.
struct Actions {
    Boxed<concurrency::Task<void>> task;
    AnyId taskId;
    AnyId watched;  // onChange's and animation(value:)'s last value
    std::uint64_t timer = 0;
};

// One dimension of a proposal in 8 bytes, for what every node keeps of its proposals. Nil is a
// NaN no proposal carries (a proposed NaN is kept as the ordinary one); equal as the optional
// is: nil to nil, a number to an equal number, a NaN to nothing.
class PackedDimension {
  public:
    PackedDimension() = default;
    explicit PackedDimension(std::optional<double> value)
        : bits_(!value ? nilBits
                       : std::bit_cast<std::uint64_t>(std::isnan(*value) ? std::numeric_limits<double>::quiet_NaN() : *value)) {}
    std::optional<double> value() const {
        if (bits_ == nilBits) return std::nullopt;
        return std::bit_cast<double>(bits_);
    }
    friend bool operator==(PackedDimension a, PackedDimension b) {
        return std::bit_cast<double>(a.bits_) == std::bit_cast<double>(b.bits_) || (a.bits_ == nilBits && b.bits_ == nilBits);
    }

  private:
    static constexpr std::uint64_t nilBits = 0x7ffc'0000'0000'0001;  // a quiet NaN with a payload
    std::uint64_t bits_ = nilBits;
};

struct PackedProposal {
    PackedDimension width;
    PackedDimension height;
    PackedProposal() = default;
    explicit PackedProposal(const ProposedSize& p) : width(p.width), height(p.height) {}
    ProposedSize unpacked() const { return {width.value(), height.value()}; }
    friend bool operator==(const PackedProposal&, const PackedProposal&) = default;
};

struct Node;

// The animations of a node that has had one: the tracks of its animatable properties, and its
// place in the graph's list of nodes with tracks.
struct Tracks {
    std::optional<Track> frame, opacity, color, offset, scale;
    std::optional<Track> transition;  // 0 → 1 inserted, 1 → 0 removed
    std::size_t animatingIndex = 0;
};

// What only a few kinds of node use: a text field's (or selected text's) editing, a popover's
// content while shown, a geometry reader's last size, a scroll view's offset and content, and
// the place of a hovered node in the graph's list.
struct Rare {
    std::optional<EditState> editing;
    std::unique_ptr<Node> presented;
    std::optional<Size> geometryEvaluatedFor;
    Point scrollOffset;
    Size scrollContentSize;
    std::size_t hoveringIndex = 0;
};

// Views that may dissolve into their parent's layout (a group, a for-each, a branch or program's
// view of several): layout reaches what is below them from above and never lays them out.
inline bool mayDissolve(detail::Kind kind) {
    switch (kind) {
    case detail::Kind::group:
    case detail::Kind::forEach:
    case detail::Kind::conditional:
    case detail::Kind::custom:
    case detail::Kind::customModifier: return true;
    default: return false;
    }
}

// One resolved view in the graph: its description, environment, children and everything that
// lives as long as its identity (state, tasks, hover, scrolling, editing, animations).
struct Node {
    // Most nodes (modifiers, programs' views) have one child: it is kept in the node.
    static constexpr std::size_t inlineChildren = 1;
    using Children = boost::container::small_vector<std::unique_ptr<Node>, inlineChildren>;

    // First what tearing down a removed subtree reads of each of its thousands of nodes
    // (children, the lists it may be in, what only a few nodes have) in one cache line, and
    // the way up right after it.
    Children children;
    // What few nodes have, on the heap: programs' views and modifiers (a few nodes of a row),
    // modifiers with actions (task, onChange, animation(value:), onReceive), the rare rest.
    Boxed<ProgramState> program;
    Boxed<Actions> actions;
    Boxed<Rare> rare;
    detail::Kind kind_ = detail::Kind::empty;  // desc's, kept here to spare a visit to desc
    detail::Mod mod_ = detail::Mod::frame;     // for modifiers
    bool flatValid : 1 = false;
    bool priorityValid : 1 = false;
    bool placed : 1 = false;
    bool placeValid : 1 = false;  // its subtree is placed for frame/placedProposal and unchanged since
    bool dirty : 1 = false;
    bool queued : 1 = false;  // listed in the graph's dirty list (possibly no longer dirty)
    bool hasId : 1 = false;
    bool hovering : 1 = false;  // set through Graph::setHovering, which lists it
    bool pressed : 1 = false;
    bool appeared : 1 = false;
    bool departing : 1 = false;
    bool listedAnimating : 1 = false;  // in the graph's list of nodes with tracks
    bool listedTouched : 1 = false;    // in the graph's list of nodes with an update animation
    bool listedPopover : 1 = false;
    // Taken out of the tree by an update and waiting, with its subtree, to be torn down and
    // freed after the frame: what is below it acts no more. Read on the way up from a node.
    bool removed : 1 = false;
    // A program's view off the screen whose body waits until layout brings it on the screen or
    // the frame is built (Graph::runDeferredOnScreen, Graph::flushDeferred); `adoptDeferred`:
    // with a new value to take first.
    bool deferred : 1 = false;
    bool adoptDeferred : 1 = false;
    // The update that last touched it had an animation (updateAnimation()).
    bool hasUpdateAnimation : 1 = false;
    Node* parent = nullptr;

    // Then what layout and painting read on every visit.
    std::shared_ptr<const detail::ViewDesc> desc;
    std::shared_ptr<const EnvironmentValues> env;
    Boxed<Tracks> tracks;
    // Where layout put it, in root coordinates, less the pendingShift of its ancestors: read it
    // through frameInRoot() unless the way down to it was settled.
    Rect frame;
    // What the frames below it still lack of its moves. A subtree that only moved (a row below
    // rows that went) moves in one write here, and its nodes follow when layout, painting or
    // hit testing comes down to them: the rows that move off the screen are never visited.
    Point pendingShift;
    PackedProposal placedOffered;  // what it was offered when placed (placedProposal())
    std::uint8_t cacheCount = 0;  // entries of `cache` in use
    std::uint8_t cacheNext = 0;   // the one replaced next
    bool stackMemoValid = false;
    int depth = 0;
    // Layout: a few recent proposals and the sizes chosen for them.
    struct CacheEntry {
        PackedProposal proposal;
        Size size;
    };
    std::array<CacheEntry, 4> cache{};
    std::vector<Node*> flat;  // the children a stack lays out, groups dissolved
    // Layout's: a text's measuring entry until it changes, a stack's last distribution.
    std::shared_ptr<void> memo;
    double priority = 0;  // layoutPriority, looked up once per change
    // What painted nodes and animated updates keep, off the node: most of a list is neither.
    Boxed<RGBA> lastColor;  // painted last, to animate a change from
    Boxed<Animation> updateAnimationValue;  // kept once made: an animated update touches thousands

    // Then what evaluation keeps.
    // The outermost of the environment modifiers around it (folded into `env`); the others
    // are its content's, down to this node's own description.
    std::shared_ptr<const detail::ViewDesc> folded;
    // Identity among the siblings.
    const std::type_info* type = nullptr;
    AnyId id;
    std::uint32_t index = 0;
    // Its places in the graph's lists, so that it leaves them in O(1).
    std::uint32_t dirtyIndex = 0;
    std::uint32_t touchedIndex = 0;
    std::uint32_t deferredIndex = 0;

    // Sets the description, and the kind and modifier kept from it.
    void setDesc(std::shared_ptr<const detail::ViewDesc> d) {
        desc = std::move(d);
        kind_ = desc->kind;
        if (kind_ == detail::Kind::modifier) mod_ = static_cast<const detail::ModifierDesc&>(*desc).mod;
    }
    detail::Kind kind() const { return kind_; }
    template <class D>
    const D& as() const {
        return static_cast<const D&>(*desc);
    }
    const detail::ModifierDesc* modifier() const {
        return kind_ == detail::Kind::modifier ? static_cast<const detail::ModifierDesc*>(desc.get()) : nullptr;
    }
    bool isModifier(detail::Mod mod) const { return kind_ == detail::Kind::modifier && mod_ == mod; }
    std::string typeName() const { return desc->typeName(); }
    // The environment modifiers folded into it, outermost first.
    std::vector<const detail::ModifierDesc*> foldedModifiers() const;
    ProgramState& programState() { return program ? *program : program.emplace(); }
    Actions& actionState() { return actions ? *actions : actions.emplace(); }
    Rare& rareState() { return rare ? *rare : rare.emplace(); }
    Tracks& trackState() { return tracks ? *tracks : tracks.emplace(); }

    ProposedSize placedProposal() const { return placedOffered.unpacked(); }
    std::optional<Animation> updateAnimation() const {
        return hasUpdateAnimation ? std::optional<Animation>(*updateAnimationValue) : std::nullopt;
    }
    void setUpdateAnimation(const std::optional<Animation>& animation) {
        hasUpdateAnimation = animation.has_value();
        if (animation) updateAnimationValue = *animation;
    }
    // A property's track, if it has one that is still running at `now`.
    const Track* runningTrack(std::optional<Track> Tracks::*which, double now) const {
        if (!tracks) return nullptr;
        const auto& t = (*tracks).*which;
        return t && !t->finished(now) ? &*t : nullptr;
    }
    // Gives the children their share of pendingShift, and through the views that dissolve into
    // their parent's layout (groups, for-each, programs' views), which layout reaches from above.
    void settleShift() {
        if (pendingShift.x == 0 && pendingShift.y == 0) return;
        const Point s = std::exchange(pendingShift, Point{});
        for (auto& child : children) {
            Node& c = *child;
            // What its place did not place stays where it was, as a move leaves it.
            if (!c.placed) continue;
            c.frame.origin.x += s.x;
            c.frame.origin.y += s.y;
            c.pendingShift.x += s.x;
            c.pendingShift.y += s.y;
            if (mayDissolve(c.kind_)) c.settleShift();
        }
    }
    // A point in the frames of its children, which lack its pendingShift.
    Point toChildren(Point p) const { return {p.x - pendingShift.x, p.y - pendingShift.y}; }
    // Its frame with what its ancestors still owe it.
    Rect frameInRoot() const {
        Rect f = frame;
        for (const Node* a = parent; a; a = a->parent) {
            f.origin.x += a->pendingShift.x;
            f.origin.y += a->pendingShift.y;
        }
        return f;
    }
    EditState* editing() const { return rare && rare->editing ? &*rare->editing : nullptr; }
    void setEditing(std::optional<EditState> state) {
        if (state)
            rareState().editing = std::move(*state);
        else if (rare)
            rare->editing.reset();
    }
    Node* presented() const { return rare ? rare->presented.get() : nullptr; }
    Point scrollOffset() const { return rare ? rare->scrollOffset : Point{}; }
    Size scrollContentSize() const { return rare ? rare->scrollContentSize : Size{}; }
};

}  // namespace platform::ui::graph
