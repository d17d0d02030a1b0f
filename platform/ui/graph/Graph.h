#pragma once

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <memory>
#include <vector>

#include "platform/ui/graph/Clock.h"
#include "platform/ui/graph/Node.h"

namespace platform::ui::graph {

// Evaluates bodies into nodes and keeps them by identity (structural position, explicit ids,
// the type of the view). A State write or an observed object's objectWillChange marks the
// owning view; one update per main-actor turn re-runs only the marked bodies. Lives on the
// main actor.
class Graph {
  public:
    explicit Graph(View root, std::shared_ptr<Clock> clock = nullptr, EnvironmentValues environment = {});
    ~Graph();
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    Node& root() { return *root_; }
    Clock& clock() { return *clock_; }
    const std::shared_ptr<Clock>& sharedClock() const { return clock_; }

    const EnvironmentValues& environment() const { return *environment_; }
    // A new appearance, scale … for the whole tree: everything is evaluated again.
    void setEnvironment(EnvironmentValues environment);
    void setRoot(View root);

    bool needsUpdate() const { return queued_ > 0; }
    // Re-runs the bodies of marked views now, then the appear, change and task actions that
    // the update caused. Called by the scheduled turn, by hosts before drawing, and by tests.
    void update();
    // Called once whenever the graph goes from clean to needing an update (hosts redraw).
    void setInvalidationHandler(std::function<void()> handler) { onInvalidate_ = std::move(handler); }
    // How many bodies the updates ran so far (tests of partial re-rendering).
    std::size_t bodyEvaluations() const { return bodyEvaluations_; }

    // Layout's hook: (re)builds a geometry reader's content for its size.
    void evaluateGeometry(Node& node, const GeometryProxy& proxy);
    // A popover's binding: shows or hides it now (outside updates).
    void dismissPopover(Node& popoverNode);

    // The animation of the last update, for the layout that follows it (taken once).
    std::optional<Animation> takeLayoutAnimation() { return std::exchange(layoutAnimation_, std::nullopt); }

    // Nodes removed while animating out, drawn until their transition ends.
    std::vector<std::unique_ptr<Node>>& departing() { return departing_; }
    // Whoever gives a node a track says so, so that isAnimating() need not walk the tree.
    void noteAnimating(Node& node);
    // The nodes under the pointer (the host's to say), listed so that clearing them needs no
    // walk over the tree; a node leaves the list when it goes.
    void setHovering(Node& node, bool hovering);
    const std::vector<Node*>& hoveringNodes() const { return hovering_; }
    // The popover modifiers whose content is shown, in the order they opened.
    const std::vector<Node*>& openPopovers() const { return popovers_; }

    // Whether any node has had a track since the last pruning.
    bool hasTracks() const { return !animated_.empty(); }
    // True while any track or departure is still moving.
    bool isAnimating();
    void pruneFinishedAnimations();

    // After a frame is built: what the last update changed has started animating, so later
    // layout changes (scrolling, resizing) are not animated with it; the nodes it removed are
    // freed after this turn of the main actor.
    void frameDone();

    // Tears down and frees the nodes updates removed since: posted by frameDone() to run once
    // the frame is on the screen, run first by an update that comes before that, and by tests.
    // The removed views' onDisappear actions run here.
    void freeReleased();

    // Every node's frame changes, and layout caches above a changed node, go through here.
    static void invalidateLayout(Node& node);

    // The area the host shows, in root coordinates. With one, an update that is not animated
    // leaves the bodies of programs' views last laid out away from it to run later: those that
    // painting reaches once laid out again run before the frame is built (runDeferredOnScreen()),
    // the rest once it is built (frameDone() schedules them).
    void setViewport(std::optional<Rect> viewport) { viewport_ = viewport; }
    bool hasDeferred() const { return !deferred_.empty(); }
    // Runs the waiting bodies that painting would reach as last laid out (`moved`: the layout
    // placed or moved anything); whether any ran.
    bool runDeferredOnScreen(bool moved);
    // Schedules an update that runs every waiting body.
    void flushDeferred();

  private:
    // A child to be: its view (held by the parent's description, or by the caller for the call)
    // and its explicit id; once environment modifiers are folded into it, the outermost of them.
    struct ChildSpec {
        const View* view = nullptr;
        const AnyId* id = nullptr;
        const View* folded = nullptr;
    };
    // Environment modifiers take no part in layout or drawing: they are folded into the
    // environment of the view they modify, which keeps the tree (and its work) smaller.
    static void foldEnvironment(ChildSpec& spec);
    // The environment of a folded child: its modifiers applied to its parent's. The one the
    // child's node (`existing`) has already when they come to the same values, or else one
    // made recently with them (siblings' rows fold the same modifiers onto the same parent).
    std::shared_ptr<const EnvironmentValues> environmentOf(const ChildSpec& spec,
                                                           const std::shared_ptr<const EnvironmentValues>& parent,
                                                           const Node* existing);

    // `spec` is folded.
    std::unique_ptr<Node> makeNode(Node* parent, const ChildSpec& spec, const std::shared_ptr<const EnvironmentValues>& env,
                                   std::size_t index);
    void updateNode(Node& node, const View& view, const std::shared_ptr<const EnvironmentValues>& env,
                    const View* folded = nullptr);
    void updateChildren(Node& node, ChildSpec* specs, std::size_t count, const std::shared_ptr<const EnvironmentValues>& env);
    void updateOnlyChild(Node& node, const View& view, const std::shared_ptr<const EnvironmentValues>& env,
                         const AnyId* id = nullptr);
    void updateChildViews(Node& node, const std::vector<View>& views, const std::vector<AnyId>* ids,
                          const std::shared_ptr<const EnvironmentValues>& env);
    void runBody(Node& node);
    // The dirty nodes run, shallowest first: update() without freeing what earlier ones removed.
    void runUpdate();
    void enqueue(Node& node);
    bool mayDefer(const Node& node) const;
    void defer(Node& node);
    void undefer(Node& node);
    // The waiting nodes below `node` that painting, culling by `clip`, would reach.
    void collectOnScreen(Node& node, const Rect& clip, int uncull, std::vector<Node*>& out);
    void adopt(Node& node);
    void subscribe(Node& node, const std::vector<std::shared_ptr<ObservableObject>>& objects);
    void teardown(Node& node);
    void invalidate(Node* node, const Transaction& transaction);
    void schedule();
    void after(std::function<void()> action) { postActions_.push_back(std::move(action)); }
    void startTask(Node& node);
    void startTimer(Node& node);
    void depart(std::unique_ptr<Node> node);
    // Takes a removed subtree out of play until freeReleased() tears it down.
    void release(std::unique_ptr<Node> node);
    // Whether a node lies in a subtree removed but not yet torn down.
    bool inRemovedSubtree(const Node& node) const;
    // Drops removed nodes from the lists the host reads between updates.
    void purgeRemoved();
    // What ends every change to the tree: the lists purged, then the actions it queued (appear,
    // change, task, disappear) run.
    void finishChange();

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<const EnvironmentValues> environment_;
    std::unique_ptr<Node> root_;
    View rootView_;
    // Nodes to update, deepest first once sorted, so the next one (the shallowest) comes off the
    // back. A node run by its parent meanwhile stays listed with `dirty` cleared and is skipped.
    // Places of nodes torn down while listed are null.
    std::vector<Node*> dirty_;
    std::size_t queued_ = 0;  // the places that are not
    bool dirtyUnsorted_ = false;
    std::optional<Animation> pendingAnimation_;
    std::optional<Animation> activeAnimation_;
    std::optional<Animation> layoutAnimation_;
    std::vector<std::function<void()>> postActions_;
    std::vector<std::unique_ptr<Node>> departing_;
    // Removed, not yet freed: torn down at once (no actions, no observations left), or marked
    // `removed` and torn down when freed.
    std::vector<std::unique_ptr<Node>> released_;
    bool releasePosted_ = false;
    bool removalsPending_ = false;  // released_ holds marked nodes
    bool purgeNeeded_ = false;      // ... some marked since purgeRemoved()
    std::vector<Node::Children> spareLists_;  // emptied child lists, for reuse
    // The environments environmentOf made last, newest at recentNext_ - 1 (a ring): few enough
    // to compare cheaply, and all a graph keeps alive of environments no node has any more.
    std::array<std::shared_ptr<const EnvironmentValues>, 8> recentEnvironments_;
    std::size_t recentNext_ = 0;
    std::vector<Node*> animated_;
    std::vector<Node*> touched_;
    std::vector<Node*> popovers_;
    std::vector<Node*> hovering_;
    std::vector<Node*> deferred_;
    std::optional<Rect> viewport_;
    bool flushingDeferred_ = false;  // the coming update runs every waiting body
    bool newlyDeferred_ = false;     // bodies left to wait since runDeferredOnScreen() looked
    std::function<void()> onInvalidate_;
    std::shared_ptr<bool> alive_;
    bool scheduled_ = false;
    bool updating_ = false;
    int creating_ = 0;
    std::size_t bodyEvaluations_ = 0;
};

}  // namespace platform::ui::graph
