#include "platform/ui/graph/Graph.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include <boost/asio/post.hpp>

#include "platform/concurrency/Runtime.h"

namespace platform::ui::graph {

using detail::Kind;
using detail::Mod;

std::array<double, 4> Track::at(double now) const {
    const double p = animation.progress(now - start);
    std::array<double, 4> v{};
    for (int i = 0; i < 4; ++i) v[i] = from[i] + (to[i] - from[i]) * p;
    return v;
}

bool Track::finished(double now) const {
    return now - start >= animation.duration() + animation.delaySeconds();
}

namespace {
thread_local int evaluationDepth = 0;

// Whether a node is of this view's type (the same modifier).
bool sameType(const Node& n, const detail::ViewDesc& d) {
    if (n.kind() != d.kind) return false;
    // Modifiers share one description type: a different modifier is a different view.
    if (n.kind() == Kind::modifier) return n.mod_ == static_cast<const detail::ModifierDesc&>(d).mod;
    // Each built-in kind has one description type; only programs' views and modifiers have more.
    if (n.kind() != Kind::custom && n.kind() != Kind::customModifier) return true;
    return n.type == &d.identityType() || *n.type == d.identityType();
}

// Whether a node stands for this view at this place: the same type of view, and the same
// explicit id (`id`, if any) or position.
bool sameIdentity(const Node& n, const detail::ViewDesc& d, const AnyId* id, std::size_t index) {
    if (n.hasId != (id != nullptr)) return false;
    if (id ? !(n.id == *id) : n.index != index) return false;
    return sameType(n, d);
}

const AnyId noId;

// The transition a removed or inserted view carries on its own chain of modifiers.
const detail::TransitionModifier* transitionOf(const Node& node) {
    const Node* n = &node;
    while (n) {
        const auto* m = n->modifier();
        if (!m) return nullptr;
        if (m->mod == Mod::transition) return &m->as<detail::TransitionModifier>();
        n = n->children.empty() ? nullptr : n->children.front().get();
    }
    return nullptr;
}
}  // namespace

namespace {

// Lists whose order does not matter: a node goes in at the end and leaves by taking the last
// one's place, so tearing down thousands of rows never scans a list per node.
// `place(node)` is the node's record of where it stands in the list.
template <class Place>
void listAdd(std::vector<Node*>& list, Node& node, Place place) {
    place(node) = std::remove_reference_t<decltype(place(node))>(list.size());
    list.push_back(&node);
}

template <class Place>
void listRemove(std::vector<Node*>& list, Node& node, Place place) {
    const std::size_t at = place(node);
    Node* last = list.back();
    list[at] = last;
    place(*last) = std::remove_reference_t<decltype(place(node))>(at);
    list.pop_back();
}

std::uint32_t& touchedPlace(Node& n) { return n.touchedIndex; }
std::uint32_t& deferredPlace(Node& n) { return n.deferredIndex; }
std::size_t& animatingPlace(Node& n) { return n.tracks->animatingIndex; }
std::size_t& hoveringPlace(Node& n) { return n.rare->hoveringIndex; }

}  // namespace

std::vector<const detail::ModifierDesc*> Node::foldedModifiers() const {
    std::vector<const detail::ModifierDesc*> out;
    for (const detail::ViewDesc* d = folded.get(); d && d != desc.get();) {
        const auto& m = static_cast<const detail::ModifierDesc&>(*d);
        out.push_back(&m);
        d = m.content.desc().get();
    }
    return out;
}

Graph::Graph(View root, std::shared_ptr<Clock> clock, EnvironmentValues environment)
    : clock_(clock ? std::move(clock) : std::make_shared<RealClock>()),
      environment_(std::make_shared<const EnvironmentValues>(std::move(environment))),
      rootView_(std::move(root)),
      alive_(std::make_shared<bool>(true)) {
    ChildSpec spec{&rootView_};
    foldEnvironment(spec);
    root_ = makeNode(nullptr, spec, environment_, 0);
    finishChange();
}

Graph::~Graph() {
    *alive_ = false;
    onInvalidate_ = nullptr;
    if (root_) teardown(*root_);
    for (auto& d : departing_) teardown(*d);
    for (auto& r : released_)
        if (r->removed) teardown(*r);
}

void Graph::setEnvironment(EnvironmentValues environment) {
    environment_ = std::make_shared<const EnvironmentValues>(std::move(environment));
    ChildSpec spec{&rootView_};
    foldEnvironment(spec);
    updateNode(*root_, *spec.view, environmentOf(spec, environment_, root_.get()), spec.folded);
    finishChange();
}

void Graph::setRoot(View root) {
    rootView_ = std::move(root);
    ChildSpec spec{&rootView_};
    foldEnvironment(spec);
    if (!sameIdentity(*root_, *spec.view->desc(), nullptr, 0)) {
        teardown(*root_);
        root_ = makeNode(nullptr, spec, environment_, 0);
    } else {
        updateNode(*root_, *spec.view, environmentOf(spec, environment_, root_.get()), spec.folded);
    }
    finishChange();
}

void Graph::invalidateLayout(Node& node) {
    for (Node* n = &node; n; n = n->parent) {
        // Everything above a node an earlier walk invalidated is invalid too. Views that may
        // dissolve into their parent's layout are never laid out themselves, so they look
        // invalid while what is above them is not: the walk goes on past them.
        if (n != &node && !mayDissolve(n->kind()) && n->cacheCount == 0 && !n->flatValid && !n->placeValid) break;
        n->cacheCount = 0;
        n->cacheNext = 0;
        n->flatValid = false;
        n->placeValid = false;
        n->priorityValid = false;
        n->stackMemoValid = false;
    }
}

void Graph::foldEnvironment(ChildSpec& spec) {
    auto isEnvironment = [](const View& v) {
        return v.desc()->kind == Kind::modifier &&
               static_cast<const detail::ModifierDesc&>(*v.desc()).mod == Mod::environment;
    };
    if (!isEnvironment(*spec.view)) return;
    spec.folded = spec.view;
    while (isEnvironment(*spec.view)) spec.view = &static_cast<const detail::ModifierDesc&>(*spec.view->desc()).content;
}

std::shared_ptr<const EnvironmentValues> Graph::environmentOf(const ChildSpec& spec,
                                                              const std::shared_ptr<const EnvironmentValues>& parent,
                                                              const Node* existing) {
    if (!spec.folded) return parent;
    EnvironmentValues values = *parent;
    for (const View* v = spec.folded; v != spec.view;) {
        const auto& m = static_cast<const detail::EnvironmentModifier&>(*v->desc());
        m.apply(values);
        v = &m.content;
    }
    // Re-evaluated rows fold the same modifiers again: no new environment for the same values.
    if (existing && existing->env && sameValues(values, *existing->env)) return existing->env;
    // Nothing tells environments apart but their values: an equal one made recently is shared.
    const std::size_t count = recentEnvironments_.size();
    for (std::size_t i = 1; i <= count; ++i) {
        const auto& recent = recentEnvironments_[(recentNext_ + count - i) % count];
        if (!recent) break;
        if (sameValues(values, *recent)) return recent;
    }
    auto made = std::make_shared<const EnvironmentValues>(std::move(values));
    // Custom values are never compared equal: kept here, they would only outlive their views.
    if (made->custom.empty()) {
        recentEnvironments_[recentNext_] = made;
        recentNext_ = (recentNext_ + 1) % count;
    }
    return made;
}

std::unique_ptr<Node> Graph::makeNode(Node* parent, const ChildSpec& spec,
                                      const std::shared_ptr<const EnvironmentValues>& env, std::size_t index) {
    const View& view = *spec.view;
    // Every member has its initialiser: no zeroing of the whole node first.
    std::unique_ptr<Node> node(new Node);
    node->parent = parent;
    node->depth = parent ? parent->depth + 1 : 0;
    node->type = &view.desc()->identityType();
    node->index = std::uint32_t(index);
    if (spec.id) node->id = *spec.id;
    node->hasId = spec.id != nullptr;
    const Kind kind = view.desc()->kind;
    if (kind == Kind::custom || kind == Kind::customModifier) {
        auto& link = node->programState().link;
        link = std::make_shared<detail::NodeLink>();
        Node* raw = node.get();
        link->invalidate = [this, raw](const Transaction& t) { invalidate(raw, t); };
    }
    if (activeAnimation_ && parent && creating_ == 0) {
        // Inserted in an animated change: comes in by its transition (opacity by default).
        node->trackState().transition = Track{{0, 0, 0, 0}, {1, 0, 0, 0}, clock_->now(), *activeAnimation_};
        noteAnimating(*node);
    }
    ++creating_;
    try {
        std::shared_ptr<const EnvironmentValues> own;
        updateNode(*node, view, spec.folded ? (own = environmentOf(spec, env, nullptr)) : env, spec.folded);
    } catch (...) {
        --creating_;
        throw;
    }
    --creating_;
    return node;
}

void Graph::adopt(Node& node) {
    node.adoptDeferred = false;
    auto& program = node.programState();
    detail::Adoption adoption(program.slots, program.link);
    if (node.kind() == Kind::custom) {
        detail::Adoption::Scope scope(&adoption);
        program.instance = static_cast<const detail::CustomDescBase&>(*node.desc).instantiate();
    } else {
        detail::Adoption::Scope scope(&adoption);
        program.instance = static_cast<const detail::CustomModifierDescBase&>(*node.desc).instantiate();
    }
    adoption.dropUnused();
    subscribe(node, adoption.observed());
    program.link->environment = node.env.get();
}

void Graph::subscribe(Node& node, const std::vector<std::shared_ptr<ObservableObject>>& objects) {
    auto& program = node.programState();
    bool same = objects.size() == program.observed.size();
    for (std::size_t i = 0; same && i < objects.size(); ++i) same = objects[i].get() == program.observed[i];
    if (same) return;
    program.observations.clear();
    program.observed.clear();
    for (const auto& object : objects) {
        program.observed.push_back(object.get());
        std::weak_ptr<detail::NodeLink> link = program.link;
        program.observations.emplace_back(object->objectWillChange().connect([link] {
            if (const auto l = link.lock(); l && l->invalidate) l->invalidate(currentTransaction());
        }));
    }
}

void Graph::runBody(Node& node) {
    if (node.deferred) undefer(node);
    node.dirty = false;
    ++bodyEvaluations_;
    ++evaluationDepth;
    View body;
    try {
        if (node.kind() == Kind::custom) {
            body = static_cast<const detail::CustomDescBase&>(*node.desc).body(node.program->instance.get());
        } else {
            const auto& m = static_cast<const detail::CustomModifierDescBase&>(*node.desc);
            body = m.body(node.program->instance.get(), m.content);
        }
    } catch (...) {
        --evaluationDepth;
        throw;
    }
    --evaluationDepth;
    updateOnlyChild(node, body, node.env);
}

namespace {

bool sameShaping(const Text::Run& a, const Text::Run& b) {
    return a.font == b.font && a.weight == b.weight && a.bold == b.bold && a.italic == b.italic;
}

// The same characters in the same fonts: colours are applied when painting, and a text cut
// into other runs (a search term marked in it) measures as it did. The first run's font
// counts even when empty, as it gives an empty text its height.
bool sameTextLayout(const Text& x, const Text& y) {
    const auto& a = x.runs();
    const auto& b = y.runs();
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    if (!sameShaping(a.front(), b.front())) return false;
    std::size_t i = 0, j = 0, at = 0, bt = 0;
    for (;;) {
        while (i < a.size() && at == a[i].string.size()) ++i, at = 0;
        while (j < b.size() && bt == b[j].string.size()) ++j, bt = 0;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (!sameShaping(a[i], b[j])) return false;
        const std::size_t n = std::min(a[i].string.size() - at, b[j].string.size() - bt);
        if (a[i].string.compare(at, n, b[j].string, bt, n) != 0) return false;
        at += n;
        bt += n;
    }
}

bool sameFlexibleFrame(const FlexibleFrame& a, const FlexibleFrame& b) {
    return a.minWidth == b.minWidth && a.idealWidth == b.idealWidth && a.maxWidth == b.maxWidth &&
           a.minHeight == b.minHeight && a.idealHeight == b.idealHeight && a.maxHeight == b.maxHeight &&
           a.alignment == b.alignment;
}

// Whether a node described by `b` instead of `a` (same kind of view, same environment) sizes and
// places its children as before: what layout reads of the description is equal. Children are
// compared on their own; text fields always count as changed. A geometry reader's
// size is its proposal's whatever its content, which is built again where it is placed.
bool sameLayout(const detail::ViewDesc& a, const detail::ViewDesc& b) {
    if (&a == &b) return true;
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case Kind::empty:
    case Kind::custom:
    case Kind::customModifier:
    case Kind::group:
    case Kind::conditional:
    case Kind::forEach:
    case Kind::button:
    case Kind::link:
    case Kind::shape:
    case Kind::color:
    case Kind::divider:
    case Kind::geometry: return true;
    case Kind::stack: {
        const auto& x = static_cast<const detail::StackDesc&>(a);
        const auto& y = static_cast<const detail::StackDesc&>(b);
        return x.axis == y.axis && x.hAlignment == y.hAlignment && x.vAlignment == y.vAlignment && x.spacing == y.spacing;
    }
    case Kind::zstack:
        return static_cast<const detail::ZStackDesc&>(a).alignment == static_cast<const detail::ZStackDesc&>(b).alignment;
    case Kind::scroll: {
        const auto& x = static_cast<const detail::ScrollDesc&>(a);
        const auto& y = static_cast<const detail::ScrollDesc&>(b);
        return x.axes == y.axes && x.showsIndicators == y.showsIndicators;
    }
    case Kind::text:
        return sameTextLayout(static_cast<const detail::TextDesc&>(a).text, static_cast<const detail::TextDesc&>(b).text);
    case Kind::spacer:
        return static_cast<const detail::SpacerDesc&>(a).minLength == static_cast<const detail::SpacerDesc&>(b).minLength;
    case Kind::progress:
        return static_cast<const detail::ProgressDesc&>(a).value.has_value() ==
               static_cast<const detail::ProgressDesc&>(b).value.has_value();
    case Kind::image: {
        const Image& x = static_cast<const detail::ImageDesc&>(a).image;
        const Image& y = static_cast<const detail::ImageDesc&>(b).image;
        if (x.isResizable() != y.isResizable()) return false;
        if (x.systemSymbol() && y.systemSymbol()) return *x.systemSymbol() == *y.systemSymbol();
        if (x.asset() && y.asset()) return *x.asset() == *y.asset();
        return false;
    }
    case Kind::modifier: {
        const auto& x = static_cast<const detail::ModifierDesc&>(a);
        const auto& y = static_cast<const detail::ModifierDesc&>(b);
        if (x.mod != y.mod) return false;
        // Both are of the same kind: the same payload type.
        switch (x.mod) {
        case Mod::frame: {
            const auto &f = x.as<detail::FrameModifier>(), &g = y.as<detail::FrameModifier>();
            return f.width == g.width && f.height == g.height && f.alignment == g.alignment;
        }
        case Mod::flexibleFrame:
            return sameFlexibleFrame(x.as<detail::FlexibleFrameModifier>().frame,
                                     y.as<detail::FlexibleFrameModifier>().frame);
        case Mod::padding: {
            const auto &f = x.as<detail::PaddingModifier>(), &g = y.as<detail::PaddingModifier>();
            return f.insets == g.insets && f.edges == g.edges;
        }
        case Mod::fixedSize: {
            const auto &f = x.as<detail::FixedSizeModifier>(), &g = y.as<detail::FixedSizeModifier>();
            return f.horizontal == g.horizontal && f.vertical == g.vertical;
        }
        case Mod::layoutPriority: return x.as<detail::NumberModifier>().number == y.as<detail::NumberModifier>().number;
        case Mod::aspectRatio: {
            const auto &f = x.as<detail::AspectRatioModifier>(), &g = y.as<detail::AspectRatioModifier>();
            return f.contentMode == g.contentMode && f.ratio == g.ratio;
        }
        case Mod::background:
        case Mod::overlay:
            return x.as<detail::AttachedModifier>().alignment == y.as<detail::AttachedModifier>().alignment;
        default: return true;  // layout passes through them
        }
    }
    default: return false;
    }
}

// Only where a reader is placed matters to its content: its size is its proposal's. The whole
// chain up, as a reader whose content was built in place is left invalid below valid parents.
void invalidatePlacement(Node& node) {
    for (Node* n = &node; n; n = n->parent) n->placeValid = false;
}

}  // namespace

void Graph::updateNode(Node& node, const View& view, const std::shared_ptr<const EnvironmentValues>& given,
                       const View* folded) {
    // Environment modifiers make a new environment on every evaluation; an equal one keeps the
    // node's, so that its subtree sees the same environment and the checks below stay cheap.
    const bool sameEnv = node.env && (given == node.env || sameValues(*given, *node.env));
    // A program's view equal to the one it had, under the same environment and with no change
    // of its own state or objects pending, would make the same body: its subtree stays as it
    // is, and so does its layout.
    if (node.kind() == Kind::custom && view.desc()->kind == Kind::custom && !node.dirty && sameEnv &&
        static_cast<const detail::CustomDescBase&>(*view.desc())
            .sameValue(static_cast<const detail::CustomDescBase&>(*node.desc))) {
        node.setDesc(view.desc());
        node.folded = folded ? folded->desc() : nullptr;
        return;
    }
    const auto previous = std::move(node.desc);
    node.setDesc(view.desc());
    if (!sameEnv) node.env = given;
    node.folded = folded ? folded->desc() : nullptr;
    if (node.kind() == Kind::text) node.memo.reset();  // a stack's is kept: it checks its own validity
    node.setUpdateAnimation(activeAnimation_);
    if (activeAnimation_ && !node.listedTouched) {
        node.listedTouched = true;
        listAdd(touched_, node, touchedPlace);
    }
    // A body run again rebuilds every description below it, mostly equal to what was there: the
    // layout of what did not change is kept (a child that changed invalidates up through here).
    if (!previous || !sameEnv || !sameLayout(*previous, *node.desc)) {
        invalidateLayout(node);
    } else if (node.kind() == Kind::geometry) {
        invalidatePlacement(node);
    }
    const auto& e = node.env;

    switch (node.kind()) {
    case Kind::custom:
        if (mayDefer(node)) {
            defer(node);
            node.adoptDeferred = true;
            break;
        }
        adopt(node);
        runBody(node);
        break;
    case Kind::customModifier:
        adopt(node);
        runBody(node);
        break;
    case Kind::button: {
        // A prominent button's label is white on the tint; the label's own styles still win.
        std::shared_ptr<const EnvironmentValues> changed;
        if (e->buttonStyle == ButtonStyle::borderedProminent) {
            auto values = std::make_shared<EnvironmentValues>(*e);
            values->foregroundStyle = ShapeStyle(Color::white);
            changed = std::move(values);
        }
        updateOnlyChild(node, node.as<detail::ButtonDesc>().label, changed ? changed : e);
        break;
    }
    case Kind::link: {
        // Links are drawn in the link colour unless a foreground style is set around them.
        std::shared_ptr<const EnvironmentValues> changed;
        if (!e->foregroundStyle) {
            auto values = std::make_shared<EnvironmentValues>(*e);
            values->foregroundStyle = ShapeStyle(Color(SystemColor::link));
            changed = std::move(values);
        }
        updateOnlyChild(node, node.as<detail::LinkDesc>().label, changed ? changed : e);
        break;
    }
    case Kind::stack:
        updateChildViews(node, node.as<detail::StackDesc>().children, nullptr, e);
        break;
    case Kind::zstack:
        updateChildViews(node, node.as<detail::ZStackDesc>().children, nullptr, e);
        break;
    case Kind::group:
        updateChildViews(node, node.as<detail::GroupDesc>().children, nullptr, e);
        break;
    case Kind::conditional: {
        const auto& d = node.as<detail::ConditionalDesc>();
        const AnyId branch(d.branch);
        updateOnlyChild(node, d.content, e, &branch);
        break;
    }
    case Kind::forEach: {
        const auto& d = node.as<detail::ForEachDesc>();
        updateChildViews(node, d.children, &d.ids, e);
        break;
    }
    case Kind::scroll:
        updateOnlyChild(node, node.as<detail::ScrollDesc>().content, e);
        break;
    case Kind::geometry:
        // Layout evaluates the new content for its size, unless the reader was made again from
        // equal inputs under the same environment.
        if (node.rare && (!previous || !sameEnv || previous->kind != Kind::geometry ||
                          !node.as<detail::GeometryDesc>().sameInputs(static_cast<const detail::GeometryDesc&>(*previous))))
            node.rare->geometryEvaluatedFor.reset();
        break;
    case Kind::textField:
        break;
    case Kind::modifier: {
        const auto& m = *node.modifier();
        switch (m.mod) {
        case Mod::environment: {
            auto changed = std::make_shared<EnvironmentValues>(*e);
            m.as<detail::EnvironmentModifier>().apply(*changed);
            const std::shared_ptr<const EnvironmentValues> values = std::move(changed);
            updateOnlyChild(node, m.content, values);
            break;
        }
        case Mod::id:
            updateOnlyChild(node, m.content, e, &m.as<detail::IdentityModifier>().identity);
            break;
        case Mod::background:
        case Mod::overlay: {
            ChildSpec specs[2] = {ChildSpec{&m.content}, ChildSpec{&m.as<detail::AttachedModifier>().attached}};
            updateChildren(node, specs, 2, e);
            break;
        }
        case Mod::animation: {
            const auto& a = m.as<detail::AnimationModifier>();
            AnyId& watched = node.actionState().watched;
            const bool changedValue = previous && !(watched == a.identity);
            watched = a.identity;
            const auto saved = activeAnimation_;
            if (changedValue) activeAnimation_ = a.animation;
            updateOnlyChild(node, m.content, e);
            activeAnimation_ = saved;
            break;
        }
        default:
            updateOnlyChild(node, m.content, e);
            break;
        }
        // Animatable modifier values move from what is on screen to the new value.
        if (previous && (m.mod == Mod::opacity || m.mod == Mod::offset || m.mod == Mod::scale)) {
            // A popover's content may have been another kind of view: only these have numbers.
            const auto numbers = [](const detail::ViewDesc& d) -> std::array<double, 2> {
                if (d.kind != Kind::modifier) return {0, 0};
                const auto& before = static_cast<const detail::ModifierDesc&>(d);
                switch (before.mod) {
                case Mod::layoutPriority:
                case Mod::opacity:
                case Mod::offset:
                case Mod::scale: {
                    const auto& n = before.as<detail::NumberModifier>();
                    return {n.number, n.number2};
                }
                default: return {0, 0};
                }
            };
            const auto [number, number2] = numbers(m);
            const auto [was, was2] = numbers(*previous);
            const auto which = m.mod == Mod::opacity  ? &Tracks::opacity
                               : m.mod == Mod::offset ? &Tracks::offset
                                                      : &Tracks::scale;
            const std::array<double, 4> to{number, number2, 0, 0};
            if (was != number || was2 != number2) {
                if (activeAnimation_) {
                    const double now = clock_->now();
                    std::array<double, 4> from{was, was2, 0, 0};
                    if (const Track* running = node.runningTrack(which, now)) from = running->at(now);
                    node.trackState().*which = Track{from, to, now, *activeAnimation_};
                    noteAnimating(node);
                } else if (node.tracks) {
                    ((*node.tracks).*which).reset();
                }
            }
        }
        if (m.mod == Mod::popover) {
            const auto& p = m.as<detail::PopoverModifier>();
            if (p.presented.get()) {
                View content = p.makeContent ? p.makeContent() : View();
                Node* presented = node.presented();
                if (!presented || presented->type != &content.desc()->identityType()) {
                    if (presented) teardown(*presented);
                    ChildSpec spec{&content};
                    foldEnvironment(spec);
                    auto made = makeNode(nullptr, spec, e, 0);
                    made->parent = nullptr;
                    node.rareState().presented = std::move(made);
                    if (!node.listedPopover) {
                        node.listedPopover = true;
                        popovers_.push_back(&node);
                    }
                } else {
                    updateNode(*presented, content, e);
                }
            } else if (Node* presented = node.presented()) {
                teardown(*presented);
                node.rare->presented.reset();
                node.listedPopover = false;
                std::erase(popovers_, &node);
            }
        }
        if (!previous || previous.get() != node.desc.get()) {
            Node* raw = &node;
            if (!previous) {
                if (m.mod == Mod::appear) {
                    if (const auto& action = m.as<detail::ActionModifier>().action) after([action] { action(); });
                }
                if (m.mod == Mod::task) after([this, raw] { startTask(*raw); });
                if (m.mod == Mod::receive) startTimer(node);
                if (m.mod == Mod::change) node.actionState().watched = m.as<detail::ChangeModifier>().identity;
            } else if (m.mod == Mod::task &&
                       !((node.actions ? node.actions->taskId : noId) == m.as<detail::TaskModifier>().identity)) {
                after([this, raw] { startTask(*raw); });
            } else if (m.mod == Mod::change && !(node.actionState().watched == m.as<detail::ChangeModifier>().identity)) {
                const auto& c = m.as<detail::ChangeModifier>();
                node.actionState().watched = c.identity;
                after([action = c.action, value = c.identity] {
                    if (action) action(value);
                });
            }
        }
        break;
    }
    default:
        break;
    }
}

void Graph::updateOnlyChild(Node& node, const View& view, const std::shared_ptr<const EnvironmentValues>& env,
                            const AnyId* id) {
    ChildSpec spec{&view, id};
    foldEnvironment(spec);
    // Most nodes have one child that stays: no lists to build for them.
    if (node.children.size() == 1 && sameIdentity(*node.children[0], *spec.view->desc(), spec.id, 0)) {
        std::shared_ptr<const EnvironmentValues> own;
        updateNode(*node.children[0], *spec.view, spec.folded ? (own = environmentOf(spec, env, node.children[0].get())) : env,
                   spec.folded);
        return;
    }
    updateChildren(node, &spec, 1, env);
}

void Graph::updateChildViews(Node& node, const std::vector<View>& views, const std::vector<AnyId>* ids,
                             const std::shared_ptr<const EnvironmentValues>& env) {
    // A stack's few children need no list on the heap.
    constexpr std::size_t inlineCount = 8;
    ChildSpec inlineSpecs[inlineCount];
    std::vector<ChildSpec> heapSpecs;
    ChildSpec* specs = inlineSpecs;
    if (views.size() > inlineCount) {
        heapSpecs.resize(views.size());
        specs = heapSpecs.data();
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        specs[i].view = &views[i];
        if (ids) specs[i].id = &(*ids)[i];
    }
    updateChildren(node, specs, views.size(), env);
}

namespace {
// The old children's keys by hash, for finding keyed children wherever they were: one sorted
// list instead of a map with an entry on the heap per child (a list's thousands of rows).
class KeyTable {
  public:
    struct Entry {
        std::size_t hash;
        std::size_t index;   // in the old children
        const AnyId* key;    // the old child's, or once taken the equal key of the view that took it
        bool taken;
    };
    void add(const AnyId* key, std::size_t index) { entries_.push_back({key->hash(), index, key, false}); }
    void seal() {
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
        });
    }
    bool empty() const { return entries_.empty(); }
    // The first old child (by place) with this key, taken or not.
    Entry* find(const AnyId& key) {
        const std::size_t hash = key.hash();
        auto it = std::lower_bound(entries_.begin(), entries_.end(), hash,
                                   [](const Entry& e, std::size_t h) { return e.hash < h; });
        for (; it != entries_.end() && it->hash == hash; ++it)
            if (*it->key == key) return &*it;
        return nullptr;
    }
    void reserve(std::size_t n) { entries_.reserve(n); }

  private:
    std::vector<Entry> entries_;
};
}  // namespace

void Graph::updateChildren(Node& node, ChildSpec* specs, std::size_t count,
                           const std::shared_ptr<const EnvironmentValues>& env) {
    for (std::size_t i = 0; i < count; ++i) foldEnvironment(specs[i]);
    auto& children = node.children;
    Node::Children old = std::move(children);
    children.clear();
    // A longer list takes the storage of one an earlier call was done with: re-evaluating
    // thousands of rows allocates no lists.
    if (count > Node::inlineChildren && !spareLists_.empty()) {
        children = std::move(spareLists_.back());
        spareLists_.pop_back();
    }
    children.reserve(count);

    // Keyed children (a for-each's, and views given an explicit id) are looked up by id, so
    // that they keep their identity when siblings come, go or move; the others by position.
    const auto specKey = [](const ChildSpec& s) -> const AnyId* {
        if (s.id) return s.id;
        const auto& d = *s.view->desc();
        if (d.kind == Kind::modifier && static_cast<const detail::ModifierDesc&>(d).mod == Mod::id)
            return &static_cast<const detail::IdentityModifier&>(d).identity;
        return nullptr;
    };
    const auto nodeKey = [](const Node& n) -> const AnyId* {
        if (n.hasId) return &n.id;
        if (n.isModifier(Mod::id)) return &n.modifier()->as<detail::IdentityModifier>().identity;
        return nullptr;
    };
    KeyTable byId;
    bool keyed = false;
    for (std::size_t i = 0; i < count && !keyed; ++i) keyed = specKey(specs[i]) != nullptr;
    if (keyed && old.size() > 1) {
        byId.reserve(old.size());
        for (std::size_t i = 0; i < old.size(); ++i)
            if (const AnyId* key = old[i] ? nodeKey(*old[i]) : nullptr) byId.add(key, i);
        byId.seal();
    }
    const bool lookUp = !byId.empty();
    // Children that came, went or moved change the parent's layout; children that stayed
    // invalidate it themselves when they change.
    bool restructured = count != old.size();

    for (std::size_t i = 0; i < count; ++i) {
        const ChildSpec& spec = specs[i];
        const detail::ViewDesc& desc = *spec.view->desc();
        std::unique_ptr<Node> reused;
        const AnyId* key = specKey(spec);
        if (key && lookUp) {
            // Found by its id, wherever it was: the same kind of view, whatever its old place.
            if (auto* entry = byId.find(*key); entry && !entry->taken && old[entry->index]) {
                const Node& n = *old[entry->index];
                if (sameType(n, desc) && n.hasId == (spec.id != nullptr)) {
                    reused = std::move(old[entry->index]);
                    // Its own key may point into the description it is about to replace.
                    entry->key = key;
                    entry->taken = true;
                }
            }
        } else if (i < old.size() && old[i] && sameIdentity(*old[i], desc, spec.id, i)) {
            reused = std::move(old[i]);
        } else if (spec.id && old.size() == 1 && old[0] && sameIdentity(*old[0], desc, spec.id, i)) {
            reused = std::move(old[0]);
        }
        if (reused) {
            if (reused->index != i) restructured = true;
            reused->index = std::uint32_t(i);
            std::shared_ptr<const EnvironmentValues> own;
            updateNode(*reused, *spec.view, spec.folded ? (own = environmentOf(spec, env, reused.get())) : env, spec.folded);
            children.push_back(std::move(reused));
        } else {
            children.push_back(makeNode(&node, spec, env, i));
        }
    }
    for (auto& gone : old) {
        if (!gone) continue;
        restructured = true;
        if (activeAnimation_)
            depart(std::move(gone));
        else
            release(std::move(gone));
    }
    if (old.capacity() > Node::inlineChildren && old.capacity() <= 16 && spareLists_.size() < 64) {
        old.clear();
        spareLists_.push_back(std::move(old));
    }
    if (restructured) invalidateLayout(node);
}

void Graph::release(std::unique_ptr<Node> node) {
    // Tearing down thousands of removed rows, and freeing them, costs more than building the
    // frame without them: both wait until that frame is shown. Until then the subtree is marked
    // where it was cut off, and what would reach into it (its place in the dirty list, a timer,
    // the hovered nodes) asks. A popover's content has no way up to its anchor: while one is
    // open, what goes is torn down at once.
    if (!popovers_.empty()) {
        teardown(*node);
    } else {
        node->removed = true;
        removalsPending_ = true;
        purgeNeeded_ = true;
    }
    released_.push_back(std::move(node));
}

bool Graph::inRemovedSubtree(const Node& node) const {
    if (!removalsPending_) return false;
    // A removed root's parent may be gone already: it is never looked past.
    for (const Node* n = &node; n; n = n->parent)
        if (n->removed) return true;
    return false;
}

void Graph::purgeRemoved() {
    if (!std::exchange(purgeNeeded_, false)) return;
    // The host tells hovered nodes when the pointer leaves them; a removed one is not told.
    for (std::size_t i = 0; i < hovering_.size();) {
        Node* n = hovering_[i];
        if (!inRemovedSubtree(*n)) {
            ++i;
            continue;
        }
        setHovering(*n, false);  // the last one now stands at i
    }
}

void Graph::freeReleased() {
    if (released_.empty()) return;
    auto released = std::move(released_);
    released_.clear();
    if (std::exchange(removalsPending_, false)) {
        purgeNeeded_ = false;
        for (auto& node : released)
            if (node->removed) teardown(*node);
    }
    released.clear();
    finishChange();  // the removed views' onDisappear actions, now that they are off the screen
}

void Graph::finishChange() {
    purgeRemoved();
    // Taken first: an action may change the graph again, and queue actions of its own.
    auto actions = std::move(postActions_);
    postActions_.clear();
    for (auto& action : actions) action();
}

void Graph::depart(std::unique_ptr<Node> node) {
    // It leaves by its transition: its actions end now, its drawing fades out.
    teardown(*node);
    node->departing = true;
    // Drawn from where it is, without the ancestors it leaves.
    const Rect at = node->frameInRoot();
    node->pendingShift.x += at.origin.x - node->frame.origin.x;
    node->pendingShift.y += at.origin.y - node->frame.origin.y;
    node->frame = at;
    node->parent = nullptr;
    const auto* t = transitionOf(*node);
    if (t && t->transition == AnyTransition::identity) return;
    node->trackState().transition = Track{{1, 0, 0, 0}, {0, 0, 0, 0}, clock_->now(), *activeAnimation_};
    departing_.push_back(std::move(node));
}

void Graph::teardown(Node& node) {
    if (node.queued) {
        dirty_[node.dirtyIndex] = nullptr;  // skipped by the update
        node.queued = false;
        --queued_;
    }
    node.dirty = false;
    if (node.deferred) undefer(node);
    if (node.listedAnimating) {
        listRemove(animated_, node, animatingPlace);
        node.listedAnimating = false;
    }
    if (node.listedTouched) {
        listRemove(touched_, node, touchedPlace);
        node.listedTouched = false;
    }
    if (node.listedPopover) {
        std::erase(popovers_, &node);
        node.listedPopover = false;
    }
    setHovering(node, false);
    if (node.program) {
        auto& program = *node.program;
        if (program.link) {
            program.link->invalidate = nullptr;
            program.link->environment = nullptr;
        }
        program.observations.clear();
    }
    if (node.actions) {
        auto& actions = *node.actions;
        if (actions.task) {
            actions.task->cancel();
            actions.task.reset();
        }
        if (actions.timer) {
            clock_->cancel(actions.timer);
            actions.timer = 0;
        }
    }
    if (node.isModifier(Mod::disappear) && !node.departing) {
        if (const auto& action = node.modifier()->as<detail::ActionModifier>().action) after([action] { action(); });
    }
    for (auto& child : node.children) teardown(*child);
    if (Node* presented = node.presented()) teardown(*presented);
}

void Graph::startTask(Node& node) {
    const auto* m = node.modifier();
    if (!m || m->mod != Mod::task) return;
    auto& actions = node.actionState();
    if (actions.task) actions.task->cancel();
    const auto& t = m->as<detail::TaskModifier>();
    actions.taskId = t.identity;
    if (!t.body) return;
    // The function object lives as long as the task; it holds the description (and so the
    // body's captures) and the nearest program view's value that `this` may point at.
    std::shared_ptr<const void> keep;
    for (Node* n = node.parent; n && !keep; n = n->parent)
        if (n->program) keep = n->program->instance;
    actions.task.emplace(concurrency::mainExecutor(), [desc = node.desc, keep]() {
        return static_cast<const detail::TaskModifier&>(*desc).body();
    });
}

void Graph::startTimer(Node& node) {
    const auto* m = node.modifier();
    if (!m || m->mod != Mod::receive || m->as<detail::ReceiveModifier>().interval <= 0) return;
    Node* raw = &node;
    struct Tick {
        static void arm(Graph* graph, Node* n, double interval) {
            n->actionState().timer = graph->clock_->schedule(interval, [graph, n, interval] {
                if (graph->inRemovedSubtree(*n)) return;  // stops: cancelling the spent id is harmless
                arm(graph, n, interval);
                const auto* mod = n->modifier();
                if (!mod || mod->mod != Mod::receive) return;
                if (const auto& action = mod->as<detail::ReceiveModifier>().action) action();
            });
        }
    };
    Tick::arm(this, raw, m->as<detail::ReceiveModifier>().interval);
}

void Graph::invalidate(Node* node, const Transaction& transaction) {
    // A removed row's object may still change. Once an update is coming anyway, the update
    // skips the row: no walk up from each of thousands of rows a search marks.
    if (!scheduled_ && inRemovedSubtree(*node)) return;
    if (transaction.animation && !transaction.disablesAnimations) pendingAnimation_ = transaction.animation;
    if (!node->dirty) enqueue(*node);
    schedule();
}

void Graph::enqueue(Node& node) {
    node.dirty = true;
    if (node.queued) return;
    node.queued = true;
    node.dirtyIndex = std::uint32_t(dirty_.size());
    dirty_.push_back(&node);
    ++queued_;
    dirtyUnsorted_ = true;
}

void Graph::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    boost::asio::post(concurrency::mainContext(), [this, alive] {
        if (const auto a = alive.lock(); a && *a && scheduled_) update();
    });
    if (onInvalidate_) onInvalidate_();
}

void Graph::update() {
    if (updating_) return;
    if (!releasePosted_) freeReleased();  // dropped by updates that had no frame since
    runUpdate();
}

void Graph::runUpdate() {
    updating_ = true;
    scheduled_ = false;
    activeAnimation_ = pendingAnimation_;
    pendingAnimation_.reset();
    if (activeAnimation_) layoutAnimation_ = activeAnimation_;
    try {
        while (!dirty_.empty()) {
            // Shallow first: re-running a parent re-creates its children's values anyway. Sorted
            // only when something was added, so a change to thousands of rows stays linear.
            if (dirtyUnsorted_) {
                // Places of nodes torn down meanwhile sort first, and are dropped as they come.
                const auto depth = [](const Node* n) { return n ? n->depth : std::numeric_limits<int>::max(); };
                std::stable_sort(dirty_.begin(), dirty_.end(),
                                 [&](const Node* a, const Node* b) { return depth(a) > depth(b); });
                for (std::size_t i = 0; i < dirty_.size(); ++i)
                    if (dirty_[i]) dirty_[i]->dirtyIndex = std::uint32_t(i);
                dirtyUnsorted_ = false;
            }
            Node* next = dirty_.back();
            dirty_.pop_back();
            if (!next) continue;
            next->queued = false;
            --queued_;
            if (!next->dirty || inRemovedSubtree(*next)) continue;
            // Still waiting (reached by its parent meanwhile), or to wait now.
            if (mayDefer(*next)) {
                defer(*next);
                continue;
            }
            next->dirty = false;
            next->setUpdateAnimation(activeAnimation_);
            if (activeAnimation_ && !next->listedTouched) {
                next->listedTouched = true;
                listAdd(touched_, *next, touchedPlace);
            }
            if (next->adoptDeferred) adopt(*next);
            runBody(*next);
        }
    } catch (...) {
        updating_ = false;
        flushingDeferred_ = false;
        activeAnimation_.reset();
        throw;
    }
    activeAnimation_.reset();
    updating_ = false;
    flushingDeferred_ = false;
    finishChange();
    scheduled_ = scheduled_ && queued_ > 0;
}

bool Graph::mayDefer(const Node& node) const {
    // Only while nothing is drawn elsewhere than laid out (animations, rows fading out) or over
    // it (popovers); one already waiting goes on waiting until then. The node's last frame only
    // hints where it is (what its ancestors owe it and the clips around it are left out): after
    // layout, what painting reaches runs anyway.
    return viewport_ && updating_ && !flushingDeferred_ && !activeAnimation_ && creating_ == 0 && popovers_.empty() &&
           animated_.empty() && departing_.empty() && node.kind() == Kind::custom && node.program &&
           node.program->instance &&
           (node.deferred || (node.placed && !node.frame.intersects(*viewport_)));
}

void Graph::defer(Node& node) {
    // Dirty while it waits: a change to what it observes needs no new place in the dirty list,
    // and its parent's next update does not take it for unchanged.
    node.dirty = true;
    if (!node.deferred) {
        node.deferred = true;
        newlyDeferred_ = true;
        listAdd(deferred_, node, deferredPlace);
    }
    // What its value reads of the environment until its body runs.
    if (node.program && node.program->link) node.program->link->environment = node.env.get();
}

void Graph::undefer(Node& node) {
    listRemove(deferred_, node, deferredPlace);
    node.deferred = false;
}

bool Graph::runDeferredOnScreen(bool moved) {
    if (updating_ || deferred_.empty()) return false;
    std::vector<Node*> found;
    if (!viewport_ || !animated_.empty() || !departing_.empty() || !popovers_.empty()) {
        // Something is drawn elsewhere than laid out, or over it: all of them now.
        for (Node* n : deferred_)
            if (!inRemovedSubtree(*n)) found.push_back(n);
        // Shallowest first: a body run brings its waiting children along.
        std::sort(found.begin(), found.end(), [](const Node* a, const Node* b) { return a->depth < b->depth; });
    } else {
        // Nothing came on the screen unless something moved or was left to wait since the last look.
        if (!(moved || newlyDeferred_)) return false;
        collectOnScreen(*root_, *viewport_, 0, found);
    }
    newlyDeferred_ = false;
    if (found.empty()) return false;
    // Run here, not listed as dirty: where they were laid out, an update would leave them to
    // wait again.
    updating_ = true;
    try {
        for (Node* n : found) {
            if (!n->deferred) continue;  // run, or torn down, by a body run before
            if (n->adoptDeferred) adopt(*n);
            runBody(*n);
        }
    } catch (...) {
        updating_ = false;
        throw;
    }
    // Then what they made dirty; what the last update removed is still freed after the frame.
    runUpdate();
    return true;
}

void Graph::flushDeferred() {
    if (deferred_.empty()) return;
    // Into the dirty list deepest first, as the update takes them: with nothing else listed the
    // list needs no sorting, which would allocate for thousands of rows.
    const bool sorted = dirty_.empty();
    std::sort(deferred_.begin(), deferred_.end(), [](const Node* a, const Node* b) { return a->depth > b->depth; });
    std::vector<Node*> waiting = std::move(deferred_);
    deferred_.clear();
    for (Node* n : waiting) {
        n->deferred = false;
        enqueue(*n);
    }
    if (sorted) dirtyUnsorted_ = false;
    flushingDeferred_ = true;
    schedule();
}

void Graph::collectOnScreen(Node& node, const Rect& clip, int uncull, std::vector<Node*>& out) {
    // Painting's way down: what it culls is not drawn, and what waits there need not run.
    if (!node.placed) return;
    const Rect& f = node.frame;
    if (uncull == 0 && f.size.width > 0 && f.size.height > 0 && !f.insetBy(-8, -8).intersects(clip)) return;
    if (node.deferred) {
        out.push_back(&node);
        return;
    }
    node.settleShift();  // as painting would
    Rect inner = clip;
    if (node.kind() == Kind::scroll) {
        if (clip.intersects(f)) {
            const double x0 = std::max(clip.minX(), f.minX()), y0 = std::max(clip.minY(), f.minY());
            const double x1 = std::min(clip.maxX(), f.maxX()), y1 = std::min(clip.maxY(), f.maxY());
            inner = Rect{{x0, y0}, {x1 - x0, y1 - y0}};
        } else {
            inner = f;
        }
    } else if (node.isModifier(Mod::hidden)) {
        return;
    } else if (node.isModifier(Mod::offset)) {
        const auto& n = node.modifier()->as<detail::NumberModifier>();
        inner.origin.x -= n.number;
        inner.origin.y -= n.number2;
    } else if (node.isModifier(Mod::scale)) {
        ++uncull;  // drawn elsewhere than laid out
    }
    for (auto& child : node.children) collectOnScreen(*child, inner, uncull, out);
}

void Graph::evaluateGeometry(Node& node, const GeometryProxy& proxy) {
    const auto& d = node.as<detail::GeometryDesc>();
    View content = d.content ? d.content(proxy) : View();
    node.rareState().geometryEvaluatedFor = proxy.size;
    // Layout builds the content after the update that changed the reader has ended: it still
    // belongs to that update's transaction and animates with it. Content built with a new
    // reader comes in with the reader's own transition, not one of its own.
    {
        // A reader's size is its proposal's whatever its content, so what lies above it keeps
        // its layout: the reader is cut off from it while its content changes.
        struct Restore {
            Graph& graph;
            std::optional<Animation> animation;
            bool creating;
            Node& node;
            Node* parent;
            ~Restore() {
                graph.activeAnimation_ = animation;
                if (creating) --graph.creating_;
                node.parent = parent;
            }
        } restore{*this, std::exchange(activeAnimation_, node.updateAnimation()), node.children.empty(), node,
                  std::exchange(node.parent, nullptr)};
        if (restore.creating) ++creating_;
        updateOnlyChild(node, content, node.env);
    }
    finishChange();
}

void Graph::dismissPopover(Node& popoverNode) {
    const auto* m = popoverNode.modifier();
    if (m && m->mod == Mod::popover) m->as<detail::PopoverModifier>().presented.set(false);
}

void Graph::frameDone() {
    for (Node* n : touched_) {
        n->setUpdateAnimation(std::nullopt);
        n->listedTouched = false;
    }
    touched_.clear();
    // The nodes the last update removed are freed once the frame is on the screen.
    if (!released_.empty() && !releasePosted_) {
        releasePosted_ = true;
        std::weak_ptr<bool> alive = alive_;
        boost::asio::post(concurrency::mainContext(), [this, alive] {
            if (const auto a = alive.lock(); !a || !*a) return;
            releasePosted_ = false;
            freeReleased();
        });
    }
    // The bodies still waiting off the screen run in an update of their own, after this frame.
    flushDeferred();
}

void Graph::setHovering(Node& node, bool hovering) {
    if (node.hovering == hovering) return;
    node.hovering = hovering;
    if (hovering) {
        node.rareState();
        listAdd(hovering_, node, hoveringPlace);
    } else {
        listRemove(hovering_, node, hoveringPlace);
    }
}

void Graph::noteAnimating(Node& node) {
    if (node.listedAnimating || node.departing) return;
    node.listedAnimating = true;
    node.trackState();
    listAdd(animated_, node, animatingPlace);
}

bool Graph::isAnimating() {
    if (!departing_.empty()) return true;
    const double now = clock_->now();
    for (std::size_t i = 0; i < animated_.size();) {
        Node* n = animated_[i];
        bool running = false;
        for (const auto which : {&Tracks::frame, &Tracks::opacity, &Tracks::color, &Tracks::offset, &Tracks::scale,
                                 &Tracks::transition})
            if (n->runningTrack(which, now)) running = true;
        if (running) {
            ++i;
            continue;
        }
        n->listedAnimating = false;
        listRemove(animated_, *n, animatingPlace);  // the last one now stands at i
    }
    return !animated_.empty();
}

void Graph::pruneFinishedAnimations() {
    const double now = clock_->now();
    std::erase_if(departing_, [now](const std::unique_ptr<Node>& n) {
        return !n->runningTrack(&Tracks::transition, now);
    });
}

}  // namespace platform::ui::graph
