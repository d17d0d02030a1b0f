#include "platform/ui/graph/Graph.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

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

// Whether a node stands for this view at this place: the same type of view (the same
// modifier), and the same explicit id or position.
bool sameIdentity(const Node& n, const detail::ViewDesc& d, bool hasId, const AnyId& id, std::size_t index) {
    if (n.type != &d.identityType() && *n.type != d.identityType()) return false;
    if (n.kind() != d.kind) return false;
    // Modifiers share one description type: a different modifier is a different view.
    if (n.kind() == Kind::modifier && n.mod_ != static_cast<const detail::ModifierDesc&>(d).mod) return false;
    if (n.hasId != hasId) return false;
    return hasId ? n.id == id : n.index == index;
}

// The transition a removed or inserted view carries on its own chain of modifiers.
const detail::ModifierDesc* transitionOf(const Node& node) {
    const Node* n = &node;
    while (n) {
        const auto* m = n->modifier();
        if (!m) return nullptr;
        if (m->mod == Mod::transition) return m;
        n = n->children.empty() ? nullptr : n->children.front().get();
    }
    return nullptr;
}
}  // namespace

namespace {

// Lists whose order does not matter: a node goes in at the end and leaves by taking the last
// one's place, so tearing down thousands of rows never scans a list per node.
void listAdd(std::vector<Node*>& list, Node& node, std::size_t Node::*index) {
    node.*index = list.size();
    list.push_back(&node);
}

void listRemove(std::vector<Node*>& list, Node& node, std::size_t Node::*index) {
    const std::size_t at = node.*index;
    Node* last = list.back();
    list[at] = last;
    last->*index = at;
    list.pop_back();
}

}  // namespace

Graph::Graph(View root, std::shared_ptr<Clock> clock, EnvironmentValues environment)
    : clock_(clock ? std::move(clock) : std::make_shared<RealClock>()),
      environment_(std::make_shared<const EnvironmentValues>(std::move(environment))),
      rootView_(std::move(root)),
      alive_(std::make_shared<bool>(true)) {
    root_ = makeNode(nullptr, ChildSpec{rootView_, {}, false, environment_}, 0);
    for (std::size_t i = 0; i < postActions_.size(); ++i) postActions_[i]();
    postActions_.clear();
}

Graph::~Graph() {
    *alive_ = false;
    onInvalidate_ = nullptr;
    if (root_) teardown(*root_);
    for (auto& d : departing_) teardown(*d);
}

void Graph::setEnvironment(EnvironmentValues environment) {
    environment_ = std::make_shared<const EnvironmentValues>(std::move(environment));
    ChildSpec spec{rootView_, {}, false, environment_, {}};
    foldEnvironment(spec);
    updateNode(*root_, spec.view, spec.env, spec.folded);
    for (std::size_t i = 0; i < postActions_.size(); ++i) postActions_[i]();
    postActions_.clear();
}

void Graph::setRoot(View root) {
    rootView_ = std::move(root);
    ChildSpec spec{rootView_, {}, false, environment_, {}};
    foldEnvironment(spec);
    if (!sameIdentity(*root_, *spec.view.desc(), false, AnyId(), 0)) {
        teardown(*root_);
        root_ = makeNode(nullptr, spec, 0);
    } else {
        updateNode(*root_, spec.view, spec.env, spec.folded);
    }
    for (std::size_t i = 0; i < postActions_.size(); ++i) postActions_[i]();
    postActions_.clear();
}

void Graph::invalidateLayout(Node& node) {
    for (Node* n = &node; n; n = n->parent) {
        if (n->cacheCount == 0 && !n->flatValid && !n->placeValid && n != &node) break;  // already invalid above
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
    if (!isEnvironment(spec.view)) return;
    auto env = std::make_shared<EnvironmentValues>(*spec.env);
    while (isEnvironment(spec.view)) {
        auto m = std::static_pointer_cast<const detail::ModifierDesc>(spec.view.desc());
        if (m->change) m->change(*env);
        spec.view = m->content;
        spec.folded.push_back(std::move(m));
    }
    spec.env = std::move(env);
}

std::unique_ptr<Node> Graph::makeNode(Node* parent, const ChildSpec& given, std::size_t index) {
    ChildSpec folded;
    const bool fold = given.view.desc()->kind == Kind::modifier &&
                      static_cast<const detail::ModifierDesc&>(*given.view.desc()).mod == Mod::environment;
    if (fold) {
        folded = given;
        foldEnvironment(folded);
    }
    const ChildSpec& spec = fold ? folded : given;
    auto node = std::make_unique<Node>();
    node->graph = this;
    node->parent = parent;
    node->depth = parent ? parent->depth + 1 : 0;
    node->type = &spec.view.desc()->identityType();
    node->index = index;
    node->id = spec.id;
    node->hasId = spec.hasId;
    const Kind kind = spec.view.desc()->kind;
    if (kind == Kind::custom || kind == Kind::customModifier) {
        node->link = std::make_shared<detail::NodeLink>();
        Node* raw = node.get();
        node->link->invalidate = [this, raw](const Transaction& t) { invalidate(raw, t); };
    }
    if (activeAnimation_ && parent && creating_ == 0) {
        // Inserted in an animated change: comes in by its transition (opacity by default).
        node->transitionTrack = Track{{0, 0, 0, 0}, {1, 0, 0, 0}, clock_->now(), *activeAnimation_};
        noteAnimating(*node);
    }
    ++creating_;
    try {
        updateNode(*node, spec.view, spec.env, spec.folded);
    } catch (...) {
        --creating_;
        throw;
    }
    --creating_;
    return node;
}

void Graph::adopt(Node& node) {
    detail::Adoption adoption(node.slots, node.link);
    if (node.kind() == Kind::custom) {
        detail::Adoption::Scope scope(&adoption);
        node.instance = static_cast<const detail::CustomDescBase&>(*node.desc).instantiate();
    } else {
        detail::Adoption::Scope scope(&adoption);
        node.instance = static_cast<const detail::CustomModifierDescBase&>(*node.desc).instantiate();
    }
    adoption.dropUnused();
    subscribe(node, adoption.observed());
    node.link->environment = node.env.get();
}

void Graph::subscribe(Node& node, const std::vector<std::shared_ptr<ObservableObject>>& objects) {
    bool same = objects.size() == node.observed.size();
    for (std::size_t i = 0; same && i < objects.size(); ++i) same = objects[i].get() == node.observed[i];
    if (same) return;
    node.observations.clear();
    node.observed.clear();
    for (const auto& object : objects) {
        node.observed.push_back(object.get());
        std::weak_ptr<detail::NodeLink> link = node.link;
        node.observations.emplace_back(object->objectWillChange().connect([link] {
            if (const auto l = link.lock(); l && l->invalidate) l->invalidate(currentTransaction());
        }));
    }
}

void Graph::runBody(Node& node) {
    node.dirty = false;
    ++bodyEvaluations_;
    ++evaluationDepth;
    View body;
    try {
        if (node.kind() == Kind::custom) {
            body = static_cast<const detail::CustomDescBase&>(*node.desc).body(node.instance.get());
        } else {
            const auto& m = static_cast<const detail::CustomModifierDescBase&>(*node.desc);
            body = m.body(node.instance.get(), m.content);
        }
    } catch (...) {
        --evaluationDepth;
        throw;
    }
    --evaluationDepth;
    updateOnlyChild(node, std::move(body), node.env);
}

void Graph::updateNode(Node& node, const View& view, std::shared_ptr<const EnvironmentValues> env,
                       std::vector<std::shared_ptr<const detail::ModifierDesc>> folded) {
    // Environment modifiers make a new environment on every evaluation; an equal one keeps the
    // node's, so that its subtree sees the same environment and the checks below stay cheap.
    if (node.env && env != node.env && sameValues(*env, *node.env)) env = node.env;
    // A program's view equal to the one it had, under the same environment and with no change
    // of its own state or objects pending, would make the same body: its subtree stays as it
    // is, and so does its layout.
    if (node.kind() == Kind::custom && view.desc()->kind == Kind::custom && !node.dirty && env == node.env &&
        static_cast<const detail::CustomDescBase&>(*view.desc())
            .sameValue(static_cast<const detail::CustomDescBase&>(*node.desc))) {
        node.setDesc(view.desc());
        node.folded = std::move(folded);
        return;
    }
    const auto previous = node.desc;
    node.setDesc(view.desc());
    node.env = std::move(env);
    node.folded = std::move(folded);
    node.textMemo.reset();
    node.updateAnimation = activeAnimation_;
    if (activeAnimation_ && !node.listedTouched) {
        node.listedTouched = true;
        listAdd(touched_, node, &Node::touchedIndex);
    }
    invalidateLayout(node);
    const auto& e = node.env;

    switch (node.kind()) {
    case Kind::custom:
    case Kind::customModifier:
        adopt(node);
        runBody(node);
        break;
    case Kind::button: {
        // A prominent button's label is white on the tint; the label's own styles still win.
        auto labelEnv = e;
        if (e->buttonStyle == ButtonStyle::borderedProminent) {
            auto changed = std::make_shared<EnvironmentValues>(*e);
            changed->foregroundStyle = ShapeStyle(Color::white);
            labelEnv = std::move(changed);
        }
        updateOnlyChild(node, node.as<detail::ButtonDesc>().label, labelEnv);
        break;
    }
    case Kind::link: {
        // Links are drawn in the link colour unless a foreground style is set around them.
        auto labelEnv = e;
        if (!e->foregroundStyle) {
            auto changed = std::make_shared<EnvironmentValues>(*e);
            changed->foregroundStyle = ShapeStyle(Color(SystemColor::link));
            labelEnv = std::move(changed);
        }
        updateOnlyChild(node, node.as<detail::LinkDesc>().label, labelEnv);
        break;
    }
    case Kind::stack: {
        std::vector<ChildSpec> specs;
        for (const auto& c : node.as<detail::StackDesc>().children) specs.push_back({c, {}, false, e});
        updateChildren(node, std::move(specs));
        break;
    }
    case Kind::zstack: {
        std::vector<ChildSpec> specs;
        for (const auto& c : node.as<detail::ZStackDesc>().children) specs.push_back({c, {}, false, e});
        updateChildren(node, std::move(specs));
        break;
    }
    case Kind::group: {
        std::vector<ChildSpec> specs;
        for (const auto& c : node.as<detail::GroupDesc>().children) specs.push_back({c, {}, false, e});
        updateChildren(node, std::move(specs));
        break;
    }
    case Kind::conditional: {
        const auto& d = node.as<detail::ConditionalDesc>();
        const AnyId branch(d.branch);
        updateOnlyChild(node, d.content, e, &branch);
        break;
    }
    case Kind::forEach: {
        const auto& d = node.as<detail::ForEachDesc>();
        std::vector<ChildSpec> specs;
        specs.reserve(d.children.size());
        for (std::size_t i = 0; i < d.children.size(); ++i) specs.push_back({d.children[i], d.ids[i], true, e});
        updateChildren(node, std::move(specs));
        break;
    }
    case Kind::scroll:
        updateOnlyChild(node, node.as<detail::ScrollDesc>().content, e);
        break;
    case Kind::geometry:
        node.geometryEvaluatedFor.reset();  // layout evaluates the new content for its size
        break;
    case Kind::textField:
        break;
    case Kind::modifier: {
        const auto& m = *node.modifier();
        switch (m.mod) {
        case Mod::environment: {
            auto changed = std::make_shared<EnvironmentValues>(*e);
            if (m.change) m.change(*changed);
            updateOnlyChild(node, m.content, std::move(changed));
            break;
        }
        case Mod::id:
            updateOnlyChild(node, m.content, e, &m.identity);
            break;
        case Mod::background:
        case Mod::overlay:
            updateChildren(node, {ChildSpec{m.content, {}, false, e}, ChildSpec{*m.attached, {}, false, e}});
            break;
        case Mod::animation: {
            const bool changedValue = previous && !(node.watched == m.identity);
            node.watched = m.identity;
            const auto saved = activeAnimation_;
            if (changedValue) activeAnimation_ = m.animation;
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
            const auto& before = static_cast<const detail::ModifierDesc&>(*previous);
            Boxed<Track>& track = m.mod == Mod::opacity  ? node.opacityTrack
                                          : m.mod == Mod::offset ? node.offsetTrack
                                                                 : node.scaleTrack;
            const std::array<double, 4> to{m.number, m.number2, 0, 0};
            if (before.number != m.number || before.number2 != m.number2) {
                if (activeAnimation_) {
                    const double now = clock_->now();
                    std::array<double, 4> from{before.number, before.number2, 0, 0};
                    if (track && !track->finished(now)) from = track->at(now);
                    track = Track{from, to, now, *activeAnimation_};
                    noteAnimating(node);
                } else {
                    track.reset();
                }
            }
        }
        if (m.mod == Mod::popover) {
            const bool shown = m.presented && m.presented->get();
            if (shown) {
                View content = m.makeContent ? m.makeContent() : View();
                if (!node.presented || node.presented->type != &content.desc()->identityType()) {
                    if (node.presented) teardown(*node.presented);
                    node.presented = makeNode(nullptr, ChildSpec{content, {}, false, e}, 0);
                    node.presented->parent = nullptr;
                    if (!node.listedPopover) {
                        node.listedPopover = true;
                        popovers_.push_back(&node);
                    }
                } else {
                    updateNode(*node.presented, content, e);
                }
            } else if (node.presented) {
                teardown(*node.presented);
                node.presented.reset();
                node.listedPopover = false;
                std::erase(popovers_, &node);
            }
        }
        if (!previous || previous.get() != node.desc.get()) {
            Node* raw = &node;
            if (!previous) {
                if (m.mod == Mod::appear && m.action) after([action = m.action] { action(); });
                if (m.mod == Mod::task) after([this, raw] { startTask(*raw); });
                if (m.mod == Mod::receive) startTimer(node);
                if (m.mod == Mod::change) node.watched = m.identity;
            } else if (m.mod == Mod::task && !(node.taskId == m.identity)) {
                after([this, raw] { startTask(*raw); });
            } else if (m.mod == Mod::change && !(node.watched == m.identity)) {
                node.watched = m.identity;
                after([action = m.changeAction, value = m.identity] {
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

void Graph::updateOnlyChild(Node& node, const View& view, std::shared_ptr<const EnvironmentValues> env,
                            const AnyId* id) {
    ChildSpec spec{view, id ? *id : AnyId(), id != nullptr, std::move(env), {}};
    foldEnvironment(spec);
    // Most nodes have one child that stays: no lists to build for them.
    if (node.children.size() == 1 && sameIdentity(*node.children[0], *spec.view.desc(), spec.hasId, spec.id, 0)) {
        updateNode(*node.children[0], spec.view, std::move(spec.env), std::move(spec.folded));
        invalidateLayout(node);
        return;
    }
    std::vector<ChildSpec> specs;
    specs.push_back(std::move(spec));
    updateChildren(node, std::move(specs));
}

void Graph::updateChildren(Node& node, std::vector<ChildSpec> specs) {
    for (auto& spec : specs) foldEnvironment(spec);
    auto& children = node.children;
    std::vector<std::unique_ptr<Node>> old = std::move(children);
    children.clear();
    children.reserve(specs.size());

    auto matches = [](const Node& n, const ChildSpec& s, std::size_t index) {
        return sameIdentity(n, *s.view.desc(), s.hasId, s.id, index);
    };

    // Keyed children (a for-each's, and views given an explicit id) are looked up by id, so
    // that they keep their identity when siblings come, go or move; the others by position.
    const auto specKey = [](const ChildSpec& s) -> const AnyId* {
        if (s.hasId) return &s.id;
        const auto& d = *s.view.desc();
        if (d.kind == Kind::modifier && static_cast<const detail::ModifierDesc&>(d).mod == Mod::id)
            return &static_cast<const detail::ModifierDesc&>(d).identity;
        return nullptr;
    };
    const auto nodeKey = [](const Node& n) -> const AnyId* {
        if (n.hasId) return &n.id;
        if (n.isModifier(Mod::id)) return &n.modifier()->identity;
        return nullptr;
    };
    std::unordered_map<AnyId, std::size_t> byId;
    bool keyed = false;
    for (const auto& s : specs) keyed = keyed || specKey(s);
    if (keyed && old.size() > 1) {
        for (std::size_t i = 0; i < old.size(); ++i)
            if (const AnyId* key = old[i] ? nodeKey(*old[i]) : nullptr) byId.emplace(*key, i);
    }

    for (std::size_t i = 0; i < specs.size(); ++i) {
        const ChildSpec& spec = specs[i];
        std::unique_ptr<Node> reused;
        const AnyId* key = specKey(spec);
        if (key && !byId.empty()) {
            // Found by its id, wherever it was: the same kind of view, whatever its old place.
            if (const auto it = byId.find(*key); it != byId.end() && old[it->second]) {
                const Node& n = *old[it->second];
                if (sameIdentity(n, *spec.view.desc(), n.hasId, n.id, n.index) && n.hasId == spec.hasId)
                    reused = std::move(old[it->second]);
            }
        } else if (i < old.size() && old[i] && matches(*old[i], spec, i)) {
            reused = std::move(old[i]);
        } else if (spec.hasId && old.size() == 1 && old[0] && matches(*old[0], spec, i)) {
            reused = std::move(old[0]);
        }
        if (reused) {
            reused->index = i;
            updateNode(*reused, spec.view, spec.env, spec.folded);
            children.push_back(std::move(reused));
        } else {
            children.push_back(makeNode(&node, spec, i));
        }
    }
    for (auto& gone : old) {
        if (!gone) continue;
        if (activeAnimation_) {
            depart(std::move(gone));
        } else {
            teardown(*gone);
            released_.push_back(std::move(gone));
        }
    }
    invalidateLayout(node);
}

void Graph::freeReleased() {
    // Freeing thousands of rows costs more than building the frame that dropped them.
    auto released = std::move(released_);
    released_.clear();
}

void Graph::depart(std::unique_ptr<Node> node) {
    // It leaves by its transition: its actions end now, its drawing fades out.
    teardown(*node);
    node->departing = true;
    node->parent = nullptr;
    const auto* t = transitionOf(*node);
    if (t && t->transition && *t->transition == AnyTransition::identity) return;
    node->transitionTrack = Track{{1, 0, 0, 0}, {0, 0, 0, 0}, clock_->now(), *activeAnimation_};
    departing_.push_back(std::move(node));
}

void Graph::teardown(Node& node) {
    if (node.queued) {
        dirty_[node.dirtyIndex] = nullptr;  // skipped by the update
        node.queued = false;
        --queued_;
    }
    node.dirty = false;
    if (node.listedAnimating) {
        listRemove(animated_, node, &Node::animatingIndex);
        node.listedAnimating = false;
    }
    if (node.listedTouched) {
        listRemove(touched_, node, &Node::touchedIndex);
        node.listedTouched = false;
    }
    if (node.listedPopover) {
        std::erase(popovers_, &node);
        node.listedPopover = false;
    }
    setHovering(node, false);
    if (node.link) {
        node.link->invalidate = nullptr;
        node.link->environment = nullptr;
    }
    node.observations.clear();
    if (node.task) {
        node.task->cancel();
        node.task.reset();
    }
    if (node.timer) {
        clock_->cancel(node.timer);
        node.timer = 0;
    }
    if (const auto* m = node.modifier(); m && m->mod == Mod::disappear && m->action && !node.departing) {
        after([action = m->action] { action(); });
    }
    for (auto& child : node.children) teardown(*child);
    if (node.presented) teardown(*node.presented);
}

void Graph::startTask(Node& node) {
    const auto* m = node.modifier();
    if (!m || m->mod != Mod::task) return;
    if (node.task) node.task->cancel();
    node.taskId = m->identity;
    if (!m->taskBody) return;
    // The function object lives as long as the task; it holds the description (and so the
    // body's captures) and the nearest program view's value that `this` may point at.
    std::shared_ptr<const void> keep;
    for (Node* n = node.parent; n && !keep; n = n->parent) keep = n->instance;
    node.task.emplace(concurrency::mainExecutor(), [desc = node.desc, keep]() {
        return static_cast<const detail::ModifierDesc&>(*desc).taskBody();
    });
}

void Graph::startTimer(Node& node) {
    const auto* m = node.modifier();
    if (!m || m->interval <= 0) return;
    Node* raw = &node;
    struct Tick {
        static void arm(Graph* graph, Node* n, double interval) {
            n->timer = graph->clock_->schedule(interval, [graph, n, interval] {
                arm(graph, n, interval);
                const auto* mod = n->modifier();
                if (mod && mod->action) mod->action();
            });
        }
    };
    Tick::arm(this, raw, m->interval);
}

void Graph::invalidate(Node* node, const Transaction& transaction) {
    if (transaction.animation && !transaction.disablesAnimations) pendingAnimation_ = transaction.animation;
    if (!node->dirty) {
        node->dirty = true;
        if (!node->queued) {
            node->queued = true;
            node->dirtyIndex = dirty_.size();
            dirty_.push_back(node);
            ++queued_;
            dirtyUnsorted_ = true;
        }
    }
    schedule();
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
                    if (dirty_[i]) dirty_[i]->dirtyIndex = i;
                dirtyUnsorted_ = false;
            }
            Node* next = dirty_.back();
            dirty_.pop_back();
            if (!next) continue;
            next->queued = false;
            --queued_;
            if (!next->dirty) continue;
            next->dirty = false;
            next->updateAnimation = activeAnimation_;
            if (activeAnimation_ && !next->listedTouched) {
                next->listedTouched = true;
                listAdd(touched_, *next, &Node::touchedIndex);
            }
            runBody(*next);
        }
    } catch (...) {
        updating_ = false;
        activeAnimation_.reset();
        throw;
    }
    activeAnimation_.reset();
    updating_ = false;
    auto actions = std::move(postActions_);
    postActions_.clear();
    for (auto& action : actions) action();
    scheduled_ = scheduled_ && queued_ > 0;
}

void Graph::evaluateGeometry(Node& node, const GeometryProxy& proxy) {
    const auto& d = node.as<detail::GeometryDesc>();
    View content = d.content ? d.content(proxy) : View();
    node.geometryEvaluatedFor = proxy.size;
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
        } restore{*this, std::exchange(activeAnimation_, node.updateAnimation), node.children.empty(), node,
                  std::exchange(node.parent, nullptr)};
        if (restore.creating) ++creating_;
        updateOnlyChild(node, std::move(content), node.env);
    }
    for (auto& action : postActions_) action();
    postActions_.clear();
}

void Graph::dismissPopover(Node& popoverNode) {
    const auto* m = popoverNode.modifier();
    if (m && m->presented) m->presented->set(false);
}

void Graph::frameDone() {
    for (Node* n : touched_) {
        n->updateAnimation.reset();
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
}

void Graph::setHovering(Node& node, bool hovering) {
    if (node.hovering == hovering) return;
    node.hovering = hovering;
    if (hovering)
        listAdd(hovering_, node, &Node::hoveringIndex);
    else
        listRemove(hovering_, node, &Node::hoveringIndex);
}

void Graph::noteAnimating(Node& node) {
    if (node.listedAnimating || node.departing) return;
    node.listedAnimating = true;
    listAdd(animated_, node, &Node::animatingIndex);
}

bool Graph::isAnimating() {
    if (!departing_.empty()) return true;
    const double now = clock_->now();
    for (std::size_t i = 0; i < animated_.size();) {
        Node* n = animated_[i];
        bool running = false;
        for (const auto* t : {&n->frameTrack, &n->opacityTrack, &n->colorTrack, &n->offsetTrack, &n->scaleTrack,
                              &n->transitionTrack})
            if (*t && !(*t)->finished(now)) running = true;
        if (running) {
            ++i;
            continue;
        }
        n->listedAnimating = false;
        listRemove(animated_, *n, &Node::animatingIndex);  // the last one now stands at i
    }
    return !animated_.empty();
}

void Graph::pruneFinishedAnimations() {
    const double now = clock_->now();
    std::erase_if(departing_, [now](const std::unique_ptr<Node>& n) {
        return !n->transitionTrack || n->transitionTrack->finished(now);
    });
}

}  // namespace platform::ui::graph
