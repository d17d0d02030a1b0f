#pragma once

#include <memory>

#include <boost/container/small_vector.hpp>
#include <optional>
#include <vector>

#include "platform/ui/graph/Graph.h"
#include "platform/ui/layout/TextMeasurer.h"

namespace platform::ui::layout {

// The proposal protocol over the graph's nodes (ui-facts §1): a parent proposes, the child
// chooses, the parent places. Sizes are cached on the nodes until the graph changes them.
class Layout {
  public:
    // Per-child working lists of a stack; most stacks have few children, kept off the heap.
    template <class T>
    using Small = boost::container::small_vector<T, 8>;

    explicit Layout(graph::Graph& graph) : graph_(graph) {}

    // Lays the whole tree out in a root of `size`; every node's frame is then set.
    void layout(Size size);
    Size sizeThatFits(graph::Node& node, ProposedSize proposal);
    void place(graph::Node& node, Rect bounds, ProposedSize proposal);

    // The text request a text node resolves to in its environment.
    static TextRequest textRequest(const graph::Node& node);
    static void textRequest(const graph::Node& node, TextRequest& into);
    std::shared_ptr<const MeasuredText> measureText(const graph::Node& node, ProposedSize proposal);
    // The same with the colours of the text's runs, as it is painted.
    std::shared_ptr<const MeasuredText> paintedText(const graph::Node& node, ProposedSize proposal);
    // A symbol's size at the node's font (ui-facts §5).
    static Size symbolSize(const graph::Node& node);
    // The size of a bitmap or asset image in points (nil when it cannot be read).
    static std::optional<Size> imageSize(const graph::Node& node);

    // The children a stack lays out: groups, for-eaches, conditionals and empty views
    // dissolve into their children.
    static void flatten(graph::Node& node, std::vector<graph::Node*>& out);
    // The flattened children of a container, kept on the node until its subtree changes.
    static const std::vector<graph::Node*>& layoutChildren(graph::Node& node);

    // Sizes computed and cache hits since the start (for measuring layout's work).
    std::size_t computeCount() const { return computes_; }
    std::size_t cacheHitCount() const { return hits_; }
    // Nodes placed or moved so far: unchanged over a pass, the pass left every frame as it was.
    std::size_t placementCount() const { return placements_; }

  private:
    Size compute(graph::Node& node, ProposedSize proposal);
    // measureText's result as the text's cache entry holds it, valid until the next measuring.
    const std::shared_ptr<const MeasuredText>& measured(const graph::Node& node, ProposedSize proposal);
    // The length along `axis` the node chooses when offered `along` on it and `across` across
    // it, as sizeThatFits would give it (`stackAxis`: as for compute), without sizing the
    // subtree where the node's own rules fix it: a stack's probes at zero and at infinity.
    double extent(graph::Node& node, Axis axis, double along, std::optional<double> across,
                  std::optional<Axis> stackAxis);
    // Sets a node's frame; a change under an animation moves it there over the animation.
    void setFrame(graph::Node& node, const Rect& bounds);
    // Moves a placed subtree that did not change to `bounds`, its descendants by as much.
    void move(graph::Node& node, const Rect& bounds);
    void translate(graph::Node& node, double dx, double dy);
    struct StackMemo;
    // A stack's distribution for a proposal: kept on the node for the placing that follows.
    const StackMemo& stackLayout(graph::Node& node, ProposedSize proposal);
    graph::Graph& graph_;
    std::optional<Axis> stackAxis_;
    std::optional<Animation> passAnimation_;
    std::size_t computes_ = 0;
    std::size_t hits_ = 0;
    std::size_t placements_ = 0;  // the axis of the stack whose child is being sized
};

}  // namespace platform::ui::layout
