#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// One resolved view in the graph: its description, environment, children and everything that
// lives as long as its identity (state, tasks, hover, scrolling, editing, animations).
struct Node {
    // First what tearing down a removed subtree reads of each of its thousands of nodes
    // (children, the lists it may be in, what only a few nodes have), to share cache lines.
    std::vector<std::unique_ptr<Node>> children;
    // What few nodes have, on the heap: programs' views and modifiers (a few nodes of a row),
    // modifiers with actions (task, onChange, animation(value:), onReceive), a popover's
    // content while shown.
    Boxed<ProgramState> program;
    Boxed<Actions> actions;
    std::unique_ptr<Node> presented;
    detail::Kind kind_ = detail::Kind::empty;  // desc's, kept here to spare a visit to desc
    detail::Mod mod_ = detail::Mod::frame;     // for modifiers
    bool flatValid = false;
    bool priorityValid = false;
    bool placed = false;
    bool placeValid = false;  // its subtree is placed for frame/placedProposal and unchanged since
    bool dirty = false;
    bool queued = false;  // listed in the graph's dirty list (possibly no longer dirty)
    bool hasId = false;
    bool hovering = false;  // set through Graph::setHovering, which lists it
    bool pressed = false;
    bool appeared = false;
    bool departing = false;
    bool listedAnimating = false;  // in the graph's list of nodes with tracks
    bool listedTouched = false;    // in the graph's list of nodes with an update animation
    bool listedPopover = false;

    // Then what layout and painting read on every visit.
    Node* parent = nullptr;
    std::shared_ptr<const detail::ViewDesc> desc;
    std::shared_ptr<const EnvironmentValues> env;
    Boxed<EditState> editing;
    Boxed<Track> frameTrack;
    Boxed<Track> opacityTrack;
    Boxed<Track> colorTrack;
    Boxed<Track> offsetTrack;
    Boxed<Track> scaleTrack;
    Boxed<Track> transitionTrack;  // 0 → 1 inserted, 1 → 0 removed
    int cacheCount = 0;
    int cacheNext = 0;
    std::size_t dirtyIndex = 0;  // its place there, so that a node torn down leaves it in O(1)
    double priority = 0;  // layoutPriority, looked up once per change

    // Layout: a few recent proposals and the sizes chosen for them.
    struct CacheEntry {
        ProposedSize proposal;
        Size size;
    };
    std::array<CacheEntry, 4> cache{};
    Rect frame;                   // where layout put it, in root coordinates
    ProposedSize placedProposal;  // what it was offered when placed
    std::vector<Node*> flat;      // the children a stack lays out, groups dissolved
    std::shared_ptr<void> textMemo;  // a text's measuring entry (layout's), until it changes
    std::shared_ptr<void> stackMemo;  // a stack's last distribution (layout's)
    bool stackMemoValid = false;

    Graph* graph = nullptr;
    int depth = 0;
    // The outermost of the environment modifiers around it (folded into `env`); the others
    // are its content's, down to this node's own description.
    std::shared_ptr<const detail::ViewDesc> folded;

    // Identity among the siblings.
    const std::type_info* type = nullptr;
    std::size_t index = 0;
    AnyId id;

    std::optional<Size> geometryEvaluatedFor;

    // Interaction.
    std::size_t hoveringIndex = 0;
    Point scrollOffset;
    Size scrollContentSize;

    // Animation.
    std::optional<Animation> updateAnimation;  // of the update that last touched this node
    std::optional<RGBA> lastColor;
    std::size_t animatingIndex = 0;  // its place in the graph's lists, so it leaves them in O(1)
    std::size_t touchedIndex = 0;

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
};

}  // namespace platform::ui::graph
